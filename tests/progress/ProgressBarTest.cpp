// The progress display on the headless screen: the barber pole's pictures and frame, and the
// progress bar's rule for when to redraw, under a clock the test sets.
#include "progress/ProgressBar.h"

#include "platform/app/BMessenger.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

using namespace std::chrono_literals;

// The stripe pattern, one period of each row.
constexpr uint8 kRule[13][7] = {
    {40, 40, 8, 8, 8, 40, 40},     {38, 38, 11, 12, 11, 38, 38}, {37, 38, 15, 15, 15, 37, 38},
    {36, 36, 19, 19, 19, 36, 36},  {35, 35, 22, 23, 22, 35, 35}, {34, 34, 27, 26, 26, 33, 34},
    {32, 32, 30, 30, 30, 32, 33},  {32, 33, 30, 30, 30, 32, 33}, {34, 34, 26, 26, 26, 34, 34},
    {35, 35, 23, 23, 23, 35, 35},  {36, 36, 19, 19, 19, 36, 36}, {37, 37, 15, 15, 15, 37, 37},
    {39, 39, 11, 12, 11, 38, 39},
};

uint8 rule(int f, int r, int x)
{
    return kRule[r][((x + r - f) % 7 + 7) % 7];
}

rgb_color palette(uint8 index)
{
    return system_colors()->color_list[index];
}

std::string describe(rgb_color c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", "
        + std::to_string(c.blue) + ")";
}

class TestWindow : public BWindow {
public:
    TestWindow(BRect frame)
        : BWindow(frame, "Progress", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
    {
    }
};

class DisplayTest : public testing::Test {
protected:
    void SetUp() override { platform::set_back_end(platform::BackEnd::Headless); }
    void TearDown() override
    {
        if (!window)
            return;
        BMessenger messenger(window);
        for (int i = 0; i < 200 && messenger.IsValid(); i++) {
            messenger.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(5ms);
        }
    }

    // Shows a window holding `view`, with pulses far apart so that only the test moves the
    // pole unless it asks for pulses.
    void Open(BView* view, BRect frame)
    {
        window = new TestWindow(frame);
        window->AddChild(view);
        window->SetPulseRate(bigtime_t(1000) * 1000000);
        window->Show();
        ASSERT_TRUE(hl::WaitForWindow(window));
        ASSERT_TRUE(hl::Settle(window));
    }
    void Locked(const std::function<void()>& work)
    {
        window->Lock();
        work();
        window->Unlock();
        EXPECT_TRUE(hl::Settle(window));
    }

    TestWindow* window = nullptr;
};

// The main window's pole: 197 x 15 pixels, the picture 193 x 11 inside a two-pixel frame.
constexpr BRect kPoleFrame(10, 20, 206, 34);
constexpr int32 kPictureWidth = 193;
constexpr int32 kPictureHeight = 11;

class BarberPoleTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        pole = new BarberPoleView(kPoleFrame, "bv");
        Open(pole, BRect(50, 50, 269, 109));
    }

    // How far the screen inside the frame differs from picture `f`: the first pixel that does
    // not show the picture's palette colour, or "" when all of them do.
    std::string Mismatch(int f)
    {
        for (int32 y = 0; y < kPictureHeight; y++) {
            for (int32 x = 0; x < kPictureWidth; x++) {
                rgb_color want = palette(barberPoleBits[f][y * kBarberPoleWidth + x]);
                rgb_color got = hl::Pixel(window, int32(kPoleFrame.left) + 2 + x,
                                          int32(kPoleFrame.top) + 2 + y);
                if (got != want)
                    return "picture " + std::to_string(f + 1) + " at (" + std::to_string(x)
                        + ", " + std::to_string(y) + "): " + describe(got) + " instead of "
                        + describe(want);
            }
        }
        return "";
    }

    BarberPoleView* pole = nullptr;
};

} // namespace

