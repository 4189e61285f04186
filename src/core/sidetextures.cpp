/*
 * Defines the panel table, empty at start, and its display names in index order.
 */
#include "core/sidetextures.h"

SideTable SideTextures{};

const std::array<const char*, SideCount> SideNames = {
    "Left Side", "Right Side", "Bottom of front side", "Bonnet", "WindScreen",
    "Back WindScreen", "Boot", "Top", "Bottom of the back",
};

std::uint8_t CurrentSide = 0;
