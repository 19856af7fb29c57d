// The system palette: the barber pole's shades at 8 to 40 (a blue ramp for its stripes, light
// greys for its ground), a 6 x 6 x 6 colour cube around them, six greys between the cube's darker
// levels, and the transparent index last. The cube gives every hue a fair share; the pole's greys
// and the extra ones keep the shading of icons and window chrome smooth.
#include "platform/interface/GraphicsDefs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kPoleFirst = 8;
constexpr int kPoleStripeLast = 31;
constexpr int kPoleLast = 40;

color_map build_palette()
{
    color_map map{};
    map.id = 1;
    // 8 .. 31: the stripe, from a dark blue at the pole's edge to a light one in its middle.
    for (int i = kPoleFirst; i <= kPoleStripeLast; i++) {
        int t = i - kPoleFirst, n = kPoleStripeLast - kPoleFirst;
        map.color_list[i] = {uint8(16 + 144 * t / n), uint8(32 + 168 * t / n),
                             uint8(96 + 159 * t / n), 255};
    }
    // 32 .. 40: the ground, from a near white in the middle to a light grey at the edge.
    for (int i = kPoleStripeLast + 1; i <= kPoleLast; i++) {
        uint8 level = uint8(248 - 10 * (i - kPoleStripeLast - 1));
        map.color_list[i] = {level, level, level, 255};
    }
    // The cube fills the indices around the pole's, in order.
    int index = 0;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) {
                if (index == kPoleFirst)
                    index = kPoleLast + 1;
                map.color_list[index++] = {uint8(r * 51), uint8(g * 51), uint8(b * 51), 255};
            }
    // 249 .. 254: the greys between the cube's darker levels; the pole's cover the light ones.
    for (int level = 17; index < 255; level += 17) {
        if (level % 51 == 0)
            continue;
        map.color_list[index++] = {uint8(level), uint8(level), uint8(level), 255};
    }
    map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = {0xff, 0xff, 0xff, 0};

    // The nearest colour of each 15-bit colour, by a weighted distance (the eye is most
    // sensitive to green, least to blue), the lowest index on a tie. The distance adds up over
    // the channels, so the cube's nearest colour is its nearest level in each channel, one no
    // other colour of the cube ties with (no channel value lies halfway between two levels):
    // only it and the colours outside the cube need comparing.
    auto distance = [](int r, int g, int b, const rgb_color& p) {
        long dr = r - p.red, dg = g - p.green, db = b - p.blue;
        return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    };
    auto cube_index = [](int r, int g, int b) {
        int at = (r * 6 + g) * 6 + b;
        return at < kPoleFirst ? at : at + (kPoleLast - kPoleFirst + 1);
    };
    // The colours outside the cube, in index order, one array a channel: the nearest of them
    // to each colour is a plain minimum over arrays, which the compiler does several at once.
    constexpr int kOutside = kPoleLast - kPoleFirst + 1 + 6;
    int outside[kOutside];
    int32 outRed[kOutside], outGreen[kOutside], outBlue[kOutside];
    int outsideCount = 0;
    for (int i = kPoleFirst; i <= kPoleLast; i++)
        outside[outsideCount++] = i;
    for (int i = 249; i < 255; i++)
        outside[outsideCount++] = i;
    for (int k = 0; k < kOutside; k++) {
        outRed[k] = map.color_list[outside[k]].red;
        outGreen[k] = map.color_list[outside[k]].green;
        outBlue[k] = map.color_list[outside[k]].blue;
    }
    for (int c = 0; c < 32768; c++) {
        int r = ((c >> 10) & 31) * 255 / 31;
        int g = ((c >> 5) & 31) * 255 / 31;
        int b = (c & 31) * 255 / 31;
        int best = cube_index((r + 25) / 51, (g + 25) / 51, (b + 25) / 51);
        long bestDistance = distance(r, g, b, map.color_list[best]);
        // Distances stay below 2^20: 32-bit sums are exact.
        auto outside_distance = [&](int k) {
            int32 dr = r - outRed[k], dg = g - outGreen[k], db = b - outBlue[k];
            return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        };
        int32 nearest = INT32_MAX;
        for (int k = 0; k < kOutside; k++)
            nearest = std::min(nearest, outside_distance(k));
        // The first of them at that distance has the lowest index; the cube's colour wins a
        // tie only with a lower one.
        if (nearest <= bestDistance) {
            int k = 0;
            while (outside_distance(k) != nearest)
                k++;
            if (nearest < bestDistance || outside[k] < best)
                best = outside[k];
        }
        map.index_map[c] = uint8(best);
    }
    for (int i = 0; i < 256; i++) {
        const rgb_color& p = map.color_list[i];
        int inverse = ((31 - (p.red >> 3)) << 10) | ((31 - (p.green >> 3)) << 5) | (31 - (p.blue >> 3));
        map.inversion_map[i] = map.index_map[inverse];
    }
    return map;
}

} // namespace

const color_map* system_colors()
{
    static const color_map* map = new color_map(build_palette());
    return map;
}

uint8 index_for_color(uint8 red, uint8 green, uint8 blue)
{
    return system_colors()->index_map[((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)];
}

int32 bytes_per_pixel(color_space space)
{
    switch (space) {
    case B_GRAY8:
    case B_CMAP8:
        return 1;
    case B_RGB24:
        return 3;
    case B_RGB32:
    case B_RGBA32:
        return 4;
    default:
        return 0;
    }
}

rgb_color pixel_color(const uint8* row, int32 x, color_space space)
{
    switch (space) {
    case B_CMAP8:
        return system_colors()->color_list[row[x]];
    case B_GRAY8:
        return {row[x], row[x], row[x], 255};
    case B_RGB24:
        return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255};
    case B_RGB32: {
        rgb_color c = {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], 255};
        if (c.red == B_TRANSPARENT_COLOR.red && c.green == B_TRANSPARENT_COLOR.green
            && c.blue == B_TRANSPARENT_COLOR.blue)
            c.alpha = 0;
        return c;
    }
    default:
        return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]};
    }
}