TEST(BarberPolePictures, FollowTheStripeRuleBetweenTheEnds)
{
    const BarberPolePicture* pictures[] = {&kBitmapBits1, &kBitmapBits2, &kBitmapBits3,
                                           &kBitmapBits4, &kBitmapBits5, &kBitmapBits6,
                                           &kBitmapBits7};
    static_assert(sizeof(kBitmapBits1) == 2548);
    for (int f = 0; f < 7; f++) {
        ASSERT_EQ(barberPoleBits[f], pictures[f]->data()) << "picture " << f + 1;
        for (int r = 0; r < 13; r++) {
            for (int x = 0; x < 196; x++) {
                uint8 index = barberPoleBits[f][r * 196 + x];
                std::string where = "picture " + std::to_string(f + 1) + " row "
                    + std::to_string(r) + " column " + std::to_string(x);
                if (x >= 8 && x <= 187) {
                    ASSERT_EQ(index, rule(f, r, x)) << where;
                } else if ((x == 0 || x == 195) && r > 0) {
                    ASSERT_NE(index, rule(f, r, x)) << where << ": the pole's end is shaded";
                } else {
                    // The end shading darkens, but a stripe stays a stripe.
                    ASSERT_EQ(index <= 31, rule(f, r, x) <= 31) << where;
                    ASSERT_GE(index, 8) << where;
                    ASSERT_LE(index, 40) << where;
                }
            }
        }
    }
}

TEST(BarberPolePictures, StripesStandOutAndThePoleLooksRounded)
{
    auto light = [](uint8 index) {
        rgb_color c = palette(index);
        return c.red * 3 + c.green * 6 + c.blue;
    };
    // Along each row the stripe is clearly darker than the ground beside it.
    for (int r = 0; r < 13; r++) {
        for (int s = 2; s <= 4; s++) {
            for (int g : {0, 1, 5, 6})
                EXPECT_LT(light(kRule[r][s]) + 300, light(kRule[r][g])) << "row " << r;
        }
    }
    // The stripe's shades grow lighter with their index and the ground's darker, so both are
    // lightest in the pole's middle rows and darkest at its edges.
    for (int i = 8; i < 31; i++)
        EXPECT_LT(light(uint8(i)), light(uint8(i + 1))) << "stripe " << i;
    for (int i = 32; i < 40; i++)
        EXPECT_GT(light(uint8(i)), light(uint8(i + 1))) << "ground " << i;
}

TEST_F(BarberPoleTest, FrameIsSunkenTwoPixelsDeep)
{
    // Top and left edges light grey, bottom and right white; the white lines are drawn last.
    const int32 right = int32(kPoleFrame.Width()), bottom = int32(kPoleFrame.Height());
    struct Edge {
        const char* name;
        int32 x0, y0, x1, y1;
        rgb_color colour;
    };
    const Edge edges[] = {
        {"outer top", 0, 0, right - 1, 0, kLightGray},
        {"outer left", 0, 0, 0, bottom - 1, kLightGray},
        {"outer bottom", 0, bottom, right, bottom, kWhite},
        {"outer right", right, 0, right, bottom, kWhite},
        {"inner top", 1, 1, right - 2, 1, kLightGray},
        {"inner left", 1, 1, 1, bottom - 2, kLightGray},
        {"inner bottom", 1, bottom - 1, right - 1, bottom - 1, kWhite},
        {"inner right", right - 1, 1, right - 1, bottom - 1, kWhite},
    };
    for (const Edge& e : edges) {
        for (int32 y = e.y0; y <= e.y1; y++) {
            for (int32 x = e.x0; x <= e.x1; x++) {
                rgb_color got = hl::Pixel(window, int32(kPoleFrame.left) + x,
                                          int32(kPoleFrame.top) + y);
                ASSERT_EQ(got, e.colour) << e.name << " at (" << x << ", " << y << "): "
                                         << describe(got);
            }
        }
    }
    EXPECT_EQ(Mismatch(0), "") << "the first picture shows inside the frame";
}

