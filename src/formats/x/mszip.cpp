#include "formats/x/mszip.h"

#include "formats/x/inflate.h"

#include <cstdint>
#include <cstring>

namespace morvel::xfile {

namespace {

unsigned readU16(std::string_view s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
}

}  // namespace

Inflated inflateMsZip(std::string_view file, std::size_t limit)
{
    Inflated result;
    std::size_t p = 16 + 4;  // the header, then the uncompressed size, which nothing needs
    if (file.size() < p) {
        result.error = "the file ends inside its header";
        return result;
    }
    std::string previous;
    while (p + 3 < file.size()) {
        p += 2;  // this block's uncompressed size: the data says it again
        const unsigned compressed = readU16(file, p);
        p += 2;
        if (compressed > 32786) {
            result.error = "Compressed block size is larger than MSZIP standard.";
            return result;
        }
        if (p + 2 > file.size() || file[p] != 'C' || file[p + 1] != 'K') {
            result.error = "The compressed block's signature is incorrect.";
            return result;
        }
        // The size counts the signature; the simulator reads two bytes past the block, which
        // deflate never needs, so a last block that ends with the file is whole.
        if (compressed < 2 || p + compressed > file.size()) {
            result.error = "Insufficient number of bytes read from the compressed stream.";
            return result;
        }
        const std::string_view data = file.substr(p + 2, compressed - 2);
        const std::size_t start = result.bytes.size();
        result.error = inflateRaw(data, previous, limit - start, result.bytes);
        if (!result.error.empty())
            return result;
        previous = result.bytes.substr(start);
        p += compressed;
    }
    return result;
}

}  // namespace morvel::xfile
