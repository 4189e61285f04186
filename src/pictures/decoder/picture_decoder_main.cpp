// morvel-picture-decoder: draws one metafile for Morvel in a process of its own, so that a
// decoder that crashes, stalls or runs wild on a broken file cannot take Morvel with it.
//
// Input: the metafile's bytes on standard input.
// Output on standard output: width and height as two 32-bit integers in this machine's byte
// order, then width * height pixels 0xffRRGGBB (32-bit, same byte order), row after row.
// Exit status 0 when drawn; any other ending means the file is not valid.
#include "pictures/descriptor_io.h"
#include "core/error.h"
#include "pictures/decoder/metafile_render.h"
#include "pictures/picture_format.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

// Present only when AddressSanitizer's run-time is linked in (a sanitizer or fuzzing build,
// where even only the libraries may be instrumented).
extern "C" void __asan_init() __attribute__((weak));

// Under AddressSanitizer, which cannot run with a limit on address space, memory is limited
// through its own options instead (the environment's options still win).
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=2048:max_allocation_size_mb=1024:allocator_may_return_null=1";
}

namespace {

using morvel::picture::kMaxPixelBytes;

constexpr std::size_t kMaxInputBytes = std::size_t{512} << 20;

enum ExitStatus { Drawn = 0, NotValid = 1, Failed = 2 };

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

// Limits this process puts on itself before it reads anything (Morvel adds a limit on the time
// it waits): no core files, eight seconds of processor time, no output beyond the largest
// picture, and 1.5 GiB of address space (the largest picture needs about 600 MiB; not under
// AddressSanitizer, which reserves far more).
void limitResources()
{
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_CPU, 8, 9);
    setLimit(RLIMIT_FSIZE, kMaxPixelBytes + 4096, kMaxPixelBytes + 4096);
    if (&__asan_init == nullptr)
        setLimit(RLIMIT_AS, rlim_t{1536} << 20, rlim_t{1536} << 20);
}

bool readInput(std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxInputBytes)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

int run(char* program)
{
    std::string bytes;
    if (!readInput(bytes))
        return Failed;
    morvel::picture::MetafileLayout layout;
    try {
        layout = morvel::picture::inspectMetafile(bytes);
    } catch (const morvel::Error&) {
        return NotValid;
    }

    morvel::picture::Raster raster;
    bool drawn = false;
    if (layout.format == morvel::picture::MetafileFormat::Enhanced) {
        // Text needs Qt's font database, which needs an application object; nothing is shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char* argv[] = {program, nullptr};
        QGuiApplication application(argc, argv);
        drawn = morvel::picture::renderEnhancedMetafile(bytes, layout, raster);
    } else {
        drawn = morvel::picture::playWindowsMetafile(bytes, layout, raster);
    }
    if (!drawn || !morvel::picture::sizeWithinLimits(raster.width, raster.height))
        return NotValid;

    const std::int32_t size[2] = {raster.width, raster.height};
    if (!morvel::writeAll(STDOUT_FILENO, size, sizeof size)
        || !morvel::writeAll(STDOUT_FILENO, raster.pixels.data(), raster.pixels.size() * 4))
        return Failed;
    return Drawn;
}

}  // namespace

int main(int, char** argv)
{
    limitResources();
    // _exit: the decoders leave memory behind on purpose or by mistake, and nothing is gained by
    // tidying up a process that ends here.
    std::_Exit(run(argv[0]));
}
