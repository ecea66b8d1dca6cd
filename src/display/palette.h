// The fixed palette of 27 colours: one pen and one brush per index. Indices
// 16..26 are a grey ramp from black to white.
#pragma once

#include <cstdint>

constexpr int palette_colours = 27;

// 0xRRGGBB of each index.
constexpr uint32_t palette_rgb[palette_colours] = {
    0x000000, 0x0000C8, 0x00C800, 0x009696, 0xC80000, 0xC83232, 0xC86400, 0xBEBEBE, 0x808080,
    0x8080FF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF, 0xFFFF80, 0xFFFFFF, 0x000000, 0x191919,
    0x323232, 0x4B4B4B, 0x646464, 0x7D7D7D, 0x969696, 0xAFAFAF, 0xC8C8C8, 0xE1E1E1, 0xFFFFFF,
};

constexpr int white = 15;
constexpr int black = 0;

// Colour of a unit's activation (normally 0..1): light blue below 0.25,
// teal up to 0.5, light red up to 0.75, red above.
inline int activation_colour(float v)
{
    if (v < 0.25f)
        return 9;
    if (v <= 0.5f)
        return 3;
    if (v <= 0.75f)
        return 5;
    return 4;
}

// The grey ramp: 16 (black) for 0 up to 26 (white) for 1.
inline int grey_index(float v) { return 16 + static_cast<int>(10.0f * v); }
