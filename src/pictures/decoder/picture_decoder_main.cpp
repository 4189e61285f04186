// morvel-picture-decoder: draws one metafile for Morvel in a process of its own, so that a
// decoder that crashes, stalls or runs wild on a broken file cannot take Morvel with it. What
// goes in and out, and the exit statuses, are in metafile_process.h; Morvel sets the limits
// on time and memory when it starts this program.
#include "core/error.h"
#include "pictures/decoder/metafile_render.h"
#include "pictures/decoder/standard_streams.h"
#include "pictures/metafile_process.h"
#include "pictures/imageconvert.h"
#include "pictures/picture_format.h"
#include "pictures/qtpicture.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// Under AddressSanitizer, which cannot run with a limit on address space, memory is limited
// through its own options instead (the environment's options still win).
extern "C" const char* __asan_default_options() { return morvel::picture::kSanitizerMemoryLimits; }

namespace {

using morvel::picture::HelperExit;

constexpr std::size_t kMaxInputBytes = std::size_t{512} << 20;

HelperExit answerFor(morvel::picture::Rendered rendered)
{
    switch (rendered) {
    case morvel::picture::Rendered::Drawn: return HelperExit::Drawn;
    case morvel::picture::Rendered::OutOfMemory: return HelperExit::OutOfMemory;
    case morvel::picture::Rendered::DecoderUnusable: return HelperExit::DecoderUnusable;
    case morvel::picture::Rendered::NotValid: break;
    }
    return HelperExit::NotValid;
}

// The whole of standard input, at most maxBytes of it.
bool readInput(std::string& bytes, std::size_t maxBytes)
{
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) {
        if (bytes.size() + n > maxBytes)
            return false;
        bytes.append(buffer, n);
    }
    return std::ferror(stdin) == 0;
}

bool writeAll(const void* data, std::size_t length)
{
    return std::fwrite(data, 1, length, stdout) == length;
}

// Qt's warnings (libpng's among them) as plain lines on standard error, where Morvel reads them
// as the picture's problem.
void plainMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Picture mode: the bytes decoded by Qt's reader for exactly format (never guessed), handed over
// as RGB32 or ARGB32 after a third integer saying which.
HelperExit decodeWithQt(const std::string& bytes, const char* format)
{
    qInstallMessageHandler(plainMessage);
    QImage image = morvel::picture::readQtPicture(bytes, format);
    if (image.isNull())
        return HelperExit::NotValid;
    if (!morvel::picture::sizeWithinLimits(image.width(), image.height()))
        return HelperExit::NotValid;
    image = morvel::picture::convertedImage(
        image, image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return HelperExit::OutOfMemory;
    const std::int32_t header[3] = {image.width(), image.height(), image.format() == QImage::Format_ARGB32 ? 1 : 0};
    if (!writeAll(header, sizeof header))
        return HelperExit::Failed;
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(image.constScanLine(y), std::size_t(image.width()) * 4))
            return HelperExit::Failed;
    }
    return std::fflush(stdout) == 0 ? HelperExit::Drawn : HelperExit::Failed;
}

HelperExit run(int argc, char** argv)
{
    char* program = argv[0];
    morvel::picture::useBinaryStandardStreams();
    std::string bytes;
    if (!readInput(bytes, kMaxInputBytes))
        return HelperExit::Failed;
    if (argc == 3 && std::string(argv[1]) == "--picture") {
        // An application object puts the helper's own folder among the places plugins are
        // looked for: on Windows the picture readers are installed beside it.
        int appArgc = 1;
        char* appArgv[] = {program, nullptr};
        QCoreApplication application(appArgc, appArgv);
        return decodeWithQt(bytes, argv[2]);
    }
    morvel::picture::MetafileLayout layout;
    try {
        layout = morvel::picture::inspectMetafile(bytes);
    } catch (const morvel::Error&) {
        return HelperExit::NotValid;
    }

    morvel::picture::Raster raster;
    morvel::picture::Rendered rendered = morvel::picture::Rendered::NotValid;
    if (layout.format == morvel::picture::MetafileFormat::Enhanced) {
        // Text needs Qt's font database, which needs an application object; nothing is shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char* argv[] = {program, nullptr};
        QGuiApplication application(argc, argv);
        rendered = morvel::picture::renderEnhancedMetafile(bytes, layout, raster);
    } else {
        rendered = morvel::picture::playWindowsMetafile(bytes, layout, raster);
    }
    if (rendered != morvel::picture::Rendered::Drawn)
        return answerFor(rendered);
    if (!morvel::picture::sizeWithinLimits(raster.width, raster.height))
        return HelperExit::NotValid;

    const std::int32_t size[2] = {raster.width, raster.height};
    if (!writeAll(size, sizeof size) || !writeAll(raster.pixels.data(), raster.pixels.size() * 4)
        || std::fflush(stdout) != 0)
        return HelperExit::Failed;
    return HelperExit::Drawn;
}

}  // namespace

int main(int argc, char** argv)
{
    HelperExit answer = HelperExit::Failed;
    try {
        answer = run(argc, argv);
    } catch (const std::bad_alloc&) {
        answer = HelperExit::OutOfMemory;
    }
    // _exit: the decoders leave memory behind on purpose or by mistake, and nothing is gained by
    // tidying up a process that ends here.
    std::_Exit(static_cast<int>(answer));
}
