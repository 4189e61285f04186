#pragma once
// Little-endian fields of a picture file's bytes, for the structure checks and the metafile
// helper alike. Plain C++ (no Qt, no decoder headers). The caller has checked that a field lies
// within the bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvel::le {

inline std::uint16_t u16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at])
                                      | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t u32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

inline std::int16_t s16(std::string_view b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
inline std::int32_t s32(std::string_view b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

inline void putU32(std::string& b, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void putS32(std::string& b, std::size_t at, std::int32_t value) { putU32(b, at, static_cast<std::uint32_t>(value)); }

}  // namespace morvel::le
