#pragma once
// The nine texture assignments of the body's panels, shared by the whole program.

#include <array>
#include <cstdint>
#include <string>

// One texture assignment: a picture, its size when stored, and the region's four corners in
// picture pixels (1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left). No invariant holds
// between the fields. An empty PictureName means the panel has no texture.
struct tkep {
    std::string PictureName;
    std::int32_t PictureWidth = 0;
    std::int32_t PictureHeight = 0;
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    std::int32_t X3 = 0;
    std::int32_t Y3 = 0;
    std::int32_t X4 = 0;
    std::int32_t Y4 = 0;

    bool operator==(const tkep&) const = default;
};

inline constexpr std::size_t SideCount = 9;
using SideTable = std::array<tkep, SideCount>;

// Side indices:      0 "Left Side"  1 "Right Side"  2 "Bottom of front side"  3 "Bonnet"
// 4 "WindScreen"  5 "Back WindScreen"  6 "Boot"  7 "Top"  8 "Bottom of the back"
extern SideTable SideTextures;
extern const std::array<const char*, SideCount> SideNames;
// The panel whose texture window is open or was opened last; only the panel buttons set it.
extern std::uint8_t CurrentSide;
