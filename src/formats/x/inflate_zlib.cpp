/*
 * Decompresses one raw deflate block with zlib, a 16 KB buffer at a time, appending each piece to
 * the caller's string. The loop ends at the end of the stream, at an error or above the limit, and
 * each of these paths reaches inflateEnd, which frees zlib's state.
 */
#include "formats/x/inflate.h"

#include <zlib.h>

namespace morvel::xfile {

std::string inflateRaw(std::string_view data, std::string_view window, std::size_t limit, std::string& out)
{
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate, with no header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return "the decompressor could not be started";
    if (!window.empty()) {
        // Deflate only ever reaches back 32 KB.
        const std::string_view last = window.size() > 32768 ? window.substr(window.size() - 32768) : window;
        inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(last.data()), static_cast<uInt>(last.size()));
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string error;
    const std::size_t start = out.size();
    char buffer[16384];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() - start > limit) {
            error = "the decompressed object is larger than " + std::to_string(limit) + " bytes";
            break;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            error = std::string("Failed with ") + std::to_string(rc) + "; Inflate; " + (z.msg ? z.msg : "the data ends early");
            break;
        }
        // Input used up with room left in the buffer means a cut-off stream. A full buffer may
        // mean more output is waiting, so the loop goes on.
        if (z.avail_in == 0 && z.avail_out != 0) {
            error = "the compressed block ends early";
            break;
        }
    }
    inflateEnd(&z);
    return error;
}

}  // namespace morvel::xfile
