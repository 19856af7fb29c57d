// The view painter: a scoped canvas that begins painting when made and ends it, handing what
// was drawn to the screen, on every way out of the scope.
#include "platform/app/BMessenger.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace hl = platform::headless;

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A view that paints at once, outside the window's drawing pass, as a control does when its
// state changes under the mouse; `bail` leaves through an early return after drawing.
class PaintingView : public BView {
public:
    explicit PaintingView(BRect frame) : BView(frame, "painting", B_FOLLOW_NONE, B_WILL_DRAW)
    {
        SetViewColor(kBlue);
    }

    bool PaintNow(rgb_color color, bool bail)
    {
        platform::ViewPainter painter(*this);
        if (!painter)
            return false;
        platform::style::FillRect(painter.Canvas(), Bounds(), color);
        if (bail)
            return true;
        platform::style::FillRect(painter.Canvas(), BRect(0, 0, 0, 0), kBlue);
        return true;
    }

    // Inside the pass, a painter shares the pass's canvas: one that ends must not close it
    // under the view's own drawing that follows.
    void Draw(BRect) override
    {
        {
            platform::ViewPainter inner(*this);
            if (inner)
                platform::style::FillRect(inner.Canvas(), BRect(0, 0, 4, 4), kRed);
        }
        platform::ViewPainter painter(*this);
        if (painter)
            platform::style::FillRect(painter.Canvas(), BRect(5, 0, 9, 4), kRed);
    }
};

class ViewPainterTest : public testing::Test {
protected:
    void SetUp() override { platform::set_back_end(platform::BackEnd::Headless); }
    void TearDown() override
    {
        for (int i = 0; i < 200 && fWindow.IsValid(); i++) {
            fWindow.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    BWindow* Open(PaintingView* view)
    {
        auto* window = new BWindow(BRect(100, 100, 159, 139), "Painter", B_TITLED_WINDOW_LOOK,
                                   B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
        window->AddChild(view);
        fWindow = BMessenger(window);
        window->Show();
        EXPECT_TRUE(hl::WaitForWindow(window));
        EXPECT_TRUE(hl::Settle(window));
        return window;
    }

    BMessenger fWindow;
};

} // namespace

TEST_F(ViewPainterTest, WhatIsPaintedOutsideTheDrawingPassReachesTheScreenOnEveryWayOut)
{
    auto* view = new PaintingView(BRect(10, 10, 29, 19));
    BWindow* window = Open(view);
    struct Case {
        bool bail;
        rgb_color color;
    };
    const Case cases[] = {{false, kRed}, {true, {0, 160, 0, 255}}, {true, kRed}};
    for (const Case& c : cases) {
        ASSERT_TRUE(window->Lock());
        EXPECT_TRUE(view->PaintNow(c.color, c.bail));
        window->Unlock();
        ASSERT_TRUE(hl::Settle(window));
        // Away from the corner the second fill touches, so both ways out show the same.
        EXPECT_TRUE(same(hl::Pixel(window, 20, 15), c.color)) << "bail " << c.bail;
        EXPECT_TRUE(same(hl::Pixel(window, 29, 19), c.color)) << "bail " << c.bail;
    }
}

TEST_F(ViewPainterTest, InsideTheDrawingPassPaintersShareItsCanvas)
{
    auto* view = new PaintingView(BRect(10, 10, 29, 19));
    BWindow* window = Open(view);
    EXPECT_TRUE(same(hl::Pixel(window, 12, 12), kRed));
    EXPECT_TRUE(same(hl::Pixel(window, 17, 12), kRed)) << "drawn after an inner painter ended";
    EXPECT_TRUE(same(hl::Pixel(window, 12, 17), kBlue));
}

TEST_F(ViewPainterTest, AViewOnNothingHasNothingToPaintOn)
{
    PaintingView view(BRect(0, 0, 9, 9));
    EXPECT_FALSE(view.PaintNow(kRed, false));
}
