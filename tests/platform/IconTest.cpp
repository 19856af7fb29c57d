// Icon export: the desktop's icons found by content type, written as JPEG pictures.
#include "mainform/TSiteGenerator.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/tracker/DesktopIcons.h"
#include "tests/TestTree.h"
#include "tests/mainform/RecordingHost.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/xattr.h>
#include <thread>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // The mean colour of the middle quarter.
    std::array<int, 3> Centre() const
    {
        std::array<long, 3> sum{};
        int n = 0;
        for (int y = height / 4; y < height * 3 / 4; y++)
            for (int x = width / 4; x < width * 3 / 4; x++, n++)
                for (int c = 0; c < 3; c++)
                    sum[size_t(c)] += rgb[size_t((y * width + x) * 3 + c)];
        return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
    }
};

Picture decode_jpeg(const std::string& path)
{
    std::string bytes = ReadFile(path);
    Picture picture;
    tjhandle handle = tjInitDecompress();
    int subsampling, colours;
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    if (tjDecompressHeader3(handle, data, bytes.size(), &picture.width, &picture.height,
                            &subsampling, &colours) == 0) {
        picture.rgb.resize(size_t(picture.width * picture.height * 3));
        if (tjDecompress2(handle, data, bytes.size(), picture.rgb.data(), picture.width, 0,
                          picture.height, TJPF_RGB, 0) != 0)
            picture.rgb.clear();
    }
    tjDestroy(handle);
    return picture;
}

void write_png(const std::string& path, double r, double g, double b, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

void expect_near(std::array<int, 3> colour, std::array<int, 3> wanted, const std::string& what)
{
    for (size_t c = 0; c < 3; c++)
        EXPECT_NEAR(colour[c], wanted[c], 24) << what << " channel " << c;
}

class IconExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        o1 = 1, o2 = 0, o3 = 0;
        kikon = true, tikon = true, mini = true;
        target = tree.Folder("site");
        host.inputs[TRunInput::Target] = target;
        host.inputs[TRunInput::Source] = tree.Folder("src");
    }
    void TearDown() override
    {
        mini = true, tikon = true;
        // Back to the desktop's own theme folders for the tests that follow.
        platform::SetIconThemeRoots(nullptr);
    }

    // A theme of our own: a red folder and a green text page, at 16 pixels only.
    void UseRedAndGreenTheme()
    {
        std::string root = tree.Folder("icons");
        tree.Folder("icons/Adwaita/16x16/places");
        tree.Folder("icons/Adwaita/16x16/mimetypes");
        write_png(root + "/Adwaita/16x16/places/folder.png", 1, 0, 0, 16);
        write_png(root + "/Adwaita/16x16/mimetypes/text-x-generic.png", 0, 0.8, 0, 16);
        const char* roots[] = {root.c_str(), nullptr};
        platform::SetIconThemeRoots(roots);
    }

    TestTree tree;
    RecordingHost host;
    TSiteGenerator generator{&host};
    std::string target;
};

} // namespace

TEST_F(IconExport, PicturesAreNamedAfterTheEntryAndSized)
{
    std::string file = tree.File("src/read me.txt", "x");
    struct Case {
        bool small;
        const char* suffix;
        int side;
    };
    for (const Case& c : {Case{true, "_m.jpg", 16}, Case{false, ".jpg", 32}}) {
        mini = c.small;
        generator.getikon(file.c_str(), true);
        std::string expected = target + "/pic/read me.txt" + c.suffix;
        EXPECT_EQ(kep, expected.c_str());
        Picture picture = decode_jpeg(expected);
        EXPECT_EQ(picture.width, c.side);
        EXPECT_EQ(picture.height, c.side);
        EXPECT_FALSE(picture.rgb.empty());
    }
    EXPECT_EQ(generator.LastRun().pictures, 2);

    generator.getikon(tree.Path("src/gone.txt").c_str(), true);
    EXPECT_EQ(kep, "");
}

