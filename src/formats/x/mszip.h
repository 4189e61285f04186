#pragma once
// MSZIP, the compression of "tzip" and "bzip" X files: after the 16-byte file header, the
// 32-bit size of the whole uncompressed file, then blocks of
//   uint16 uncompressed size, uint16 compressed size (counting the signature), "CK",
//   raw deflate data whose window starts with the previous block's uncompressed bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvel::xfile {

struct Inflated {
    std::string bytes;   // what was decompressed before an error, or everything
    std::string error;   // empty on success; otherwise what was wrong, in the simulator's words
};

// Decompresses the whole file (header included in `file`), producing at most `limit` bytes.
Inflated inflateMsZip(std::string_view file, std::size_t limit);

}  // namespace morvel::xfile