TEST_F(BarberPoleTest, EachPulseShowsTheCurrentPictureThenMovesOn)
{
    for (int pulse = 1; pulse <= 7; pulse++) {
        Locked([&] { pole->Pulse(); });
        EXPECT_EQ(Mismatch(pulse - 1), "") << "pulse " << pulse << " shows picture " << pulse;
    }
    // After picture 7 the pole is back where it started.
    Locked([&] { pole->Invalidate(); });
    EXPECT_EQ(Mismatch(0), "") << "a redraw after seven pulses";
    Locked([&] { pole->Pulse(); });
    EXPECT_EQ(Mismatch(0), "") << "pulse 8";
    Locked([&] { pole->Invalidate(); });
    EXPECT_EQ(Mismatch(1), "") << "a redraw after pulse 8";
}

TEST_F(BarberPoleTest, WindowPulsesMoveThePole)
{
    window->SetPulseRate(20000);
    bool moved = false;
    for (int i = 0; i < 1000 && !moved; i++) {
        std::this_thread::sleep_for(2ms);
        moved = Mismatch(1) == "";
    }
    EXPECT_TRUE(moved) << "the window's pulses brought the second picture";
}

namespace {

// A pole that notes when each of its pulses came.
class TimedPole : public BarberPoleView {
public:
    using BarberPoleView::BarberPoleView;
    void Pulse() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(system_time());
        BarberPoleView::Pulse();
    }
    std::vector<bigtime_t> Times()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times;
    }
    std::mutex mutex;
    std::vector<bigtime_t> times;
};

} // namespace

// The pole comes into a window that pulses twice a second (the main window, between runs) and
// steps about 20 times a second while it is there; the window's own rate comes back after.
// A window that pulses faster already keeps its rate.
TEST_F(DisplayTest, ThePoleStepsAboutTwentyTimesASecondWhileItIsInAWindow)
{
    struct Case {
        bigtime_t windowRate;
        double lowest, highest; // steps a second
        bigtime_t rateWithPole;
    };
    const Case cases[] = {
        {500000, 14, 25, kBarberPoleStep},
        {20000, 30, 55, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window pulse rate " + std::to_string(c.windowRate));
        window = new TestWindow(BRect(50, 50, 269, 109));
        window->SetPulseRate(c.windowRate);
        window->Show();
        ASSERT_TRUE(hl::WaitForWindow(window));
        auto* pole = new TimedPole(kPoleFrame, "bv");
        window->Lock();
        window->AddChild(pole);
        EXPECT_EQ(window->PulseRate(), c.rateWithPole);
        window->Unlock();
        std::vector<bigtime_t> times;
        for (int i = 0; i < 500 && times.size() < 11; i++) {
            std::this_thread::sleep_for(10ms);
            times = pole->Times();
        }
        ASSERT_GE(times.size(), 11u);
        double perSecond = 10 * 1e6 / double(times[10] - times[0]);
        EXPECT_GE(perSecond, c.lowest);
        EXPECT_LE(perSecond, c.highest);
        window->Lock();
        window->RemoveChild(pole);
        EXPECT_EQ(window->PulseRate(), c.windowRate) << "the window's rate is back";
        window->Unlock();
        delete pole;
        TearDown();
        window = nullptr;
    }
}

namespace {

bigtime_t gNow = 0;
bigtime_t fake_clock()
{
    return gNow;
}

// Counts its screen copies: after the window first shows, only Update asks for them.
class CountingBar : public ProgressBar {
public:
    using ProgressBar::ProgressBar;
    void Draw(BRect updateRect) override
    {
        draws++;
        ProgressBar::Draw(updateRect);
    }
    std::atomic<int> draws{0};
};

constexpr BRect kBarFrame(10, 10, 1010, 30);
// Inside its one-pixel bevel the bar is 999 pixels long.
constexpr int32 kBarLength = 999;

class ProgressBarTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        saved = progress::real_time_clock;
        progress::real_time_clock = fake_clock;
        gNow = kStart;
        bar = new CountingBar(kBarFrame, "progress");
        Open(bar, BRect(0, 0, 1099, 59));
        // The status bar's own colour, as the palette of the off-screen bitmap keeps it.
        rgb_color c = BStatusBar(BRect(0, 0, 9, 9), "").BarColor();
        barColour = palette(index_for_color(c.red, c.green, c.blue));
    }
    void TearDown() override
    {
        DisplayTest::TearDown();
        progress::real_time_clock = saved;
    }

    // How many pixels of the bar the screen shows filled.
    int32 Filled()
    {
        int32 y = int32((kBarFrame.top + kBarFrame.bottom) / 2);
        int32 n = 0;
        while (n < kBarLength
               && hl::Pixel(window, int32(kBarFrame.left) + 1 + n, y) == barColour)
            n++;
        return n;
    }
    static int32 FilledFor(float value, float max)
    {
        return int32(std::floor(kBarLength * std::clamp(value / max, 0.0f, 1.0f)));
    }

    struct Step {
        bigtime_t at;                   // microseconds after the start
        std::function<void(ProgressBar*)> act;
        bool redrawn;                   // the screen got a new copy
        float shownValue, shownMax;     // what it shows afterwards
    };
    void Run(const char* scenario, const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); i++) {
            const Step& s = steps[i];
            gNow = kStart + s.at;
            int before = bar->draws;
            Locked([&] { s.act(bar); });
            std::string where = std::string(scenario) + ", step " + std::to_string(i + 1);
            EXPECT_EQ(bar->draws > before, s.redrawn) << where;
            EXPECT_EQ(Filled(), FilledFor(s.shownValue, s.shownMax)) << where;
        }
    }

    static constexpr bigtime_t kStart = bigtime_t(1700000000) * 1000000;
    static constexpr bigtime_t kSecond = 1000000;
    bigtime_t (*saved)() = nullptr;
    CountingBar* bar = nullptr;
    rgb_color barColour{};
};

