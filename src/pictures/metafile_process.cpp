/*
 * Sends a picture's bytes through the helper process and turns the outcome into a QImage or an
 * exception. Both entry points take the same path: find the helper, run it with limits derived
 * from the picture's size, sort out how the process ended, then its exit status, and only then
 * read pixels from the output file. They differ in their errors and in the header they expect,
 * which has a format field in picture mode only. The override path, guarded by its mutex, and the
 * atomic abandoned flag are the changeable state that calls share.
 */
#include "pictures/metafile_process.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/utf8path.h"
#include "pictures/metafile_process_system.h"
#include "pictures/picture_format.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

namespace morvel::picture {

namespace {

constexpr const char* kHelperName = MORVEL_PICTURE_DECODER_NAME;

std::mutex& overrideMutex()
{
    // Made on first use, so a call from another file's static initialiser still finds a
    // constructed mutex.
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
    // The search runs once per process, and its result is kept even when empty: a helper installed
    // later is not noticed until a restart, and the warning appears once. Initialising a local
    // static is thread-safe, so no lock is needed.
    static const std::string found = [] {
        std::vector<std::filesystem::path> candidates;
        const std::string folder = detail::runningProgramFolder();
        if (!folder.empty()) {
            candidates.push_back(pathFromUtf8(folder) / detail::kHelperFileName);
            candidates.push_back(pathFromUtf8(folder) / MORVEL_PICTURE_DECODER_FROM_BINDIR);
        }
        candidates.push_back(pathFromUtf8(MORVEL_PICTURE_DECODER_BUILT));
        for (const auto& candidate : candidates) {
            if (detail::isProgramFile(utf8FromPath(candidate)))
                return utf8FromPath(candidate.lexically_normal());
        }
        qWarning("morvel: the helper program %s is missing; metafiles cannot be shown", kHelperName);
        return std::string();
    }();
    return found;
}

[[noreturn]] void notInstalled(const std::string& why) { throw Error(msg::metafileSupportMissing(why)); }

std::atomic<bool> abandoned{false};

// The system would not start the helper: said as such, not as support that is missing.
[[noreturn]] void refused(const detail::HelperRun& run)
{
    std::string text = "The helper program " + std::string(kHelperName) + " could not be started: ";
    text += run.why.empty() ? "it is missing or may not be run" : run.why;
    if (run.why.find("temporarily") != std::string::npos)
        text += " (no more processes or threads are allowed)";
    throw HelperRefused(text);
}

// The picture the helper wrote into output, which must be exactly the header and the pixels it
// announces; withFormat: the header has the pixels' format after the size.
QImage readPicture(QFile& output, bool withFormat = false,
                   const std::function<bool(std::int64_t)>& mayTake = {})
{
    // The third field stays 0 when only the 8-byte header is read, so a metafile passes the range
    // check below and becomes RGB32.
    std::int32_t size[3] = {0, 0, 0};
    const qint64 header = withFormat ? 12 : 8;
    if (!output.seek(0) || output.read(reinterpret_cast<char*>(size), header) != header
        || !sizeWithinLimits(size[0], size[1]) || size[2] < 0 || size[2] > 1)
        return {};
    // The product is taken in 64 bits. A 10 x 10 metafile must come as exactly 8 + 400 bytes; a
    // shorter or longer file yields a null picture, which both callers report as a helper that
    // does not work.
    const auto pixelBytes = static_cast<qint64>(size[0]) * size[1] * 4;
    if (output.size() != header + pixelBytes)
        return {};
    // Asked after the size has been verified but before the allocation, so a refusal costs no
    // memory.
    if (mayTake && !mayTake(pixelBytes))
        return {};
    QImage image(size[0], size[1], size[2] == 1 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Running out of memory throws, while malformed output returns null, so callers can tell the
    // two apart. The size check also ensures rows without padding, which the single read below
    // relies on.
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
    // Rounded up, so a started portion counts in full: 1000 x 1000 gives 4 s of processor time and
    // 5 s of waiting, 8192 x 8192 gives 7 and 8, and an unknown size of 0 x 0 gives 3 and 4.
    const int cpuSeconds = 3 + static_cast<int>((pixels + kPixelsPerSecond - 1) / kPixelsPerSecond);
    return {std::chrono::seconds(cpuSeconds + 1), cpuSeconds};
}

std::string pictureDecoderPath()
{
    {
        // The lock is held until the returned string has been built, because path refers to the
        // shared string itself. It is released before the search, which may touch the disk.
        const std::lock_guard lock(overrideMutex());
        const std::string& path = overridePath();
        if (!path.empty())
            return detail::fileExists(path) ? path : std::string();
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

    QFile output;
    const detail::HelperRun run =
        detail::runHelper(helper, {}, bytes, metafileLimits(layout.width, layout.height), output);
    switch (run.end) {
    case detail::HelperEnd::Exited:
        break;
    case detail::HelperEnd::TooSlow:
        throw Error(msg::MetafileTooSlow);
    case detail::HelperEnd::Crashed:
        throw Error(msg::MetafileDecoderCrashed);
    case detail::HelperEnd::NotStarted:
        // An empty why means the program is absent or may not be run, which is a matter of
        // installation; a reason from the system goes to refused instead.
        if (run.why.empty())
            notInstalled(std::string(kHelperName) + " cannot be started");
        refused(run);  // by the system, for now: support is there
    case detail::HelperEnd::NoMemory:
        throw Error(msg::MetafileTooLarge);  // no memory left even for the picture's file
    }
    switch (static_cast<HelperExit>(run.exitCode)) {
    case HelperExit::Drawn:
        break;
    case HelperExit::NotValid:
        throw Error(msg::MetafileNotValid);
    case HelperExit::OutOfMemory:
        throw Error(msg::MetafileTooLarge);
    case HelperExit::DecoderUnusable:
        notInstalled("libwmf finds no fonts; fonts-urw-base35 is missing");
    case HelperExit::Failed:
    // Also catches statuses outside the enumeration, such as the 127 with which the child exits on
    // Linux when its parent is already gone.
    default:
        notInstalled(std::string(kHelperName) + " does not work");
    }
    QImage image = readPicture(output);
    if (image.isNull())
        notInstalled(std::string(kHelperName) + " does not work");
    return image;
}

QImage decodePictureInHelper(std::string_view bytes, const char* format, int width, int height,
                             std::string& messages, const std::function<bool(std::int64_t bytes)>& mayTake)
{
    const std::string helper = pictureDecoderPath();
    if (helper.empty())
        throw HelperRefused(std::string("The helper program ") + kHelperName + " is missing");
    QFile output;
    const detail::HelperRun run =
        detail::runHelper(helper, {"--picture", format}, bytes, metafileLimits(width, height), output);
    // Filled in before any ending is examined, so the caller has the decoders' words even when an
    // exception follows.
    messages = run.messages;
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r'))
        messages.pop_back();
    switch (run.end) {
    case detail::HelperEnd::Exited: break;
    case detail::HelperEnd::TooSlow: throw Error("The picture took too long to decode");
    case detail::HelperEnd::Crashed: throw Error("The picture could not be decoded (its decoder crashed)");
    case detail::HelperEnd::NotStarted: refused(run);
    case detail::HelperEnd::NoMemory: throw Error("There is not enough memory for the picture");
    }
    switch (static_cast<HelperExit>(run.exitCode)) {
    case HelperExit::Drawn: break;
    case HelperExit::NotValid: throw Error("The picture file is damaged or not a picture the viewer can read");
    case HelperExit::OutOfMemory: throw Error("There is not enough memory for the picture");
    // Failed, DecoderUnusable and unknown statuses say nothing about the picture itself, so they
    // become HelperRefused, which lets the caller try another way.
    default: throw HelperRefused(std::string("The helper program ") + kHelperName + " does not work");
    }
    QImage image;
    try {
        image = readPicture(output, true, mayTake);
    } catch (const Error&) {
        throw Error("There is not enough memory for the picture");
    }
    if (image.isNull())
        throw HelperRefused(std::string("The helper program ") + kHelperName + " does not work");
    return image;
}

// Nothing sets the flag back. On Linux a run in progress checks it between waits of at most 100
// ms, then kills its helper.
void abandonHelpers() { abandoned = true; }

bool helpersAbandoned() { return abandoned.load(); }

}  // namespace morvel::picture
