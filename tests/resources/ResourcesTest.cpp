// The resources built into the program: the table the window and the desktop read, the three
// pictures as the main window loads them, and the icons in the system palette.
#include "platform/interface/BBitmap.h"
#include "platform/storage/BResources.h"
#include "platform/translation/BTranslationUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Text form of a colour, so that a failed comparison prints values a reader can follow: {51, 102,
// 152, 255} becomes "(51, 102, 152)". Alpha is left out, so comparisons made through this text do
// not check it.
std::string Describe(rgb_color c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ")";
}

constexpr rgb_color kLogoBackground = {51, 102, 152, 255};

// Looks up each entry by id and by name, then asks for the type and id behind the name, so the two
// ways into the table cannot drift apart. A failed ASSERT ends the whole test, not just the
// current entry.
TEST(Resources, TheApplicationCarriesEveryEntry)
{
    const std::string signature = "application/x-vnd.Korvanta.Murvatek";
    const std::string executable = "application/x-vnd.Be-elfexecutable";
    struct Case {
        type_code type;
        int32 id;
        const char* name;
        size_t size;
    };
    // Sizes are exact. Icons take one byte per pixel, and the two strings count their closing
    // zero. A picture is an 18-byte TGA header, three bytes per pixel and a 26-byte footer: 18 +
    // 945 + 26 = 989 for a flag, 48044 for the logo.
    const Case cases[] = {
        {'APPF', 1, "BEOS:APP_FLAGS", 4},
        {'APPV', 1, "BEOS:APP_VERSION", 680},
        {'ICON', 101, "BEOS:L:STD_ICON", 32 * 32},
        {'MICN', 101, "BEOS:M:STD_ICON", 16 * 16},
        {'MIMS', 1, "BEOS:APP_SIG", signature.size() + 1},
        {'MIMS', 2, "BEOS:TYPE", executable.size() + 1},
        {'MSGG', 1, "BEOS:FILE_TYPES", 8},
        {'TGA ', 1, "hun_flag.tga", 18 + 21 * 15 * 3 + 26},
        {'TGA ', 2, "usa_flag.tga", 18 + 21 * 15 * 3 + 26},
        {'TGA ', 3, "Logo", 18 + 200 * 80 * 3 + 26},
    };
    BResources resources;
    ASSERT_EQ(resources.SetToApplication(), B_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(resources.HasResource(c.type, c.id));
        EXPECT_TRUE(resources.HasResource(c.type, c.name));
        size_t byId = 0, byName = 0;
        const void* data = resources.LoadResource(c.type, c.id, &byId);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(byId, c.size);
        // Compares addresses, not contents: both lookups must hand back the very same data.
        EXPECT_EQ(resources.LoadResource(c.type, c.name, &byName), data);
        EXPECT_EQ(byName, c.size);
        type_code type = 0;
        int32 id = 0;
        ASSERT_TRUE(resources.GetResourceInfo(c.name, &type, &id, nullptr));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(id, c.id);
    }

    // Shared with the lambda below, which overwrites it on every call. The footer check reads it
    // as the argument of substr, after text() has set it, an order C++17 guarantees. For a flag
    // that is substr(971), the last 18 of 989 bytes.
    size_t size;
    auto text = [&](type_code type, int32 id) {
        const char* data = static_cast<const char*>(resources.LoadResource(type, id, &size));
        return std::string(data, size);
    };
    // The strings are built from pointer and length, so the closing zero is kept and must be
    // matched here.
    EXPECT_EQ(text('MIMS', 1), signature + '\0');
    EXPECT_EQ(text('MIMS', 2), executable + '\0');
    EXPECT_EQ(text('APPF', 1), std::string(4, '\0'));
    // Every picture ends in the TGA 2.0 footer.
    for (int32 id = 1; id <= 3; id++)
        EXPECT_EQ(text('TGA ', id).substr(size - 18), std::string("TRUEVISION-XFILE.\0", 18));
}