TEST_F(IconExport, ThemePicturesAreChosenByContentType)
{
    UseRedAndGreenTheme();

    std::string folder = tree.Folder("src/music");
    std::string text = tree.File("src/notes.txt", "x");
    for (bool small : {true, false}) {
        mini = small;
        generator.getikon(folder.c_str(), true);
        expect_near(decode_jpeg(kep.String()).Centre(), {255, 0, 0}, "folder");
        // A 32-pixel picture is scaled from the 16-pixel one.
        generator.getikon(text.c_str(), true);
        expect_near(decode_jpeg(kep.String()).Centre(), {0, 204, 0}, "text");
    }
}

// Threads that start together ask for the same icon at once: each gets it whole, whether it
// looked for it in the theme itself or waited for the thread that did.
TEST_F(IconExport, ThreadsAskingForOneIconAtOnceAllGetIt)
{
    UseRedAndGreenTheme();
    std::string text = tree.File("src/notes.txt", "x");
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<status_t> statuses(kThreads, B_ERROR);
    std::vector<uint32> centres(kThreads, 0);
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            BBitmap bitmap(BRect(0, 0, 15, 15), B_RGB32);
            ready++;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            statuses[size_t(t)] =
                platform::GetDesktopIcon(text.c_str(), S_IFREG | 0644, "text/plain", 16, &bitmap);
            const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + 8 * bitmap.BytesPerRow();
            std::memcpy(&centres[size_t(t)], row + 8 * 4, 4);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(statuses[size_t(t)], B_OK);
        const uint8* bgr = reinterpret_cast<const uint8*>(&centres[size_t(t)]);
        expect_near({bgr[2], bgr[1], bgr[0]}, {0, 204, 0}, "text");
    }
}

TEST_F(IconExport, GenericPicturesWithoutATheme)
{
    std::string empty = tree.Folder("empty");
    const char* roots[] = {empty.c_str(), nullptr};
    platform::SetIconThemeRoots(roots);
    generator.getikon(tree.Folder("src/f").c_str(), true);
    std::array<int, 3> folder = decode_jpeg(kep.String()).Centre();
    generator.getikon(tree.File("src/t.txt").c_str(), true);
    std::array<int, 3> page = decode_jpeg(kep.String()).Centre();
    // A blue folder, a white page.
    EXPECT_GT(folder[2], folder[0] + 40);
    EXPECT_GT(page[0], 200);
    EXPECT_GT(page[2], 200);
}

TEST_F(IconExport, FileTypeAttributeChoosesTheIcon)
{
    std::string root = tree.Folder("icons");
    tree.Folder("icons/hicolor/16x16/mimetypes");
    write_png(root + "/hicolor/16x16/mimetypes/image-jpeg.png", 0, 0, 1, 16);
    write_png(root + "/hicolor/16x16/mimetypes/text-x-generic.png", 0, 1, 0, 16);
    const char* roots[] = {root.c_str(), nullptr};
    platform::SetIconThemeRoots(roots);

    std::string file = tree.File("src/noextension", "x");
    BNode node(file.c_str());
    BNodeInfo info(&node);
    if (info.SetType("image/jpeg") != B_OK)
        GTEST_SKIP() << "no extended attributes on this file system";
    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "image/jpeg");
    generator.getikon(file.c_str(), true);
    expect_near(decode_jpeg(kep.String()).Centre(), {0, 0, 255}, "typed file");
}

TEST_F(IconExport, OwnIconFallsBackToABlankPicture)
{
    std::string file = tree.File("src/plain.txt", "x");
    BNode node(file.c_str());
    BNodeInfo info(&node);
    BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
    // No desktop keeps an icon of its own for a fresh file.
    EXPECT_NE(info.GetIcon(&bitmap, B_MINI_ICON), B_OK);
    tikon = false;
    generator.getikon(file.c_str(), false);
    expect_near(decode_jpeg(kep.String()).Centre(), {255, 255, 255}, "blank");
}

