// The metafile helper on Linux: started by QProcess with resource limits set in the child, its
// picture written into a file in memory, and bound to die with the thread that started it.
#include "pictures/metafile_process_system.h"

#include "core/utf8path.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <filesystem>
#include <system_error>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Present only when AddressSanitizer's run-time is linked in (a sanitizer or fuzzing build,
// whose helper program is built the same way).
extern "C" void __asan_init() __attribute__((weak));

namespace morvel::picture::detail {

const char* const kHelperFileName = MORVEL_PICTURE_DECODER_NAME;

namespace {

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

// Run in the helper's process before it starts: no core files, cpuSeconds of processor time
// (SIGXCPU, then SIGKILL a second later), no output beyond the largest picture, and 1.5 GiB of
// address space (the largest picture needs about 600 MiB). Not the address space under
// AddressSanitizer, which reserves far more and limits memory through its own options.
// The helper is killed when the thread that started it ends, so a Morvel killed mid-draw does
// not leave it running; if Morvel died before the request took hold, the helper ends at once.
void prepareHelper(int cpuSeconds, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1);
    setLimit(RLIMIT_FSIZE, kMaxPixelBytes + 4096, kMaxPixelBytes + 4096);
    if (&__asan_init == nullptr)
        setLimit(RLIMIT_AS, rlim_t{1536} << 20, rlim_t{1536} << 20);
}

}  // namespace

std::string runningProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : utf8FromPath(program.parent_path());
}

bool isProgramFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

HelperRun runHelper(const std::string& helper, std::string_view bytes, const MetafileLimits& limits, QFile& output)
{
    // The pixels come back through a file in memory, which the helper writes as a file of its
    // own: read straight into the picture afterwards, with no pipe to keep flowing meanwhile.
    const int outputFd = ::memfd_create("morvel-picture", MFD_CLOEXEC);
    if (outputFd < 0
        || !output.open(outputFd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (outputFd >= 0)
            ::close(outputFd);
        return {HelperEnd::NoMemory};
    }

    QProcess process;
    process.setProgram(QString::fromStdString(helper));
    process.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(outputFd));
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([cpuSeconds = limits.cpuSeconds, parent = ::getpid()] {
        prepareHelper(cpuSeconds, parent);
    });
    const QDeadlineTimer deadline(limits.time);
    process.start(QIODevice::WriteOnly);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return {HelperEnd::NotStarted};
    // The bytes go in through a pipe, which QProcess keeps flowing while it waits.
    process.write(bytes.data(), static_cast<qint64>(bytes.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))
        && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        return {HelperEnd::TooSlow};
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        // Ended by a signal: the processor-time limit's, or the decoder crashing.
        const int signal = process.exitCode();
        return {signal == SIGXCPU || signal == SIGKILL ? HelperEnd::TooSlow : HelperEnd::Crashed};
    }
    return {HelperEnd::Exited, process.exitCode()};
}

}  // namespace morvel::picture::detail