auto update(float delta)
{
    return [=](ProgressBar* bar) { bar->Update(delta); };
}

} // namespace

TEST_F(ProgressBarTest, DrawsOverWhatIsBehindIt)
{
    Locked([&] { EXPECT_EQ(bar->DrawingMode(), B_OP_OVER); });
    EXPECT_EQ(bar->ViewColor(), B_TRANSPARENT_COLOR);
    EXPECT_EQ(Filled(), 0) << "an empty bar shows at first";
}

TEST_F(ProgressBarTest, NothingPendingWaitsForTheSecond)
{
    Run("nothing pending", {
        {0, update(50), true, 50, 100},
        {kSecond / 2, update(0), false, 50, 100},
        {kSecond, update(0), false, 50, 100},
        {kSecond + 1, update(0), true, 50, 100},
        // The redraw just now restarted the second: a small update waits again.
        {kSecond + kSecond / 2, update(0.1f), false, 50, 100},
    });
}

TEST_F(ProgressBarTest, SmallUpdatesAreSummedUntilTheyExceedOnePercent)
{
    Run("one percent", {
        {0, update(50), true, 50, 100},
        {100000, update(0.4f), false, 50, 100},
        {200000, update(0.2f), true, 50.6f, 100},
        {300000, update(0.3f), false, 50.6f, 100},
        {400000, update(0.1f), false, 50.6f, 100},
        {kSecond + 200001, update(0), true, 51, 100},
    });
}

TEST_F(ProgressBarTest, AboveTheMaximumOnlyTheSecondRedrawsAPositiveUpdate)
{
    Run("above the maximum", {
        {0, update(50), true, 50, 100},
        {0, [](ProgressBar* b) { b->SetMaxValue(40); }, false, 50, 100},
        {100000, update(10), false, 50, 100},
        {kSecond, update(1), false, 50, 100},
        {kSecond + 1, update(1), true, 62, 40},
        {kSecond + 2, update(5), false, 62, 40},
        // The maximum holds back only what adds: with nothing added, the one percent rule
        // lets the pending amount through.
        {kSecond + 3, update(0), true, 67, 40},
    });
}

TEST_F(ProgressBarTest, ResetStartsFromNothingAndKeepsTheLastRedrawTime)
{
    Run("reset", {
        {0, update(50), true, 50, 100},
        // Reset redraws the bitmap only; the screen keeps its copy until the next update.
        {100000, [](ProgressBar* b) { b->Reset(); }, false, 50, 100},
        {200000, update(0), false, 50, 100},
        {300000, update(1), true, 1, 100},
    });
}