TEST_F(IconExport, PictureFolderIsMadeAgainWhenRemoved)
{
    tree.File("src/a.txt");
    tree.File("src/b.txt");
    tree.File("src/c.txt");
    for (int workers : {0, 2}) {
        host.onEntryDone = [&](int count) {
            if (count % 3 == 1)
                RunProgram({"rm", "-rf", target + "/pic"}, &count);
        };
        generator.SetReadAheadWorkers(workers);
        generator.GenerateSite();
        EXPECT_TRUE(host.failures.empty());
        std::vector<std::string> pictures = ListFolder(target + "/pic");
        // Written on a thread of its own, a.txt's picture may come before the removal or
        // after it; the later ones always find their folder again.
        pictures.erase(std::remove(pictures.begin(), pictures.end(), "a.txt_m.jpg"),
                       pictures.end());
        EXPECT_EQ(pictures, (std::vector<std::string>{"b.txt_m.jpg", "c.txt_m.jpg"}));
    }
}

TEST_F(IconExport, BitmapsRoundTripThroughThePalette)
{
    BBitmap bitmap(BRect(0, 0, 3, 0), B_CMAP8);
    EXPECT_EQ(bitmap.BytesPerRow(), 4);
    EXPECT_EQ(bitmap.ColorAt(0, 0).alpha, 0) << "new bitmaps are transparent";
    const uint8 rgba[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0};
    bitmap.SetBits(rgba, sizeof(rgba), 0, B_RGBA32);
    EXPECT_EQ(bitmap.ColorAt(0, 0), (rgb_color{255, 0, 0, 255}));
    EXPECT_EQ(bitmap.ColorAt(1, 0), (rgb_color{0, 255, 0, 255}));
    EXPECT_EQ(bitmap.ColorAt(2, 0), (rgb_color{0, 0, 255, 255}));
    EXPECT_EQ(static_cast<const uint8*>(bitmap.Bits())[3], B_TRANSPARENT_MAGIC_CMAP8);
}

TEST_F(IconExport, TheLaterOfTwoSameNamedEntriesKeepsThePicture)
{
    UseRedAndGreenTheme();
    // The walk meets the folder "same" first (in a/), the file "same" later (in b/).
    tree.Folder("src/a/same");
    tree.File("src/b/same", "text");
    for (int workers : {0, 2}) {
        generator.SetReadAheadWorkers(workers);
        generator.GenerateSite();
        EXPECT_TRUE(host.failures.empty());
        expect_near(decode_jpeg(target + "/pic/same_m.jpg").Centre(), {0, 204, 0},
                    "workers " + std::to_string(workers));
    }
}

// A palette bitmap gets the icon matched to the palette pixel by pixel, laid on white, with the
// transparent index where the icon is clear: the first time a type is shown and every time after.
TEST_F(IconExport, PaletteIconsMatchTheirColoursEveryTime)
{
    struct Case {
        const char* path;
        mode_t mode;
        int32 size;
    };
    const std::string folder = tree.Folder("src/sub");
    const std::string text = tree.File("src/a.txt", "text");
    const Case cases[] = {{folder.c_str(), S_IFDIR, 16}, {folder.c_str(), S_IFDIR, 32},
                          {text.c_str(), S_IFREG, 16},   {text.c_str(), S_IFREG, 32}};
    for (bool ownTheme : {false, true}) {
        if (ownTheme)
            UseRedAndGreenTheme();
        for (const Case& c : cases) {
            BRect bounds(0, 0, float(c.size - 1), float(c.size - 1));
            BBitmap white(bounds, B_RGB32), alpha(bounds, B_RGBA32);
            ASSERT_EQ(platform::GetDesktopIcon(c.path, c.mode, nullptr, c.size, &white), B_OK);
            ASSERT_EQ(platform::GetDesktopIcon(c.path, c.mode, nullptr, c.size, &alpha), B_OK);
            for (int round = 0; round < 2; round++) {
                BBitmap indexed(bounds, B_CMAP8);
                ASSERT_EQ(platform::GetDesktopIcon(c.path, c.mode, nullptr, c.size, &indexed),
                          B_OK);
                int clear = 0, coloured = 0;
                for (int32 y = 0; y < c.size; y++) {
                    const uint8* w = static_cast<const uint8*>(white.Bits()) + y * white.BytesPerRow();
                    const uint8* a = static_cast<const uint8*>(alpha.Bits()) + y * alpha.BytesPerRow();
                    const uint8* i =
                        static_cast<const uint8*>(indexed.Bits()) + y * indexed.BytesPerRow();
                    for (int32 x = 0; x < c.size; x++) {
                        uint8 wanted = a[x * 4 + 3] == 0
                                           ? B_TRANSPARENT_MAGIC_CMAP8
                                           : index_for_color(w[x * 4 + 2], w[x * 4 + 1], w[x * 4]);
                        (wanted == B_TRANSPARENT_MAGIC_CMAP8 ? clear : coloured)++;
                        ASSERT_EQ(i[x], wanted) << c.path << " at " << c.size << ", round "
                                                << round << ", pixel " << x << "," << y;
                    }
                }
                EXPECT_GT(coloured, 0) << c.path << " at " << c.size;
            }
        }
    }
}

