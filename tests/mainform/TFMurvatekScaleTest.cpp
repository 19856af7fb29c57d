// The main window and its folder panel at scale 2 beside scale 1 on the headless screen: the
// picture is twice the size, every view at twice its place, flat areas and pictures exactly
// their 1x pixels doubled, text close to the 1x text once averaged back down, and the pointer
// reaches what is under it on the large screen.
#include "mainform/TFMurvatek.h"

#include "tests/TestTree.h"
#include "tests/mainform/WindowPicture.h"

#include "platform/app/BMessenger.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"
#include "platform/storage/PathText.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace hl = platform::headless;

namespace {

int channel(uint32 pixel, int shift)
{
    return int((pixel >> shift) & 0xff);
}

// How the 2x picture compares with the 1x one, pixel by pixel of the 1x one.
struct Comparison {
    double meanDifference = 0; // of each channel, the 2x block's average against the 1x pixel
    int flatPixels = 0;        // 1x pixels whose neighbours all have their colour
    int flatMismatches = 0;    // ... whose 2x block is not all that colour
    std::string firstMismatch;
};

bool block_is(const Picture& large, int x, int y, uint32 color)
{
    return large.At(2 * x, 2 * y) == color && large.At(2 * x + 1, 2 * y) == color
        && large.At(2 * x, 2 * y + 1) == color && large.At(2 * x + 1, 2 * y + 1) == color;
}

bool flat_at(const Picture& small, int x, int y)
{
    uint32 color = small.At(x, y);
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < small.width && ny < small.height
                && small.At(nx, ny) != color)
                return false;
        }
    }
    return true;
}

