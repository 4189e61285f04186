#include "formats/x/mszip.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace morvel::xfile {

namespace {

unsigned readU16(std::string_view s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
}

// Inflates one raw deflate block, primed with the previous block's output as its window.
std::string inflateBlock(std::string_view data, std::string_view dictionary, std::size_t limit, std::string& error)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        error = "the decompressor could not be started";
        return {};
    }
    if (!dictionary.empty()) {
        // A window longer than deflate's 32 KB only ever uses its last 32 KB.
        const std::string_view window = dictionary.size() > 32768 ? dictionary.substr(dictionary.size() - 32768) : dictionary;
        inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()), static_cast<uInt>(window.size()));
    }
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > limit) {
            error = "the decompressed object is larger than " + std::to_string(limit) + " bytes";
            break;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            error = std::string("Failed with ") + std::to_string(rc) + "; Inflate; " + (z.msg ? z.msg : "the data ends early");
            break;
        }
        if (z.avail_in == 0 && z.avail_out != 0) {
            error = "Failed with -5; Inflate; the compressed block ends early";
            break;
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace

bool canInflate() { return true; }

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
        std::string block = inflateBlock(data, previous, limit - result.bytes.size(), result.error);
        result.bytes += block;
        if (!result.error.empty())
            return result;
        previous = std::move(block);
        p += compressed;
    }
    return result;
}

}  // namespace morvel::xfile