namespace {

// The colour at the middle of a 16 or 32 pixel icon of `type` drawn on white.
std::array<int, 3> icon_colour(const char* path, mode_t mode, const char* type, int32 size)
{
    BRect bounds(0, 0, float(size - 1), float(size - 1));
    BBitmap bitmap(bounds, B_RGB32);
    if (platform::GetDesktopIcon(path, mode, type, size, &bitmap) != B_OK)
        return {-1, -1, -1};
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) +
                     size_t(size / 2) * size_t(bitmap.BytesPerRow()) + size_t(size / 2) * 4;
    return {p[2], p[1], p[0]};
}

} // namespace

// The theme's folders are read once and icons answered from what they hold: the same picture
// must come out as when every place was asked for. The theme tells the rules apart: the exact
// size wins, else the nearest larger, else the largest smaller; within a size the first
// context folder listed that holds the name; Adwaita before hicolor, the first root before the
// next; a name that is a folder or a dangling link is no icon, a link to a picture is one.
TEST_F(IconExport, ThemeLookupsFollowTheThemesFolders)
{
    std::string first = tree.Folder("roots/first");
    std::string second = tree.Folder("roots/second");
    auto png = [&](const std::string& relative, double r, double g, double b, int size) {
        std::string path = tree.Path(relative);
        tree.Folder(relative.substr(0, relative.rfind('/')));
        write_png(path, r, g, b, size);
    };
    // image/png: 32 pixels exactly in Adwaita; 16 pixels only in 48 (larger) and 8 (smaller).
    png("roots/first/Adwaita/32x32/mimetypes/image-png.png", 1, 0, 0, 32);
    png("roots/first/Adwaita/48x48/mimetypes/image-png.png", 0, 0, 1, 48);
    png("roots/first/Adwaita/16x16/mimetypes/audio-x-generic.png", 0, 1, 0, 16);
    // text/x-csrc only below the size asked for at 32: the largest smaller one, 22 over 16.
    png("roots/first/hicolor/16x16/mimetypes/text-x-csrc.png", 1, 1, 0, 16);
    png("roots/first/hicolor/22x22/mimetypes/text-x-csrc.png", 0, 1, 1, 22);
    // video/mp4: only in the second root; a folder of its name in the first does not count.
    tree.Folder("roots/first/Adwaita/16x16/mimetypes/video-x-generic.png");
    png("roots/second/hicolor/16x16/apps/video-x-generic.png", 1, 0, 1, 16);
    // application/pdf: a link to a picture in one context, a dangling link before it.
    png("roots/first/hicolor/16x16/pictures/pdf.png", 0.5, 0, 0, 16);
    tree.Folder("roots/first/hicolor/16x16/devices");
    tree.Link("roots/first/hicolor/16x16/devices/application-pdf.png", "nowhere.png");
    tree.Link("roots/first/hicolor/16x16/mimetypes/application-pdf.png",
              tree.Path("roots/first/hicolor/16x16/pictures/pdf.png"));
    // A theme with its index only: nothing in it, so the generic page.
    tree.File("roots/second/Adwaita/index.theme", "[Icon Theme]\nName=Adwaita\n");
    std::string missing = tree.Path("roots/missing");
    const char* roots[] = {first.c_str(), missing.c_str(), second.c_str(), nullptr};
    platform::SetIconThemeRoots(roots);

    std::string file = tree.File("src/plain", "x");
    struct Case {
        const char* type;
        int32 size;
        std::array<int, 3> colour;
    };
    const Case cases[] = {
        {"image/png", 32, {255, 0, 0}},        {"image/png", 16, {255, 0, 0}},
        {"audio/x-wav", 16, {0, 255, 0}},      {"audio/x-wav", 32, {0, 255, 0}},
        {"text/x-csrc", 32, {0, 255, 255}},    {"text/x-csrc", 16, {255, 255, 0}},
        {"video/mp4", 16, {255, 0, 255}},      {"application/pdf", 16, {128, 0, 0}},
    };
    for (int round = 0; round < 2; round++) {
        for (const Case& c : cases) {
            std::string what = std::string(c.type) + " at " + std::to_string(c.size) +
                               ", round " + std::to_string(round);
            expect_near(icon_colour(file.c_str(), S_IFREG, c.type, c.size), c.colour, what);
        }
    }
    // Nothing of the type's names anywhere: our own generic page, white in the middle.
    std::array<int, 3> generic = icon_colour(file.c_str(), S_IFREG, "application/x-nothing", 16);
    EXPECT_GT(generic[0], 200);
    EXPECT_GT(generic[2], 200);

    // A picture added after the theme was read shows once the roots are set again.
    png("roots/first/Adwaita/16x16/mimetypes/application-x-nothing.png", 0, 0, 1, 16);
    expect_near(icon_colour(file.c_str(), S_IFREG, "application/x-nothing", 16), generic,
                "before the roots are set again");
    platform::SetIconThemeRoots(roots);
    expect_near(icon_colour(file.c_str(), S_IFREG, "application/x-nothing", 16), {0, 0, 255},
                "after");
}

