#pragma once
// Raw deflate (RFC 1951) decompression of one MSZIP block, behind one interface with one
// implementation per build: zlib's where there is a zlib (inflate_zlib.cpp), Morvel's own
// otherwise (inflate_builtin.cpp, for the Windows cross build, which has none).

#include <cstddef>
#include <string>
#include <string_view>

namespace morvel::xfile {

// Appends the decompressed bytes of `data` to `out`, with `window` (the previous block's output)
// as what back-references may reach; stops with an error after `limit` bytes. Gives the error
// text, empty on success.
std::string inflateRaw(std::string_view data, std::string_view window, std::size_t limit, std::string& out);

}  // namespace morvel::xfile
