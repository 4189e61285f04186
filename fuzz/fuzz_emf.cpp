// Arbitrary bytes as a .emf file: an enhanced metafile (structure check, then the helper program).
#include "fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return morvel::fuzz::decodeAsPicture("emf", morvel::PictureKind::Metafile, data, size);
}
