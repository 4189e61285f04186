// Arbitrary bytes as a .wmf file: the structure check, then the helper program's drawing code in
// process. Seeded with Windows metafiles; either format is drawn, as the helper does.
#include "fuzz_picture.h"

// The helper's memory limits, so that what it would answer as out of memory fails here as there.
extern "C" const char* __asan_default_options() { return morvel::picture::kSanitizerMemoryLimits; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morvel::fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return morvel::fuzz::drawAsMetafile(data, size);
}