TEST(Resources, MissingEntriesAreNull)
{
    BResources resources;
    size_t size = 123;
    EXPECT_EQ(resources.LoadResource('TGA ', 1, &size), nullptr) << "before SetToApplication";
    ASSERT_EQ(resources.SetToApplication(), B_OK);
    struct Case {
        type_code type;
        int32 id;
    };
    // An id after the last picture, id zero, an icon type under an id it does not use, and a type
    // the table lacks.
    for (const Case& c : {Case{'TGA ', 4}, Case{'TGA ', 0}, Case{'ICON', 1}, Case{'JPEG', 1}}) {
        // Set to a non-zero value again before each lookup, so the zero expected below must have
        // been written by that call.
        size = 123;
        EXPECT_EQ(resources.LoadResource(c.type, c.id, &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(resources.HasResource(c.type, c.id));
    }
    EXPECT_EQ(resources.LoadResource('TGA ', "logo", nullptr), nullptr) << "names are exact";
    EXPECT_EQ(resources.LoadResource('ICON', "Logo", nullptr), nullptr) << "and belong to a type";
    EXPECT_FALSE(resources.HasResource('TGA ', static_cast<const char*>(nullptr)));
}

TEST(Resources, ThePicturesLoadAsTheWindowLoadsThem)
{
    struct Pixel {
        int32 id;
        int32 x, y;
        rgb_color colour;
    };
    const rgb_color white = {255, 255, 255, 255};
    const rgb_color hunRed = {205, 42, 62, 255}, hunGreen = {67, 111, 77, 255};
    const rgb_color usRed = {178, 34, 52, 255}, usBlue = {60, 59, 110, 255};
    // The first flag has three bands of five rows. Samples sit on the first and last row of each,
    // at opposite sides, so a picture that is upside down or one row off fails. In the second, (9,
    // 0) and (0, 8) lie just outside the blue field, whose far corner is sampled at (8, 7).
    const Pixel pixels[] = {
        {1, 0, 0, hunRed},     {1, 20, 4, hunRed},  {1, 0, 5, white},     {1, 20, 9, white},
        {1, 0, 10, hunGreen},  {1, 20, 14, hunGreen},
        {2, 0, 0, usBlue},     {2, 8, 7, usBlue},   {2, 1, 1, white},     {2, 9, 0, usRed},
        {2, 20, 0, usRed},     {2, 20, 2, white},   {2, 20, 14, usRed},   {2, 0, 8, usRed},
        {2, 0, 9, white},
        {3, 10, 10, kLogoBackground},               {3, 50, 70, kLogoBackground},
        {3, 0, 0, kLogoBackground},                 {3, 199, 0, kLogoBackground},
    };
    // Indexed directly by resource id, so slot 0 stays empty here and in the size arrays.
    std::unique_ptr<BBitmap> pictures[4];
    const int32 widths[4] = {0, 21, 21, 200}, heights[4] = {0, 15, 15, 80};
    for (int32 id = 1; id <= 3; id++) {
        SCOPED_TRACE(id);
        pictures[id].reset(BTranslationUtils::GetBitmap('TGA ', id));
        ASSERT_TRUE(pictures[id]);
        EXPECT_EQ(pictures[id]->ColorSpace(), B_RGB32);
        EXPECT_EQ(pictures[id]->Width(), widths[id]);
        EXPECT_EQ(pictures[id]->Height(), heights[id]);
    }
    for (const Pixel& p : pixels)
        EXPECT_EQ(Describe(pictures[p.id]->ColorAt(p.x, p.y)), Describe(p.colour))
            << "picture " << p.id << " at " << p.x << ", " << p.y;

    std::unique_ptr<BBitmap> byName(BTranslationUtils::GetBitmap('TGA ', "usa_flag.tga"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(std::memcmp(byName->Bits(), pictures[2]->Bits(), size_t(byName->BitsLength())), 0);

    // Both unknown entries and data that cannot be decoded must give null, not an empty bitmap.
    EXPECT_FALSE(BTranslationUtils::GetBitmap('TGA ', 4));
    EXPECT_FALSE(BTranslationUtils::GetBitmap('TGA ', "Nope"));
    EXPECT_FALSE(BTranslationUtils::GetBitmap('MIMS', 1)) << "a resource that is no picture";
}

TEST(Resources, TheBannerTextsStandOnPlainBackground)
{
    std::unique_ptr<BBitmap> logo(BTranslationUtils::GetBitmap('TGA ', 3));
    ASSERT_TRUE(logo);
    // The banner texts are drawn at these rectangles (both edges included) with the logo's
    // background as their view colour, so any other pixel there would show as a blot.
    const BRect banners[] = {BRect(5, 5, 185, 35), BRect(5, 65, 100, 75)};
    // ASSERT stops at the first wrong pixel; the two rectangles hold 5611 and 1056 of them.
    for (const BRect& r : banners)
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++)
            for (int32 x = int32(r.left); x <= int32(r.right); x++)
                ASSERT_EQ(Describe(logo->ColorAt(x, y)), Describe(kLogoBackground))
                    << "at " << x << ", " << y;
    // Without this count a logo of nothing but background would pass the loop above. The area
    // searched touches neither banner rectangle.
    int decorated = 0;
    for (int32 y = 40; y < 80; y++)
        for (int32 x = 120; x < 200; x++)
            decorated += logo->ColorAt(x, y) != kLogoBackground;
    EXPECT_GT(decorated, 50) << "the lower right holds the logo's drawing";
}

TEST(Resources, TheIconsAreInTheSystemPalette)
{
    BResources resources;
    ASSERT_EQ(resources.SetToApplication(), B_OK);
    const color_map* palette = system_colors();
    // The casts give the list one element type, since a multi-character literal is an int.
    for (type_code type : {type_code('ICON'), type_code('MICN')}) {
        size_t size = 0;
        const uint8* icon = static_cast<const uint8*>(resources.LoadResource(type, 101, &size));
        ASSERT_NE(icon, nullptr);
        int32 side = type == 'ICON' ? 32 : 16;
        // One palette index per pixel. This must hold before the reads below, which go up to side
        // * side - 1.
        ASSERT_EQ(size, size_t(side * side));
        SCOPED_TRACE(side);
        // The folder's rounded corners leave the icon's corners transparent.
        for (int32 at : {0, side - 1, side * (side - 1), side * side - 1})
            EXPECT_EQ(icon[at], B_TRANSPARENT_MAGIC_CMAP8) << "corner " << at;
        // Low on the left is the folder's blue front, well inside it.
        rgb_color front = palette->color_list[icon[(side * 3 / 4) * side + side / 6]];
        // The sample is index 773 (row 24, column 5) in the large icon and 194 (row 12, column 2)
        // in the small one. The sum is done in int, so a high red value cannot wrap round.
        EXPECT_GT(front.blue, front.red + 60) << Describe(front);
        int transparent = 0;
        for (size_t i = 0; i < size; i++)
            transparent += icon[i] == B_TRANSPARENT_MAGIC_CMAP8;
        EXPECT_LT(transparent, int(size) / 2) << "the icon fills most of its square";
    }
}

} // namespace
