#include "pictures/metafile_process.h"

#include "core/error.h"
#include "core/messages.h"
#include "pictures/picture_format.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

// Present only when AddressSanitizer's run-time is linked in (a sanitizer or fuzzing build,
// whose helper program is built the same way).
extern "C" void __asan_init() __attribute__((weak));

namespace morvel::picture {

namespace {

constexpr const char* kHelperName = MORVEL_PICTURE_DECODER_NAME;

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

// Run in the helper's process before it starts: no core files, cpuSeconds of processor time
// (SIGXCPU, then SIGKILL a second later), no output beyond the largest picture, and 1.5 GiB of
// address space (the largest picture needs about 600 MiB). Not the address space under
// AddressSanitizer, which reserves far more and limits memory through its own options.
void limitResources(int cpuSeconds)
{
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1);
    setLimit(RLIMIT_FSIZE, kMaxPixelBytes + 4096, kMaxPixelBytes + 4096);
    if (&__asan_init == nullptr)
        setLimit(RLIMIT_AS, rlim_t{1536} << 20, rlim_t{1536} << 20);
}

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& overridePath()
{
    static std::string path;
    return path;
}

std::string searchedDecoderPath()
{
    static const std::string found = [] {
        std::vector<std::filesystem::path> candidates;
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            candidates.push_back(program.parent_path() / kHelperName);
            candidates.push_back(program.parent_path() / MORVEL_PICTURE_DECODER_FROM_BINDIR);
        }
        candidates.emplace_back(MORVEL_PICTURE_DECODER_BUILT);
        for (const auto& candidate : candidates) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.lexically_normal().string();
        }
        qWarning("morvel: the helper program %s is missing; metafiles cannot be shown", kHelperName);
        return std::string();
    }();
    return found;
}

[[noreturn]] void notInstalled(const std::string& why) { throw Error(msg::metafileSupportMissing(why)); }

// The picture the helper wrote into output, which must be exactly the header and the pixels it
// announces.
QImage readPicture(QFile& output)
{
    std::int32_t size[2] = {0, 0};
    if (!output.seek(0) || output.read(reinterpret_cast<char*>(size), sizeof size) != static_cast<qint64>(sizeof size)
        || !sizeWithinLimits(size[0], size[1]))
        return {};
    const auto pixelBytes = static_cast<qint64>(size[0]) * size[1] * 4;
    if (output.size() != static_cast<qint64>(sizeof size) + pixelBytes)
        return {};
    QImage image(size[0], size[1], QImage::Format_RGB32);
    if (image.isNull() || image.sizeInBytes() != pixelBytes)
        throw Error(msg::MetafileTooLarge);
    if (output.read(reinterpret_cast<char*>(image.bits()), pixelBytes) != pixelBytes)
        return {};
    return image;
}

}  // namespace

MetafileLimits metafileLimits(int width, int height)
{
    // 3 s of processor time, and 1 s more for each 16 million pixels (4 s more for the largest
    // picture); a second more of waiting, for a helper slowed by a busy machine.
    constexpr std::int64_t kPixelsPerSecond = std::int64_t{16} << 20;
    const std::int64_t pixels = std::int64_t{std::max(width, 0)} * std::max(height, 0);
    const int cpuSeconds = 3 + static_cast<int>((pixels + kPixelsPerSecond - 1) / kPixelsPerSecond);
    return {std::chrono::seconds(cpuSeconds + 1), cpuSeconds};
}

std::string pictureDecoderPath()
{
    {
        const std::lock_guard lock(overrideMutex());
        const std::string& path = overridePath();
        if (!path.empty())
            return ::access(path.c_str(), F_OK) == 0 ? path : std::string();
    }
    return searchedDecoderPath();
}

void setPictureDecoderPath(const std::string& path)
{
    const std::lock_guard lock(overrideMutex());
    overridePath() = path;
}

QImage renderMetafileInHelper(std::string_view bytes, const MetafileLayout& layout)
{
    const std::string helper = pictureDecoderPath();
    if (helper.empty())
        notInstalled(std::string(kHelperName) + " is missing");

    // The pixels come back through a file in memory, which the helper writes as a file of its
    // own: read straight into the picture afterwards, with no pipe to keep flowing meanwhile.
    QFile output;
    const int outputFd = ::memfd_create("morvel-picture", MFD_CLOEXEC);
    if (outputFd < 0
        || !output.open(outputFd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (outputFd >= 0)
            ::close(outputFd);
        throw Error(msg::MetafileTooLarge);  // no memory left even for the picture's file
    }

    QProcess process;
    process.setProgram(QFile::decodeName(helper.c_str()));
    process.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(outputFd));
    process.setStandardErrorFile(QProcess::nullDevice());
    const MetafileLimits limits = metafileLimits(layout.width, layout.height);
    process.setChildProcessModifier([cpuSeconds = limits.cpuSeconds] { limitResources(cpuSeconds); });
    const QDeadlineTimer deadline(limits.time);
    process.start(QIODevice::WriteOnly);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        notInstalled(std::string(kHelperName) + " cannot be started");
    // The bytes go in through a pipe, which QProcess keeps flowing while it waits.
    process.write(bytes.data(), static_cast<qint64>(bytes.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))
        && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        throw Error(msg::MetafileTooSlow);
    }

    if (process.exitStatus() == QProcess::CrashExit) {
        // Ended by a signal: the processor-time limit's, or the decoder crashing.
        const int signal = process.exitCode();
        if (signal == SIGXCPU || signal == SIGKILL)
            throw Error(msg::MetafileTooSlow);
        throw Error(msg::MetafileDecoderCrashed);
    }
    switch (static_cast<HelperExit>(process.exitCode())) {
    case HelperExit::Drawn:
        break;
    case HelperExit::NotValid:
        throw Error(msg::MetafileNotValid);
    case HelperExit::OutOfMemory:
        throw Error(msg::MetafileTooLarge);
    case HelperExit::DecoderUnusable:
        notInstalled("libwmf finds no fonts; fonts-urw-base35 is missing");
    case HelperExit::Failed:
    default:
        notInstalled(std::string(kHelperName) + " does not work");
    }
    QImage image = readPicture(output);
    if (image.isNull())
        notInstalled(std::string(kHelperName) + " does not work");
    return image;
}

}  // namespace morvel::picture
