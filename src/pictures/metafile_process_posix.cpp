// The metafile helper on Linux: started by QProcess with resource limits set in the child, its
// picture written into a file in memory, and bound to die with the thread that started it.
#include "pictures/metafile_process_system.h"

#include "core/utf8path.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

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

namespace {

// At most this much of what the decoders say is kept.
constexpr qint64 kMessageBytes = 4096;

std::string messagesIn(int fd)
{
    std::string text(kMessageBytes, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? std::size_t(n) : 0);
    return text;
}

}  // namespace

HelperRun runHelper(const std::string& helper, const std::vector<std::string>& arguments, std::string_view bytes,
                    const MetafileLimits& limits, QFile& output)
{
    // The pixels come back through a file in memory, which the helper writes as a file of its
    // own: read straight into the picture afterwards, with no pipe to keep flowing meanwhile.
    const int outputFd = ::memfd_create("morvel-picture", MFD_CLOEXEC);
    if (outputFd < 0
        || !output.open(outputFd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (outputFd >= 0)
            ::close(outputFd);
        return HelperRun{HelperEnd::NoMemory, 0, {}, {}};
    }

    // What the decoders say goes into a file of its own, read when the helper is done.
    const int errorFd = ::memfd_create("morvel-picture-messages", MFD_CLOEXEC);
    const auto closeErrors = qScopeGuard([errorFd] {
        if (errorFd >= 0)
            ::close(errorFd);
    });
    QProcess process;
    process.setProgram(QString::fromStdString(helper));
    QStringList args;
    for (const std::string& argument : arguments)
        args << QString::fromStdString(argument);
    process.setArguments(args);
    process.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(outputFd));
    process.setStandardErrorFile(errorFd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(errorFd)
                                              : QProcess::nullDevice());
    process.setChildProcessModifier([cpuSeconds = limits.cpuSeconds, parent = ::getpid()] {
        prepareHelper(cpuSeconds, parent);
    });
    const QDeadlineTimer deadline(limits.time);
    process.start(QIODevice::WriteOnly);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        HelperRun refused{HelperEnd::NotStarted, 0, {}, {}};
        // A refusal by the system QProcess words "Resource error (fork failure): <reason>"; a
        // program that is not there or may not run is no refusal, and has no why.
        const QString error = process.errorString();
        const qsizetype colon = error.lastIndexOf(QLatin1String(": "));
        if (error.startsWith(QLatin1String("Resource error")))
            refused.why = (colon >= 0 ? error.mid(colon + 2) : error).toStdString();
        return refused;
    }
    // The bytes go in through a pipe, which QProcess keeps flowing while it waits; the wait is
    // cut into slices so that a program that is quitting does not wait for it.
    process.write(bytes.data(), static_cast<qint64>(bytes.size()));
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = deadline.remainingTime();
        if (left == 0 || helpersAbandoned()) {
            process.kill();
            process.waitForFinished(-1);
            return HelperRun{HelperEnd::TooSlow, 0, {}, {}};
        }
        process.waitForFinished(static_cast<int>(std::min<qint64>(left, 100)));
    }
    const std::string messages = errorFd >= 0 ? messagesIn(errorFd) : std::string();
    if (process.exitStatus() == QProcess::CrashExit) {
        // Ended by a signal: the processor-time limit's, or the decoder crashing.
        const int signal = process.exitCode();
        return {signal == SIGXCPU || signal == SIGKILL ? HelperEnd::TooSlow : HelperEnd::Crashed, 0, {}, messages};
    }
    return {HelperEnd::Exited, process.exitCode(), {}, messages};
}

}  // namespace morvel::picture::detail
