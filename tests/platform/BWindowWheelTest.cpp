// The mouse wheel and sizes given by the screen, on the headless screen: a wheel message goes
// to the view under the pointer (or the nearest of its parents that takes it), and a window
// the screen resizes gets a new back buffer, lays its views out and draws them, within its size
// limits.
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// A view that notes every wheel message it takes, and passes it on unless it scrolls.
class WheelView : public BView {
public:
    // B_FRAME_EVENTS asks for the FrameResized calls that the resize tests count on. The follow
    // mode given here is only a start: Open sets another one for each view.
    WheelView(BRect frame, const char* name, bool scrolls)
        : BView(frame, name, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS), fScrolls(scrolls)
    {
    }
    void MessageReceived(BMessage* message) override
    {
        // The base class gets every other message too, not just the wheel of a view that doesn't
        // scroll; the row's wheel messages reach the list this way.
        if (message->what != B_MOUSE_WHEEL_CHANGED || !fScrolls)
            return BView::MessageReceived(message);
        float x = 0, y = 0;
        BPoint where;
        message->FindFloat("be:wheel_delta_x", &x);
        message->FindFloat("be:wheel_delta_y", &y);
        message->FindPoint("where", &where);
        std::lock_guard<std::mutex> lock(gLock);
        // The horizontal delta comes first and int() drops fractions, so a turn of -1 sideways
        // over the pane is noted as "pane -1,0".
        gSeen.push_back(std::string(Name()) + " " + std::to_string(int(x)) + ","
                        + std::to_string(int(y)));
    }
    void FrameResized(float width, float height) override
    {
        std::lock_guard<std::mutex> lock(gLock);
        gSeen.push_back(std::string(Name()) + " resized " + std::to_string(int(width)) + "x"
                        + std::to_string(int(height)));
    }

    // Views and window share one lock and one list, so the entries also show the order in which
    // their hooks ran.
    static std::mutex gLock;
    static std::vector<std::string> gSeen;

private:
    bool fScrolls;
};

std::mutex WheelView::gLock;
std::vector<std::string> WheelView::gSeen;

// Swapping under the lock empties the list in the same step, so each call returns only what was
// noted since the last one.
std::vector<std::string> take_seen()
{
    std::lock_guard<std::mutex> lock(WheelView::gLock);
    std::vector<std::string> seen;
    seen.swap(WheelView::gSeen);
    return seen;
}

class SizedWindow : public BWindow {
public:
    SizedWindow(BRect frame, uint32 flags)
        : BWindow(frame, "Sized", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, flags)
    {
    }
    void FrameResized(float width, float height) override
    {
        std::lock_guard<std::mutex> lock(WheelView::gLock);
        WheelView::gSeen.push_back("window resized " + std::to_string(int(width)) + "x"
                                   + std::to_string(int(height)));
    }
};

class WheelAndResize : public testing::Test {
protected:
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        // The list is static and outlives a test, so entries left by an earlier one are dropped
        // here.
        take_seen();
    }
    void TearDown() override
    {
        BMessenger messenger(fWindow);
        // A window that quits deletes itself, so the messenger is asked whether it still exists,
        // not fWindow. The request is repeated every 5 ms, up to 200 times, which bounds the wait
        // at about a second.
        for (int i = 0; i < 200 && messenger.IsValid(); i++) {
            messenger.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Open(uint32 flags = 0)
    {
        // BRect edges are inclusive: 50 to 249 is 200 pixels across and 50 to 149 is 100 down. The
        // list fills columns 0 to 99 and the pane 100 to 199.
        fWindow = new SizedWindow(BRect(50, 50, 249, 149), flags);
        // Left: a list that scrolls, holding a row that does not; right: a pane that scrolls.
        auto* list = new WheelView(BRect(0, 0, 99, 99), "list", true);
        list->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM);
        auto* row = new WheelView(BRect(10, 10, 89, 29), "row", false);
        // The row keeps its place and size when the list grows, so it never adds a "resized"
        // entry.
        row->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
        list->AddChild(row);
        fWindow->AddChild(list);
        fPane = new WheelView(BRect(100, 0, 199, 99), "pane", true);
        fPane->SetViewColor(0, 128, 0);
        fPane->SetResizingMode(B_FOLLOW_ALL_SIDES);
        fWindow->AddChild(fPane);
        fWindow->Show();
        ASSERT_TRUE(hl::WaitForWindow(fWindow));
        ASSERT_TRUE(hl::Settle(fWindow));
        // Whatever opening the window caused is dropped once it has settled, so a test sees only
        // the entries it brings about.
        take_seen();
    }

    SizedWindow* fWindow = nullptr;
    WheelView* fPane = nullptr;
};