// In a run the type attribute is read through the descriptor the archive probe holds, or, for
// a file too short to be probed, relative to its folder: either way it chooses the icon, and a
// file without it gets the icon of its name.
TEST_F(IconExport, FileTypeAttributeChoosesTheIconInARun)
{
    std::string root = tree.Folder("icons");
    tree.Folder("icons/hicolor/16x16/mimetypes");
    write_png(root + "/hicolor/16x16/mimetypes/image-jpeg.png", 0, 0, 1, 16);
    write_png(root + "/hicolor/16x16/mimetypes/text-x-generic.png", 0, 1, 0, 16);
    const char* roots[] = {root.c_str(), nullptr};
    platform::SetIconThemeRoots(roots);
    std::string shortFile = tree.File("src/short", "x");
    std::string longFile = tree.File("src/long", std::string(100, 'x'));
    tree.File("src/untyped.txt", std::string(100, 'x'));
    for (const std::string& file : {shortFile, longFile}) {
        if (setxattr(file.c_str(), "user.mime_type", "image/jpeg", 10, 0) != 0)
            GTEST_SKIP() << "no extended attributes on this file system";
    }
    for (int workers : {0, 2}) {
        generator.SetReadAheadWorkers(workers);
        generator.GenerateSite();
        EXPECT_TRUE(host.failures.empty());
        std::string what = "workers " + std::to_string(workers);
        expect_near(decode_jpeg(target + "/pic/short_m.jpg").Centre(), {0, 0, 255}, what);
        expect_near(decode_jpeg(target + "/pic/long_m.jpg").Centre(), {0, 0, 255}, what);
        expect_near(decode_jpeg(target + "/pic/untyped.txt_m.jpg").Centre(), {0, 255, 0}, what);
    }
}
