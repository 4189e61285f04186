// A build without zlib (the Windows cross build, until a zlib for it is there): compressed X
// files are reported as not readable instead of being misread.
#include "formats/x/mszip.h"

namespace morvel::xfile {

bool canInflate() { return false; }

Inflated inflateMsZip(std::string_view, std::size_t)
{
    return {{}, "this build of Morvel cannot decompress X files"};
}

}  // namespace morvel::xfile