Comparison compare(const Picture& small, const Picture& large)
{
    Comparison result;
    double total = 0;
    for (int y = 0; y < small.height; y++) {
        for (int x = 0; x < small.width; x++) {
            uint32 one = small.At(x, y);
            for (int shift : {0, 8, 16}) {
                int sum = channel(large.At(2 * x, 2 * y), shift)
                    + channel(large.At(2 * x + 1, 2 * y), shift)
                    + channel(large.At(2 * x, 2 * y + 1), shift)
                    + channel(large.At(2 * x + 1, 2 * y + 1), shift);
                total += std::abs(sum / 4.0 - channel(one, shift));
            }
            if (!flat_at(small, x, y))
                continue;
            result.flatPixels++;
            if (!block_is(large, x, y, one)) {
                if (result.flatMismatches++ == 0)
                    result.firstMismatch = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    result.meanDifference = total / (3.0 * small.width * small.height);
    return result;
}

// The pixels of `area` (1x units) whose 2x block is not the 1x pixel doubled.
int undoubled_in(const Picture& small, const Picture& large, BRect area)
{
    int wrong = 0;
    for (int y = int(area.top); y <= int(area.bottom); y++) {
        for (int x = int(area.left); x <= int(area.right); x++)
            wrong += block_is(large, x, y, small.At(x, y)) ? 0 : 1;
    }
    return wrong;
}

// How sharp the text in `area` (a picture's own pixels) is: of the pixels that differ from the
// ground (the area's first pixel), the share that are within a tenth of the ink's colour (the
// one farthest from the ground). Text drawn at the screen's size has more of its ink whole than
// text drawn small and enlarged, which a blur lowers further.
double solid_ink_share(const Picture& picture, BRect area)
{
    uint32 ground = picture.At(int(area.left), int(area.top));
    auto distance = [](uint32 a, uint32 b) {
        return std::abs(channel(a, 0) - channel(b, 0)) + std::abs(channel(a, 8) - channel(b, 8))
            + std::abs(channel(a, 16) - channel(b, 16));
    };
    uint32 ink = ground;
    for (int y = int(area.top); y <= int(area.bottom); y++) {
        for (int x = int(area.left); x <= int(area.right); x++) {
            if (distance(picture.At(x, y), ground) > distance(ink, ground))
                ink = picture.At(x, y);
        }
    }
    int inked = 0, solid = 0;
    int full = distance(ink, ground);
    for (int y = int(area.top); y <= int(area.bottom); y++) {
        for (int x = int(area.left); x <= int(area.right); x++) {
            uint32 pixel = picture.At(x, y);
            if (pixel == ground)
                continue;
            inked++;
            solid += distance(pixel, ink) * 10 <= full ? 1 : 0;
        }
    }
    return inked ? double(solid) / inked : 0;
}

BRect doubled(BRect r)
{
    return BRect(2 * r.left, 2 * r.top, 2 * r.right + 1, 2 * r.bottom + 1);
}

// Every view of a window with its frame in the window's coordinates.
struct Placed {
    std::string name;
    BRect frame;
};

void collect(BView* view, BPoint windowLeftTop, std::vector<Placed>& out)
{
    if (view->IsHidden())
        return;
    BRect frame = view->ConvertToScreen(view->Bounds());
    frame.OffsetBy(-windowLeftTop.x, -windowLeftTop.y);
    out.push_back({view->Name(), frame});
    for (int32 i = 0; i < view->CountChildren(); i++)
        collect(view->ChildAt(i), windowLeftTop, out);
}

std::vector<Placed> views_of(BWindow* window)
{
    std::vector<Placed> views;
    window->Lock();
    for (int32 i = 0; i < window->CountChildren(); i++)
        collect(window->ChildAt(i), window->Frame().LeftTop(), views);
    window->Unlock();
    return views;
}

// The edge pixels of a view's frame, where its border or the end of its ground is drawn, whose
// 2x block is not the 1x pixel doubled. Only pixels within a run of one colour along the edge
// count: a glyph's stem that reaches the edge is drawn anew at 2x, a border or a ground is not.
int undoubled_edges(const Picture& small, const Picture& large, BRect f)
{
    constexpr int kRun = 4; // pixels of the same colour on either side along the edge
    int wrong = 0;
    auto check = [&](int x, int y, int dx, int dy) {
        uint32 color = small.At(x, y);
        for (int i = -kRun; i <= kRun; i++) {
            int nx = x + i * dx, ny = y + i * dy;
            if (nx < 0 || ny < 0 || nx >= small.width || ny >= small.height
                || small.At(nx, ny) != color)
                return;
        }
        wrong += block_is(large, x, y, color) ? 0 : 1;
    };
    for (int x = int(f.left); x <= int(f.right); x++) {
        check(x, int(f.top), 1, 0);
        check(x, int(f.bottom), 1, 0);
    }
    for (int y = int(f.top); y <= int(f.bottom); y++) {
        check(int(f.left), y, 0, 1);
        check(int(f.right), y, 0, 1);
    }
    return wrong;
}

class MainWindowAtScale : public testing::Test {
protected:
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        fHome = platform::RealPath(fTree.Root());
        setenv("HOME", fHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", fTree.Folder("config").c_str(), 1);
    }
    void TearDown() override
    {
        platform::set_display_scale(0);
        for (auto& [window, messenger] : fWindows) {
            if (messenger.IsValid()) {
                window->Lock();
                window->Quit();
            }
        }
        unsetenv("XDG_CONFIG_HOME");
    }

    // A main window made at `scale`, in English or Hungarian, shown and settled, without the
    // keyboard so no caret blinks in the pictures. Windows made after it (its panel) get the
    // same scale.
    TTFMurvatek* Open(int scale, bool english)
    {
        std::string flag = fTree.Path("config/Murvatek_usa");
        if (english)
            fTree.File("config/Murvatek_usa", "");
        else
            std::remove(flag.c_str());
        platform::set_display_scale(scale);
        auto* window = new TTFMurvatek;
        fWindows.emplace_back(window, BMessenger(window));
        window->Show();
        EXPECT_TRUE(hl::WaitForWindow(window));
        hl::SetActive(window, false);
        EXPECT_TRUE(hl::Settle(window));
        return window;
    }

    // The panel a click at `where` (screen pixels of the window) opens, shown and settled.
    BWindow* OpenPanel(BWindow* window, BPoint where)
    {
        std::vector<BWindow*> before = hl::Windows();
        hl::Click(window, where);
        EXPECT_TRUE(hl::Settle(window));
        for (int i = 0; i < 500; i++) {
            for (BWindow* other : hl::Windows()) {
                if (other != window && hl::IsShown(other)
                    && std::find(before.begin(), before.end(), other) == before.end()) {
                    hl::SetActive(other, false);
                    EXPECT_TRUE(hl::Settle(other));
                    return other;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no panel showed";
        return nullptr;
    }

    static BPoint Centre(BWindow* window, BView* view, int scale)
    {
        window->Lock();
        BRect frame = view->ConvertToScreen(view->Bounds());
        frame.OffsetBy(-window->Frame().left, -window->Frame().top);
        window->Unlock();
        return BPoint(std::floor((frame.left + frame.right) / 2) * float(scale),
                      std::floor((frame.top + frame.bottom) / 2) * float(scale));
    }

    // `bound`: the greatest mean difference of a channel once the 2x picture is averaged back
    // down. Text and round shapes are drawn anew at the larger size, so they differ a little,
    // the more the more of the window is text; a 1x picture enlarged, or text a size too large,
    // differs far more.
    void ExpectDoubled(BWindow* small, BWindow* large, const std::string& what, double bound)
    {
        // Without the keyboard again right before the pictures: a window may take it back on
        // its own after it was opened (its first focus comes in a message of its own), and a
        // focus ring or caret in one picture only is no difference of scale.
        for (BWindow* window : {small, large}) {
            hl::SetActive(window, false);
            EXPECT_TRUE(hl::Settle(window));
        }
        Picture one = take_picture(small, fTree.Path(what + "-1x.png"));
        Picture two = take_picture(large, fTree.Path(what + "-2x.png"));
        ASSERT_GT(one.width, 0);
        ASSERT_EQ(two.width, 2 * one.width);
        ASSERT_EQ(two.height, 2 * one.height);

        Comparison c = compare(one, two);
        EXPECT_LT(c.meanDifference, bound);
        EXPECT_GT(c.flatPixels, one.width * one.height / 2);
        EXPECT_EQ(c.flatMismatches, 0) << "first at " << c.firstMismatch;

        std::vector<Placed> smallViews = views_of(small), largeViews = views_of(large);
        ASSERT_EQ(smallViews.size(), largeViews.size());
        for (size_t i = 0; i < smallViews.size(); i++) {
            SCOPED_TRACE(what + ": " + smallViews[i].name);
            EXPECT_EQ(largeViews[i].frame, smallViews[i].frame) << "the layout changed";
            EXPECT_EQ(undoubled_edges(one, two, smallViews[i].frame), 0);
        }
    }

    TestTree fTree;
    std::string fHome;
    std::vector<std::pair<BWindow*, BMessenger>> fWindows;
};

} // namespace

TEST_F(MainWindowAtScale, TwiceTheSizeWithEveryViewAtTwiceItsPlaceInBothLanguages)
{
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Hungarian");
        TTFMurvatek* small = Open(1, english);
        TTFMurvatek* large = Open(2, english);
        EXPECT_EQ(hl::Scale(small), 1);
        EXPECT_EQ(hl::Scale(large), 2);
        ExpectDoubled(small, large, english ? "english" : "hungarian", 1.5);
    }
}

TEST_F(MainWindowAtScale, FlagsAndLogoAreTheirPixelsDoubled)
{
    TTFMurvatek* small = Open(1, false);
    TTFMurvatek* large = Open(2, false);
    Picture one = take_picture(small, fTree.Path("1x.png"));
    Picture two = take_picture(large, fTree.Path("2x.png"));
    ASSERT_EQ(two.width, 2 * one.width);
    auto frame_of = [&](BView* view) {
        small->Lock();
        BRect frame = view->ConvertToScreen(view->Bounds());
        frame.OffsetBy(-small->Frame().left, -small->Frame().top);
        small->Unlock();
        return frame;
    };
    BRect logo = frame_of(small->Box5);
    BRect banner = frame_of(small->StringView5);
    BRect maker = frame_of(small->StringView6);
    // The logo below its two lines of text, and right of the lower one.
    const struct {
        const char* name;
        BRect area;
    } pictures[] = {
        {"Hungarian flag", frame_of(small->Box11)},
        {"US flag", frame_of(small->Box12)},
        {"logo below its title", BRect(logo.left, banner.bottom + 1, logo.right, maker.top - 1)},
        {"logo beside its maker", BRect(maker.right + 1, maker.top, logo.right, logo.bottom)},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        ASSERT_TRUE(picture.area.IsValid());
        EXPECT_EQ(undoubled_in(one, two, picture.area), 0);
    }
}

TEST_F(MainWindowAtScale, TextIsDrawnAtTheScreensSizeNotEnlarged)
{
    TTFMurvatek* small = Open(1, false);
    TTFMurvatek* large = Open(2, false);
    Picture one = take_picture(small, fTree.Path("1x.png"));
    Picture two = take_picture(large, fTree.Path("2x.png"));
    ASSERT_EQ(two.width, 2 * one.width);
    std::vector<Placed> views = views_of(small);
    for (const char* name : {"StringView5", "StringView6"}) {
        SCOPED_TRACE(name);
        auto it = std::find_if(views.begin(), views.end(),
                               [&](const Placed& p) { return p.name == name; });
        ASSERT_NE(it, views.end());
        double smallShare = solid_ink_share(one, it->frame);
        double largeShare = solid_ink_share(two, doubled(it->frame));
        EXPECT_GT(smallShare, 0);
        EXPECT_GT(largeShare, smallShare * 1.2)
            << "1x: " << smallShare << ", 2x: " << largeShare;
    }
}

TEST_F(MainWindowAtScale, FolderPanelIsTwiceTheSizeWithItsLimitsDoubled)
{
    fTree.Folder("Music/Rock");
    fTree.File("notes.txt", "n");
    TTFMurvatek* small = Open(1, false);
    BWindow* smallPanel = OpenPanel(small, Centre(small, small->Box2, 1));
    ASSERT_NE(smallPanel, nullptr);
    TTFMurvatek* large = Open(2, false);
    BWindow* largePanel = OpenPanel(large, Centre(large, large->Box2, 2));
    ASSERT_NE(largePanel, nullptr);
    EXPECT_EQ(hl::Scale(largePanel), 2);
    ExpectDoubled(smallPanel, largePanel, "panel", 1.5);

    int32 smallLimits[4], largeLimits[4];
    hl::SizeLimits(smallPanel, &smallLimits[0], &smallLimits[1], &smallLimits[2],
                   &smallLimits[3]);
    hl::SizeLimits(largePanel, &largeLimits[0], &largeLimits[1], &largeLimits[2],
                   &largeLimits[3]);
    EXPECT_GT(smallLimits[0], 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(largeLimits[i], 2 * smallLimits[i]) << i;
}

TEST_F(MainWindowAtScale, ClickAtTheScaledPlaceOfGoPressesGo)
{
    fTree.File("src/a.txt", "abc");
    TTFMurvatek* window = Open(2, false);
    hl::SetActive(window, true);
    hl::Click(window, Centre(window, window->TextControl1->TextView(), 2));
    hl::Type(window, fTree.Path("src").c_str());
    hl::Key(window, "\n");
    ASSERT_TRUE(hl::Settle(window));
    window->Lock();
    bool goEnabled = window->Button1->IsEnabled();
    window->Unlock();
    ASSERT_TRUE(goEnabled) << "the click did not reach the source field";

    struct stat info;
    ASSERT_NE(stat(fTree.Path("Murv/index.html").c_str(), &info), 0);
    hl::Click(window, Centre(window, window->Button1, 2));
    ASSERT_TRUE(hl::Settle(window));
    for (int i = 0; i < 500 && stat(fTree.Path("Murv/index.html").c_str(), &info) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stat(fTree.Path("Murv/index.html").c_str(), &info), 0) << "Go was not pressed";
}

TEST_F(MainWindowAtScale, MessageOfAFailedRunIsTwiceTheSize)
{
    // Enter on a source that is not there: the window names it in a message.
    auto message_of = [&](int scale) -> BWindow* {
        TTFMurvatek* window = Open(scale, false);
        std::vector<BWindow*> before = hl::Windows();
        hl::SetActive(window, true);
        hl::Click(window, Centre(window, window->TextControl1->TextView(), scale));
        hl::Type(window, "/nowhere/at/all");
        hl::Key(window, "\n");
        EXPECT_TRUE(hl::Settle(window));
        hl::Key(window, "\n");
        EXPECT_TRUE(hl::Settle(window));
        for (int i = 0; i < 500; i++) {
            for (BWindow* other : hl::Windows()) {
                if (std::find(before.begin(), before.end(), other) == before.end()
                    && hl::IsShown(other)) {
                    hl::SetActive(other, false);
                    EXPECT_TRUE(hl::Settle(other));
                    return other;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no message showed";
        return nullptr;
    };
    BWindow* small = message_of(1);
    ASSERT_NE(small, nullptr);
    BWindow* large = message_of(2);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(hl::Scale(large), 2);
    ExpectDoubled(small, large, "message", 4.5);
}
