// The scale windows are drawn at: which of MURVATEK_SCALE, GDK_SCALE and the display's Xft.dpi
// decides, and what each may say.
#include "platform/interface/BackEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct ScaleCase {
    const char* murvatek; // MURVATEK_SCALE, null for unset
    const char* gdk;      // GDK_SCALE
    const char* dpi;      // the Xft.dpi resource
    int scale;
};

} // namespace

TEST(DisplayScale, ChoiceFollowsMurvatekThenGdkThenXftDpi)
{
    const ScaleCase cases[] = {
        {nullptr, nullptr, nullptr, 1},
        // Each source alone.
        {"2", nullptr, nullptr, 2},
        {"3", nullptr, nullptr, 3},
        {"1", nullptr, nullptr, 1},
        {nullptr, "2", nullptr, 2},
        {nullptr, nullptr, "96", 1},
        {nullptr, nullptr, "143", 1},
        {nullptr, nullptr, "144", 2},
        {nullptr, nullptr, "192", 2},
        {nullptr, nullptr, "239.9", 2},
        {nullptr, nullptr, "240", 3},
        {nullptr, nullptr, "288", 3},
        {nullptr, nullptr, "20", 1},
        {nullptr, nullptr, " 144 ", 2},
        // The first that says something decides, even when it says 1.
        {"1", "2", "192", 1},
        {"3", "2", "96", 3},
        {nullptr, "1", "288", 1},
        {nullptr, "2", "96", 2},
        // What is not a whole scale from 1 to 8 is passed over.
        {"", "2", nullptr, 2},
        {"0", "2", nullptr, 2},
        {"-2", "3", nullptr, 3},
        {"1.5", "2", nullptr, 2},
        {"2x", "3", nullptr, 3},
        {"two", nullptr, "144", 2},
        {"9", nullptr, nullptr, 1},
        {"99999999999999999999", nullptr, nullptr, 1},
        {"0x2", nullptr, nullptr, 1},
        {nullptr, "abc", "240", 3},
        {nullptr, " ", nullptr, 1},
        // A dpi that is no positive number counts for nothing.
        {nullptr, nullptr, "", 1},
        {nullptr, nullptr, "high", 1},
        {nullptr, nullptr, "-144", 1},
        {nullptr, nullptr, "0", 1},
        {nullptr, nullptr, "nan", 1},
        {nullptr, nullptr, "inf", 1},
        {nullptr, nullptr, "144dpi", 1},
        {nullptr, nullptr, "100000", 8},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::string("MURVATEK_SCALE=") + (c.murvatek ? c.murvatek : "(unset)")
                     + " GDK_SCALE=" + (c.gdk ? c.gdk : "(unset)")
                     + " Xft.dpi=" + (c.dpi ? c.dpi : "(unset)"));
        EXPECT_EQ(platform::choose_display_scale(c.murvatek, c.gdk, c.dpi), c.scale);
    }
}

TEST(DisplayScale, FixedScaleWinsOverTheEnvironmentUntilCleared)
{
    setenv("MURVATEK_SCALE", "3", 1);
    EXPECT_EQ(platform::display_scale(nullptr), 3);
    EXPECT_EQ(platform::display_scale("96"), 3);
    platform::set_display_scale(2);
    EXPECT_EQ(platform::display_scale(nullptr), 2);
    platform::set_display_scale(0);
    unsetenv("MURVATEK_SCALE");
    EXPECT_EQ(platform::display_scale("144"), 2);
    EXPECT_EQ(platform::display_scale(nullptr), 1);
}
