// Arbitrary bytes as a .emf file: the structure check, then the helper program's drawing code in
// process. Seeded with enhanced metafiles; a mutation may turn one into a Windows metafile, which
// the helper would draw as such too.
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