TEST_F(WheelAndResize, TheWheelTurnsTheViewUnderThePointerOrTheParentThatScrolls)
{
    Open();
    struct Case {
        BPoint where;
        // The vertical delta stands first here, as hl::Wheel takes it, while the noted text puts
        // the horizontal one first.
        float dy, dx;
        const char* seen;
    };
    const Case cases[] = {
        {BPoint(50, 60), 1, 0, "list 0,1"},
        {BPoint(50, 60), -1, 0, "list 0,-1"},
        {BPoint(150, 50), 1, 0, "pane 0,1"},
        {BPoint(150, 50), 0, -1, "pane -1,0"},
        {BPoint(20, 20), 1, 0, "list 0,1"}, // over the row, which passes it to its list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        hl::Wheel(fWindow, c.where, c.dy, c.dx);
        ASSERT_TRUE(hl::Settle(fWindow));
        // Comparing the whole list also proves that no second view noted the same turn.
        EXPECT_EQ(take_seen(), std::vector<std::string>{c.seen});
    }
}

TEST_F(WheelAndResize, ASizeFromTheScreenLaysTheWindowOutAndDrawsItAnew)
{
    Open();
    hl::Resize(fWindow, 300, 160);
    ASSERT_TRUE(hl::Settle(fWindow));
    fWindow->Lock();
    // hl::Resize counts pixels, so 300 by 160 puts the right edge at 50 + 299 = 349 and the bottom
    // at 50 + 159 = 209.
    EXPECT_EQ(fWindow->Frame(), BRect(50, 50, 349, 209));
    EXPECT_EQ(fPane->Frame(), BRect(100, 0, 299, 159));
    fWindow->Unlock();
    // The list follows only the height and stays 99 wide, while the pane grows by 100 and 60. The
    // views are told before the window.
    EXPECT_EQ(take_seen(), (std::vector<std::string>{"list resized 99x159",
                                                     "pane resized 199x159",
                                                     "window resized 299x159"}));
    // The new area shows the pane, right to the last pixel.
    rgb_color corner = hl::Pixel(fWindow, 299, 159);
    EXPECT_EQ(corner.green, 128);
    EXPECT_EQ(corner.red, 0);
    // The same size again changes nothing.
    hl::Resize(fWindow, 300, 160);
    ASSERT_TRUE(hl::Settle(fWindow));
    EXPECT_TRUE(take_seen().empty());
}

TEST_F(WheelAndResize, SizeLimitsReachTheScreenAndKeepBothKindsOfResizeWithinThem)
{
    Open();
    // The order is least and greatest width, then least and greatest height. These sizes are one
    // less than the pixel count, so 149 reaches the screen as 150.
    fWindow->SetSizeLimits(149, 399, 79, B_SIZE_UNLIMITED);
    ASSERT_TRUE(hl::Settle(fWindow));
    int32 minWidth, minHeight, maxWidth, maxHeight;
    hl::SizeLimits(fWindow, &minWidth, &minHeight, &maxWidth, &maxHeight);
    EXPECT_EQ(minWidth, 150);
    EXPECT_EQ(minHeight, 80);
    EXPECT_EQ(maxWidth, 400);
    EXPECT_EQ(maxHeight, 0) << "no greatest height";

    struct Case {
        int32 width, height; // asked of the screen
        BRect frame;         // what the window then has
    };
    // 100 by 50 is raised to 150 by 80, so the edges are 50 + 149 = 199 and 50 + 79 = 129. A width
    // of 1000 is cut to 400, but the height of 500 stands, as it has no upper limit.
    const Case cases[] = {
        {100, 50, BRect(50, 50, 199, 129)},
        {1000, 500, BRect(50, 50, 449, 549)},
        {220, 90, BRect(50, 50, 269, 139)},
    };
    for (const Case& c : cases) {
        hl::Resize(fWindow, c.width, c.height);
        ASSERT_TRUE(hl::Settle(fWindow));
        fWindow->Lock();
        EXPECT_EQ(fWindow->Frame(), c.frame) << c.width << " x " << c.height;
        fWindow->Unlock();
    }
    fWindow->Lock();
    fWindow->ResizeTo(10, 10);
    // Read under the same lock with no Settle between, so the limits must take effect within the
    // call itself.
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 149, 79)) << "ResizeTo keeps the least size";
    fWindow->SetSizeLimits(199, 399, 99, 199);
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 199, 99)) << "a larger least size grows it";
    fWindow->Unlock();
}

TEST_F(WheelAndResize, AFixedWindowKeepsItsSize)
{
    Open(B_NOT_RESIZABLE);
    hl::Resize(fWindow, 300, 160);
    ASSERT_TRUE(hl::Settle(fWindow));
    fWindow->Lock();
    EXPECT_EQ(fWindow->Frame(), BRect(50, 50, 249, 149));
    fWindow->Unlock();
    // The window's own frame and the screen's are checked apart, since a refused size must leave
    // both as they were.
    EXPECT_EQ(hl::ScreenFrame(fWindow), BRect(50, 50, 249, 149));
    EXPECT_TRUE(take_seen().empty());
}

} // namespace
