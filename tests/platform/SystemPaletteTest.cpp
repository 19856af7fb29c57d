// The system palette's colour index: each colour maps to its nearest palette entry.
#include "platform/interface/GraphicsDefs.h"

#include <gtest/gtest.h>

// Every 15-bit colour's index is the entry nearest to it by the weighted distance (green
// counting most, blue least), the lowest index on a tie, as a search of all 255 colours finds
// it: icons drawn through the palette keep their bytes.
TEST(SystemPalette, EachColourMapsToItsNearestEntry)
{
    const color_map* palette = system_colors();
    int wrong = 0;
    for (int c = 0; c < 32768; c++) {
        int r = ((c >> 10) & 31) * 255 / 31, g = ((c >> 5) & 31) * 255 / 31, b = (c & 31) * 255 / 31;
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 255; i++) {
            const rgb_color& p = palette->color_list[i];
            long dr = r - p.red, dg = g - p.green, db = b - p.blue;
            long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (palette->index_map[c] != best && ++wrong <= 5)
            ADD_FAILURE() << "colour " << c << " maps to " << int(palette->index_map[c])
                          << ", not " << best;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(index_for_color(255, 255, 255), palette->index_map[32767]);
}
