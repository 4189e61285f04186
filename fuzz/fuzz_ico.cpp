// Arbitrary bytes as a .ico file: an icon (Qt's ico reader after the structure check).
#include "fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return morvel::fuzz::decodeAsPicture(morvel::PictureKind::Icon, data, size);
}
