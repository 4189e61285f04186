// Arbitrary bytes as a .bmp file: a bitmap (Qt's bmp reader after the structure check).
#include "fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return morvel::fuzz::decodeAsPicture(morvel::PictureKind::Bitmap, data, size);
}
