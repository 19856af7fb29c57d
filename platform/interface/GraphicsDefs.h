// Colours, colour spaces and the system palette.
#pragma once

#include "platform/support/SupportDefs.h"

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    constexpr bool operator==(const rgb_color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY8 = 0x0002,
    B_CMAP8 = 0x0004,
    B_RGB24 = 0x0003,
    B_RGB32 = 0x0008,
    B_RGBA32 = 0x2008,
};

// The 256-colour system palette: the colours, and for every 15-bit colour (5 bits a channel,
// red highest) the index of the nearest palette colour.
struct color_map {
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[256];
    uint8 index_map[32768];
};

// The palette index that stands for a transparent pixel in B_CMAP8 images.
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;
// The value of a transparent pixel in B_RGB32 images.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

const color_map* system_colors();

// The palette index nearest to a colour.
uint8 index_for_color(uint8 red, uint8 green, uint8 blue);

// The colour of pixel `x` of a row of pixels in `space`; transparent pixels (the transparent
// index, the transparent RGB32 colour) come back with alpha 0.
rgb_color pixel_color(const uint8* row, int32 x, color_space space);

// Bytes a pixel takes in a colour space; 0 for an unknown space.
int32 bytes_per_pixel(color_space space);
