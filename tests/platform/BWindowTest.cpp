// Windows on the headless screen, driven as a person would: input injected, pixels read back.
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BRadioButton.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl = platform::headless;

namespace {

// Window pixels are compared with this grey. The alpha of 255 plays no part there, since
// same_color looks at red, green and blue alone.
constexpr rgb_color kGrey = {216, 216, 216, 255};

// A window that records the messages it is sent and the thread they arrive on.
class RecordingWindow : public BWindow {
public:
    // A BRect includes its right and bottom edges, so this default frame is 300 x 150 pixels (399
    // - 100 + 1 by 249 - 100 + 1).
    explicit RecordingWindow(BRect frame = BRect(100, 100, 399, 249),
                             uint32 flags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
        : BWindow(frame, "Test window", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, flags)
    {
    }
    ~RecordingWindow() override
    {
        // The flag lives outside the window, so a test can still read it after the window has been
        // deleted. It has to outlive the window, because the destructor writes through the
        // pointer.
        if (fGone)
            *fGone = true;
    }

    void MessageReceived(BMessage* message) override
    {
        // Messages arrive on the window's thread while the test's thread reads the lists. One lock
        // covers all three pushes, so a given index means the same message in codes, threads and
        // values.
        std::lock_guard<std::mutex> lock(fLock);
        fCodes.push_back(message->what);
        // The kernel's thread id, the same kind of number that Thread() is compared with in the
        // tests.
        fThreads.push_back(thread_id(gettid()));
        int32 value = -1;
        message->FindInt32("be:value", &value);
        fValues.push_back(value);
    }

    std::vector<uint32> Codes()
    {
        // The list is copied under the lock, so the caller can walk its copy while the window goes
        // on receiving.
        std::lock_guard<std::mutex> lock(fLock);
        return fCodes;
    }
    std::vector<int32> Values()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fValues;
    }
    std::vector<thread_id> Threads()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fThreads;
    }

    // Left null, the destructor reports nothing. A test that cares points it at its own atomic
    // after opening the window.
    std::atomic<bool>* fGone = nullptr;

private:
    std::mutex fLock;
    std::vector<uint32> fCodes;
    std::vector<int32> fValues;
    std::vector<thread_id> fThreads;
};

// Holds what the tests share: the headless back end is chosen before a test makes its first
// window, Open shows a window and remembers a messenger for it, and TearDown closes whatever is
// still there. Messengers are kept and not window pointers, because a window may have deleted
// itself by then and a messenger can still be asked whether its target exists.
class WindowTest : public testing::Test {
protected:
    void SetUp() override { platform::set_back_end(platform::BackEnd::Headless); }
    void TearDown() override
    {
        // Windows a test left open are asked to close, as their user would.
        for (BMessenger& messenger : fWindows) {
            // At most 200 tries of 5 ms, about a second per window. The request is repeated
            // because a window may refuse the first one, and the loop ends as soon as the window
            // is gone, so windows a test closed itself cost nothing.
            for (int i = 0; i < 200 && messenger.IsValid(); i++) {
                messenger.SendMessage(B_QUIT_REQUESTED);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    // Takes a window that has not been shown and returns the same pointer with its own type, so a
    // test can reach the members of its local window struct.
    template <class W>
    W* Open(W* window)
    {
        // Taken before Show, while the window still belongs to this thread. Once shown it runs on
        // a thread of its own.
        fWindows.push_back(BMessenger(window));
        window->Show();
        // First the window must be on the screen, then its pending work must be done; tests read
        // pixels and messages right after this. EXPECT is used since gtest's ASSERT macros cannot
        // return from a function that has a result.
        EXPECT_TRUE(hl::WaitForWindow(window));
        EXPECT_TRUE(hl::Settle(window));
        return window;
    }

    std::vector<BMessenger> fWindows;
};

bool same_color(rgb_color a, rgb_color b, int slack = 0)
{
    // The channels are promoted to int before the subtraction, so 250 - 255 gives -5 and counts as
    // a difference of 5 instead of wrapping round.
    return std::abs(a.red - b.red) <= slack && std::abs(a.green - b.green) <= slack
        && std::abs(a.blue - b.blue) <= slack;
}

std::string describe(rgb_color c)
{
    // to_string prints a channel as a number; streaming the uint8 itself would print a character.
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", "
        + std::to_string(c.blue) + ")";
}

// Waits, with a deadline, until `done` holds.
template <class F>
bool eventually(F done, int milliseconds = 5000)
{
    // With the default of 5000 that is 1000 tries, 5 ms apart. Time spent inside `done` comes on
    // top, so the deadline is approximate.
    for (int i = 0; i < milliseconds / 5; i++) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return done();
}

} // namespace

TEST_F(WindowTest, PostedMessageArrivesOnTheWindowsThreadAndAfterQuitIsRefused)
{
    auto* window = Open(new RecordingWindow);
    std::atomic<bool> gone{false};
    window->fGone = &gone;
    thread_id loop = window->Thread();
    BMessenger messenger(window);
    ASSERT_EQ(messenger.SendMessage('TEST'), B_OK);
    ASSERT_TRUE(hl::Settle(window));
    ASSERT_EQ(window->Codes(), std::vector<uint32>{'TEST'});
    EXPECT_EQ(window->Threads()[0], loop);
    EXPECT_NE(loop, thread_id(gettid()));

    // Quit is called with the window locked, and it deletes the window. That is why no Unlock
    // follows and the pointer is not used again.
    window->Lock();
    window->Quit();
    // Checked without waiting: Quit called from another thread must return only after the
    // destructor has run.
    EXPECT_TRUE(gone);
    EXPECT_EQ(messenger.SendMessage('LATE'), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.IsValid());
}

TEST_F(WindowTest, CloseButtonAsksQuitRequestedAndTheWindowGoes)
{
    struct Refusing : RecordingWindow {
        // The first request makes asked 1, and 1 > 1 is false, so the window stays. The second
        // makes it 2 and the window may go.
        bool QuitRequested() override { return ++asked > 1; }
        std::atomic<int> asked{0};
    };
    auto* window = Open(new Refusing);
    std::atomic<bool> gone{false};
    window->fGone = &gone;
    hl::RequestClose(window);
    ASSERT_TRUE(hl::Settle(window));
    // Read only after Settle, so the request has been answered, and while the refusal still
    // guarantees that the window exists.
    EXPECT_EQ(window->asked, 1);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(hl::IsShown(window));
    hl::RequestClose(window);
    // This time the window deletes itself on its own thread at a moment the test cannot know, so
    // the test polls its own flag and leaves the window pointer alone.
    EXPECT_TRUE(eventually([&] { return gone.load(); }));
}

TEST_F(WindowTest, FixedWindowKeepsItsFrameTitleAndContentSize)
{
    auto* window = Open(new RecordingWindow(BRect(15, 35, 500, 300)));
    EXPECT_EQ(hl::ScreenTitle(window), "Test window");
    BRect frame = hl::ScreenFrame(window);
    EXPECT_EQ(frame, BRect(15, 35, 500, 300));
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 485, 265)); // 486 x 266 pixels
    window->Lock();
    // The window was made with the default flags, which include B_NOT_ZOOMABLE, so Zoom has to
    // leave the frame as it was.
    window->Zoom();
    window->Unlock();
    EXPECT_EQ(window->Frame(), BRect(15, 35, 500, 300));
}

TEST_F(WindowTest, ViewsFollowTheirParentWhenTheWindowIsResized)
{
    // Flags of 0 replace the default ones, so this window is not marked as fixed in size. The
    // views are added before Open, while the window still belongs to this thread, and so without a
    // lock.
    auto* window = new RecordingWindow(BRect(0, 0, 199, 99), 0);
    auto* all = new BView(window->Bounds(), "all", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    auto* pinned = new BView(BRect(10, 10, 29, 29), "pinned", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
    auto* right = new BView(BRect(150, 10, 189, 29), "right", B_FOLLOW_RIGHT | B_FOLLOW_TOP, 0);
    window->AddChild(all);
    all->AddChild(pinned);
    all->AddChild(right);
    Open(window);
    // One lock covers the resizes and the checks. The frames are read with no Settle in between,
    // so ResizeTo must have laid out the views by the time it returns.
    window->Lock();
    window->ResizeTo(299, 149);
    EXPECT_EQ(all->Frame(), BRect(0, 0, 299, 149));
    EXPECT_EQ(pinned->Frame(), BRect(10, 10, 29, 29));
    // The parent grew by 100 pixels, so both sides move: 150 + 100 = 250 and 189 + 100 = 289. The
    // gap of 10 to the parent's right edge stays.
    EXPECT_EQ(right->Frame(), BRect(250, 10, 289, 29));
    window->ResizeTo(99, 49);
    EXPECT_EQ(all->Frame(), BRect(0, 0, 99, 49));
    // The parent shrank by 200: 250 - 200 = 50 and 289 - 200 = 89, again 10 short of the right
    // edge at 99.
    EXPECT_EQ(right->Frame(), BRect(50, 10, 89, 29));
    window->Unlock();
}

namespace {

// Every control of the kit in one window, as a form lays them out.
struct ControlWindow : RecordingWindow {
    // Each view's frame is in its parent's coordinates, so a position in the window is a sum along
    // the parents. The check box at (5, 5) in the option box at (5, 125) starts at (10, 130) in
    // the window. The tests write these sums out, so moving a view here means changing them too.
    ControlWindow() : RecordingWindow(BRect(15, 35, 500, 300))
    {
        auto* top = new BView(Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        top->SetViewColor(kGrey);
        AddChild(top);
        box = new BBox(BRect(5, 5, 480, 120), "box");
        top->AddChild(box);
        text = new BTextControl(BRect(5, 5, 450, 25), "text", "Path", "/home", nullptr);
        // Puts the field 50 pixels right of the control's left edge, at 5 + 5 + 50 = 60 in the
        // window. The probes on either side of that line depend on it.
        text->SetDivider(50);
        box->AddChild(text);
        label = new BStringView(BRect(5, 30, 200, 45), "label", "A line of text");
        box->AddChild(label);
        plain = new BBox(BRect(455, 10, 465, 20), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                         B_WILL_DRAW, B_PLAIN_BORDER);
        box->AddChild(plain);
        options = new BBox(BRect(5, 125, 275, 260), "options");
        top->AddChild(options);
        check = new BCheckBox(BRect(5, 5, 100, 25), "check", "Icons", new BMessage('CHEK'));
        // Starts switched on, so that a click must turn it off and report 0.
        check->SetValue(1);
        options->AddChild(check);
        other = new BCheckBox(BRect(100, 5, 200, 25), "other", "Other", new BMessage('OTHR'));
        // Disabled, so the tests can show that it takes neither clicks nor focus and that its
        // square is drawn in another colour.
        other->SetEnabled(false);
        options->AddChild(other);
        radio1 = new BRadioButton(BRect(25, 25, 100, 50), "r1", "Small", new BMessage('RAD1'));
        // One radio button is on from the start; a click on the other must then switch this one
        // off.
        radio1->SetValue(1);
        options->AddChild(radio1);
        radio2 = new BRadioButton(BRect(100, 25, 200, 50), "r2", "Large", new BMessage('RAD2'));
        options->AddChild(radio2);
        status = new BStatusBar(BRect(5, 80, 260, 125), "status", "Done:", "of all");
        status->SetMaxValue(10);
        status->Update(4);
        options->AddChild(status);
        go = new BButton(BRect(325, 145, 440, 170), "go", "Go", new BMessage('GO  '));
        top->AddChild(go);
    }
    // Pointers into the window's view tree, good as long as the window lives. Once the window is
    // shown, the tests lock it before using them.
    BBox* box;
    BTextControl* text;
    BStringView* label;
    BBox* plain;
    BBox* options;
    BCheckBox* check;
    BCheckBox* other;
    BRadioButton* radio1;
    BRadioButton* radio2;
    BStatusBar* status;
    BButton* go;
};

} // namespace

TEST_F(WindowTest, EveryControlIsDrawnInItsFrame)
{
    auto* window = Open(new ControlWindow);
    // With the variable set, the window is also saved as a picture for a person to look at; the
    // checks do not depend on it.
    const char* shot = getenv("MURVATEK_SCREENSHOT");
    if (shot)
        hl::WriteScreenshot(window, shot);
    struct Probe {
        int32 x, y;
        rgb_color color;
        int slack;
        const char* what;
    };
    // Points are in window coordinates, written as parent offsets plus a place inside the view.
    // The check box's square is probed at x = 5 + 5 + 6 = 16 and y = 125 + 5 + 10 = 140.
    const Probe probes[] = {
        {2, 2, kGrey, 0, "top view colour outside the boxes"},
        {200, 135, kGrey, 0, "inside the option box"},
        {5 + 5 + 50 + 200, 5 + 5 + 10, {255, 255, 255, 255}, 0, "inside the text field"},
        {5 + 5 + 47, 5 + 5 + 10, kGrey, 0, "between the label and the field"},
        {5 + 455 + 5, 5 + 10 + 5, kGrey, 0, "inside the plain box"},
        {5 + 5 + 6, 125 + 5 + 10, {255, 255, 255, 255}, 0, "inside the check box's square"},
        {5 + 100 + 6, 125 + 5 + 10, {236, 236, 236, 255}, 0, "disabled check box square"},
        {440, 180, kGrey, 0, "below the button"},
    };
    for (const Probe& p : probes) {
        rgb_color got = hl::Pixel(window, p.x, p.y);
        EXPECT_TRUE(same_color(got, p.color, p.slack))
            << p.what << " at (" << p.x << ", " << p.y << "): " << describe(got);
    }
    // The plain border: a line all round the small box.
    EXPECT_FALSE(same_color(hl::Pixel(window, 5 + 455, 5 + 10 + 5), kGrey));
    // The small box spans 455 to 465 in its parent, which starts at 5, so its side lines lie at x
    // = 460 and x = 470. The right one is at 470 and not 469, because a frame includes its last
    // column.
    EXPECT_FALSE(same_color(hl::Pixel(window, 5 + 465, 5 + 10 + 5), kGrey));
    // Text is drawn: the label's area holds dark pixels.
    int dark = 0;
    // The label starts at x = 10 and covers y = 35 to 50 in the window. The scan takes 50 x 12 =
    // 600 pixels of it; a red below 100 is far from the grey's 216, so what it counts is text and
    // not background.
    for (int x = 10; x < 60; x++) {
        for (int y = 38; y < 50; y++)
            dark += hl::Pixel(window, x, y).red < 100;
    }
    EXPECT_GT(dark, 20) << "the string view's text";
}

TEST_F(WindowTest, ClicksInvokeControlsWithTheirNewValue)
{
    auto* window = Open(new ControlWindow);
    // Sums to (40, 140), to the right of the square: a click on the label must work like one on
    // the square.
    BPoint check(5 + 5 + 30, 125 + 5 + 10);
    BPoint disabled(5 + 100 + 30, 125 + 5 + 10);
    BPoint large(5 + 100 + 30, 125 + 25 + 12);
    BPoint go(330, 150);
    hl::Click(window, check);
    hl::Click(window, disabled);
    hl::Click(window, large);
    hl::Click(window, go);
    ASSERT_TRUE(hl::Settle(window));
    // Three codes for four clicks, in the order of the clicks; the disabled check box sends
    // nothing.
    EXPECT_EQ(window->Codes(), (std::vector<uint32>{'CHEK', 'RAD2', 'GO  '}));
    // The check box went from 1 to 0, the radio button was switched on, and a button reports 0
    // because it does not stay pressed.
    EXPECT_EQ(window->Values(), (std::vector<int32>{0, 1, 0}));
    // The controls belong to the window's thread, so their state is read with the window locked.
    window->Lock();
    EXPECT_EQ(window->check->Value(), 0);
    EXPECT_EQ(window->other->Value(), 0);
    EXPECT_EQ(window->radio1->Value(), 0) << "radio buttons of one parent exclude each other";
    EXPECT_EQ(window->radio2->Value(), 1);
    window->Unlock();
}

TEST_F(WindowTest, PressReleasedOutsideDoesNotInvoke)
{
    auto* window = Open(new ControlWindow);
    hl::MouseDown(window, BPoint(330, 150));
    // (300, 200) lies left of the button's edge at 325 and below its bottom at 170, so the release
    // happens outside the view that was pressed.
    hl::MouseMove(window, BPoint(300, 200), 1);
    hl::MouseUp(window, BPoint(300, 200));
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_TRUE(window->Codes().empty());
}

TEST_F(WindowTest, TabMovesFocusAmongEnabledNavigableViews)
{
    auto* window = Open(new ControlWindow);
    std::vector<std::string> order;
    // Five views can take the focus, so the sixth Tab shows that the round starts again.
    for (int i = 0; i < 6; i++) {
        hl::Key(window, "\t");
        ASSERT_TRUE(hl::Settle(window));
        window->Lock();
        BView* focus = window->CurrentFocus();
        std::string name = focus ? focus->Name() : "none";
        // In a text control the focus is on a child view inside it, so the parent tells that the
        // control has it.
        if (focus && focus->Parent() == window->text)
            name = "text";
        order.push_back(name);
        window->Unlock();
    }
    // The order is the one in which the views were added. The disabled check box, the label, the
    // boxes and the status bar are passed over.
    EXPECT_EQ(order, (std::vector<std::string>{"text", "check", "r1", "r2", "go", "text"}));
    // The focus is on the first view now, so going backwards has to wrap round to the last one,
    // the button.
    hl::Key(window, "\t", B_SHIFT_KEY);
    ASSERT_TRUE(hl::Settle(window));
    window->Lock();
    EXPECT_EQ(window->CurrentFocus(), window->go);
    window->Unlock();
}

TEST_F(WindowTest, EnterInvokesOnlyTheDefaultButton)
{
    auto* window = Open(new ControlWindow);
    hl::Key(window, "\n");
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_TRUE(window->Codes().empty()) << "no default button yet";
    window->Lock();
    window->go->MakeDefault(true);
    EXPECT_TRUE(window->go->IsDefault());
    EXPECT_EQ(window->DefaultButton(), window->go);
    window->Unlock();
    hl::Key(window, "\n");
    ASSERT_TRUE(hl::Settle(window));
    // The codes pile up over the whole test, so a single entry also confirms that the first Enter
    // left nothing behind.
    EXPECT_EQ(window->Codes(), std::vector<uint32>{'GO  '});
    window->Lock();
    window->go->SetEnabled(false);
    window->Unlock();
    hl::Key(window, "\n");
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_EQ(window->Codes().size(), 1u) << "a disabled default button takes no Enter";
    window->Lock();
    // Giving up the default must work on a disabled button too, and must leave the window without
    // a default, not with a stale pointer.
    window->go->MakeDefault(false);
    EXPECT_FALSE(window->go->IsDefault());
    EXPECT_EQ(window->DefaultButton(), nullptr);
    window->Unlock();
}

TEST_F(WindowTest, DefaultButtonIsDrawnWithAHeavierFrame)
{
    auto* window = Open(new ControlWindow);
    // The button's leftmost column at about half its height (145 to 170), so the pixel belongs to
    // the frame and not to a corner or the label.
    rgb_color before = hl::Pixel(window, 325, 157);
    window->Lock();
    window->go->MakeDefault(true);
    window->Unlock();
    // The test asks for no redraw itself, so MakeDefault must have caused one by the time the
    // window has settled.
    ASSERT_TRUE(hl::Settle(window));
    rgb_color after = hl::Pixel(window, 325, 157);
    EXPECT_LT(after.red, before.red) << describe(before) << " then " << describe(after);
}

TEST_F(WindowTest, FocusChangingIsTrueOnlyInTheDrawAfterAFocusChange)
{
    struct FocusView : BView {
        FocusView(BRect frame, const char* name)
            : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE)
        {
        }
        void Draw(BRect) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            // One letter for each draw: G when the view has just got the focus, L when it has just
            // lost it, a dash for a draw with any other cause.
            draws.push_back(IsFocusChanging() ? (IsFocus() ? 'G' : 'L') : '-');
        }
        std::string Draws()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return draws;
        }
        std::mutex mutex;
        std::string draws;
    };
    auto* window = new RecordingWindow;
    auto* a = new FocusView(BRect(0, 0, 49, 49), "a");
    auto* b = new FocusView(BRect(60, 0, 109, 49), "b");
    window->AddChild(a);
    window->AddChild(b);
    Open(window);
    hl::Key(window, "\t");
    ASSERT_TRUE(hl::Settle(window));
    window->Lock();
    // A plain redraw while the view still has the focus. It must log a dash: the change was over
    // after the draw before.
    a->Invalidate();
    window->Unlock();
    ASSERT_TRUE(hl::Settle(window));
    hl::Key(window, "\t");
    ASSERT_TRUE(hl::Settle(window));
    // The dash is the first paint, G the first Tab, the next dash the Invalidate and L the second
    // Tab. The exact string also rules out extra draws, and so does b's, which was not redrawn
    // when a changed.
    EXPECT_EQ(a->Draws(), "-G-L");
    EXPECT_EQ(b->Draws(), "-G");
}

TEST_F(WindowTest, InputWaitsWhileAHandlerRunsButTheWindowStaysPainted)
{
    struct Busy : RecordingWindow {
        Busy()
        {
            block = new BView(BRect(0, 0, 49, 49), "block", B_FOLLOW_NONE, B_WILL_DRAW);
            block->SetViewColor(255, 0, 0);
            AddChild(block);
        }
        void MessageReceived(BMessage* message) override
        {
            // Other messages go on to the recording base. BUSY is not recorded, so the list stays
            // empty until the click's message arrives.
            if (message->what != 'BUSY')
                return RecordingWindow::MessageReceived(message);
            block->SetViewColor(0, 0, 255);
            // Keeps the handler busy until the test lets it go, but for about 2 seconds at most
            // (400 x 5 ms), so a failing test cannot hang here.
            for (int i = 0; i < 400 && !release; i++) {
                Sync();
                Flush();
                UpdateIfNeeded();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            running = false;
        }
        BView* block;
        std::atomic<bool> release{false};
        // True from the start, so reading false later proves that the handler ran to its end.
        std::atomic<bool> running{true};
    };
    auto* window = Open(new Busy);
    auto* button = new BButton(BRect(60, 0, 119, 24), "b", "B", new BMessage('CLIK'));
    // The window is already running on its own thread, so adding a view needs the lock, unlike the
    // views added before a window is shown.
    window->Lock();
    window->AddChild(button);
    window->Unlock();
    ASSERT_TRUE(hl::Settle(window));
    BMessenger(window).SendMessage('BUSY');
    EXPECT_TRUE(eventually([&] { return same_color(hl::Pixel(window, 10, 10), {0, 0, 255, 255}); }))
        << "repainted during the handler";
    hl::Click(window, BPoint(70, 10));
    // That something does not happen can only be checked by giving it time; a click delivered too
    // early would show up within these 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(window->Codes().empty()) << "the click waits";
    window->release = true;
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_FALSE(window->running);
    // The click was held back and not lost: it arrives once the handler has returned.
    EXPECT_EQ(window->Codes(), std::vector<uint32>{'CLIK'});
}

TEST_F(WindowTest, PulsesReachViewsThatNeedThem)
{
    struct Pulsing : BView {
        explicit Pulsing(uint32 flags) : BView(BRect(0, 0, 9, 9), "p", B_FOLLOW_NONE, flags) {}
        void Pulse() override { pulses++; }
        std::atomic<int> pulses{0};
    };
    auto* window = new RecordingWindow;
    // In microseconds: a new window pulses every half second until told otherwise.
    EXPECT_EQ(window->PulseRate(), 500000);
    auto* needs = new Pulsing(B_WILL_DRAW | B_PULSE_NEEDED);
    auto* not_ = new Pulsing(B_WILL_DRAW);
    window->AddChild(needs);
    window->AddChild(not_);
    Open(window);
    // Every 10 ms instead, so three pulses come well within the deadline.
    window->SetPulseRate(10000);
    EXPECT_TRUE(eventually([&] { return needs->pulses >= 3; }));
    // Looked at after the other view has had three pulses, so a zero here comes from the missing
    // flag and not from too little time.
    EXPECT_EQ(not_->pulses, 0);
}

TEST_F(WindowTest, ViewsInABitmapDrawIntoItsPixels)
{
    // The last argument lets the bitmap take child views, which then draw into its memory instead
    // of on the screen.
    BBitmap bitmap(BRect(0, 0, 19, 9), B_CMAP8, true);
    ASSERT_TRUE(bitmap.AcceptsViews());
    auto* view = new BView(bitmap.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    view->SetHighColor(255, 0, 0);
    view->FillRect(BRect(0, 0, 9, 9));
    view->SetHighColor(0, 0, 255);
    view->StrokeLine(BPoint(10, 0), BPoint(19, 0));
    // Drawing may still be pending; Sync waits for it, so the bytes read below are final.
    view->Sync();
    bitmap.Unlock();
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    EXPECT_EQ(bits[0], index_for_color(255, 0, 0));
    // Row 9, column 9, the last pixel of the filled rectangle. The row length comes from the
    // bitmap, as rows may be longer than their 20 pixels.
    EXPECT_EQ(bits[9 + 9 * bitmap.BytesPerRow()], index_for_color(255, 0, 0));
    EXPECT_EQ(bits[10], index_for_color(0, 0, 255));
    EXPECT_EQ(bits[19], index_for_color(0, 0, 255)) << "both ends of a line are drawn";
    // Pixel (10, 1), just under the line: nothing was drawn there, so it still holds the
    // transparent value the bitmap starts with.
    EXPECT_EQ(bits[10 + bitmap.BytesPerRow()], B_TRANSPARENT_MAGIC_CMAP8);
}

TEST_F(WindowTest, LinesRectanglesAndBitmapsCoverExactlyTheirPixels)
{
    BBitmap bitmap(BRect(0, 0, 29, 29), B_RGB32, true);
    auto* view = new BView(bitmap.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    bitmap.AddChild(view);
    BBitmap picture(BRect(0, 0, 1, 1), B_CMAP8);
    // Two rows of four bytes: two pixels and two bytes of padding each. Green lies on one diagonal
    // and transparent on the other.
    uint8 pixels[8] = {index_for_color(0, 255, 0), B_TRANSPARENT_MAGIC_CMAP8, 0, 0,
                       B_TRANSPARENT_MAGIC_CMAP8, index_for_color(0, 255, 0), 0, 0};
    picture.SetBits(pixels, 8, 0, B_CMAP8);
    bitmap.Lock();
    view->SetHighColor(255, 255, 255);
    view->FillRect(view->Bounds());
    view->BeginLineArray(2);
    view->AddLine(BPoint(0, 0), BPoint(9, 0), {255, 0, 0, 255});
    view->AddLine(BPoint(0, 0), BPoint(0, 9), {0, 0, 255, 255});
    view->EndLineArray();
    view->SetHighColor(0, 0, 0, 0); // alpha is ignored when copying
    view->StrokeRect(BRect(10, 10, 14, 14));
    // In this mode the picture's transparent pixels leave what is below them, so (21, 20) stays
    // white while (20, 20) and (21, 21) turn green.
    view->SetDrawingMode(B_OP_OVER);
    view->DrawBitmap(&picture, BPoint(20, 20));
    bitmap.Unlock();
    struct Expect {
        int32 x, y;
        rgb_color color;
    };
    // Most points come in pairs, the last pixel drawn and the first one beyond: (9, 0) is red and
    // (10, 0) still white. (12, 12) shows that StrokeRect leaves the inside empty. The corner (0,
    // 0) is left out, as both lines pass through it.
    const Expect expects[] = {
        {9, 0, {255, 0, 0, 255}},    {10, 0, {255, 255, 255, 255}}, {0, 9, {0, 0, 255, 255}},
        {0, 10, {255, 255, 255, 255}}, {10, 10, {0, 0, 0, 255}},    {14, 14, {0, 0, 0, 255}},
        {12, 12, {255, 255, 255, 255}}, {15, 15, {255, 255, 255, 255}},
        {20, 20, {0, 255, 0, 255}},  {21, 20, {255, 255, 255, 255}}, {21, 21, {0, 255, 0, 255}},
    };
    for (const Expect& e : expects) {
        rgb_color got = bitmap.ColorAt(e.x, e.y);
        EXPECT_TRUE(same_color(got, e.color)) << "(" << e.x << ", " << e.y << "): " << describe(got);
    }
}

TEST_F(WindowTest, AlertReportsTheButtonPressed)
{
    // An alert belongs to the thread that makes it until Go shows it, as any window.
    std::atomic<BAlert*> shown{nullptr};
    // No button has the index -2, so a value never set cannot pass for an answer.
    std::atomic<int32> which{-2};
    // Go blocks until the alert is answered, so it runs on a second thread while this one presses
    // the key.
    std::thread go([&] {
        auto* alert = new BAlert("Murvatek", "2 pages could not be written.\nThe first: /x: denied",
                                 "Cancel", "OK");
        // Published before Go, so a pointer that is set does not yet mean an alert on the screen;
        // the test still waits for the window.
        shown = alert;
        which = alert->Go();
    });
    EXPECT_TRUE(eventually([&] { return shown.load() != nullptr; }));
    BAlert* alert = shown.load();
    if (alert && hl::WaitForWindow(alert) && hl::Settle(alert)) {
        const char* shot = getenv("MURVATEK_ALERT_SCREENSHOT");
        if (shot)
            hl::WriteScreenshot(alert, shot);
        hl::Key(alert, "\n");
    } else {
        ADD_FAILURE() << "the alert did not show";
        hl::RequestClose(alert);
    }
    // Waits until Go has returned and `which` is written. A thread that is still joinable when
    // destroyed would end the whole program.
    go.join();
    EXPECT_EQ(which, 1) << "Enter presses the last button, the default";
}

namespace {

// Makes the headless screen another size for a while.
struct ScreenSize {
    ScreenSize(int32 width, int32 height) { hl::SetScreenSize(width, height); }
    // Goes back to 1024 x 768, whatever the size was before, and does so even when an ASSERT
    // leaves the test early.
    ~ScreenSize() { hl::SetScreenSize(1024, 768); }
};

// Quits a window that may be running or not, and waits until it is gone.
void close_window(BWindow* window)
{
    // Made while the window still exists. After Quit the pointer is dead, and only the messenger
    // can tell whether the window is gone.
    BMessenger messenger(window);
    window->Lock();
    window->Quit();
    EXPECT_TRUE(eventually([&] { return !messenger.IsValid(); }));
}

// The alert that shows.
BAlert* shown_alert()
{
    BAlert* found = nullptr;
    // The list of windows is asked for anew at each try, as the alert may appear at any moment.
    // When time runs out the result is null, which the caller has to check.
    eventually([&] {
        for (BWindow* window : hl::Windows()) {
            if (auto* alert = dynamic_cast<BAlert*>(window); alert && hl::IsShown(alert))
                found = alert;
        }
        return found != nullptr;
    });
    return found;
}

void press_and_wait(BAlert* alert)
{
    // Taken before the key is sent, since the answer makes the alert delete itself on its own
    // thread.
    BMessenger messenger(alert);
    hl::Key(alert, "\n");
    EXPECT_TRUE(eventually([&] { return !messenger.IsValid(); }));
}

} // namespace

TEST_F(WindowTest, ModalWindowKeepsInputFromTheWindowsItIsForAndNothingComesBackLater)
{
    struct Case {
        const char* name;
        window_feel feel;
        bool forTheWindow; // in its subset; else another window's
        bool blocks;
    };
    const Case cases[] = {
        {"modal for the window", B_MODAL_SUBSET_WINDOW_FEEL, true, true},
        {"modal for another window", B_MODAL_SUBSET_WINDOW_FEEL, false, false},
        {"modal for the program", B_MODAL_APP_WINDOW_FEEL, false, true},
        {"floating over the window", B_FLOATING_SUBSET_WINDOW_FEEL, true, false},
        {"a normal window", B_NORMAL_WINDOW_FEEL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = Open(new ControlWindow);
        auto* bystander = Open(new RecordingWindow(BRect(600, 400, 699, 459)));
        auto* modal = new RecordingWindow(BRect(0, 0, 119, 79));
        modal->SetFeel(c.feel);
        // The subset names either the window under test or the bystander. A modal for the whole
        // program blocks the window even though its subset names the bystander; a floating one
        // blocks nothing, even over its own window.
        modal->AddToSubset(c.forTheWindow ? static_cast<BWindow*>(window) : bystander);
        Open(modal);

        hl::Click(window, BPoint(330, 150)); // Go
        // The field covers y = 10 to 30 in the window, from x = 60 on. The click gives it the
        // focus, so the typed letter would land there.
        hl::Click(window, BPoint(300, 15));  // the text field
        hl::Type(window, "x");
        // Sent only where it should be dropped; in the other cases it would really close the
        // window the checks below still need.
        if (c.blocks)
            hl::RequestClose(window);
        ASSERT_TRUE(hl::Settle(window));
        ASSERT_TRUE(BMessenger(window).IsValid()) << "the close request was not dropped";
        auto text = [&] {
            window->Lock();
            std::string shown = window->text->Text();
            window->Unlock();
            return shown;
        };
        // Both lines check both ways: blocked means no message and the text unchanged, not blocked
        // means the click and the letter both arrived.
        EXPECT_EQ(window->Codes().empty(), c.blocks);
        EXPECT_EQ(text() == "/home", c.blocks);

        modal->Lock();
        modal->Hide();
        modal->Unlock();
        ASSERT_TRUE(hl::Settle(modal));
        // Input that had merely been put off would be delivered by now, so the checks below tell
        // dropped from delayed.
        ASSERT_TRUE(hl::Settle(window));
        if (c.blocks) {
            EXPECT_TRUE(window->Codes().empty()) << "a dropped click came back";
            EXPECT_EQ(text(), "/home") << "a dropped key came back";
            // A fresh click must get through, and the list must then hold this one alone.
            hl::Click(window, BPoint(330, 150));
            ASSERT_TRUE(hl::Settle(window));
            EXPECT_EQ(window->Codes(), std::vector<uint32>{'GO  '}) << "input again once hidden";
        }
        close_window(modal);
        close_window(bystander);
        if (BMessenger(window).IsValid())
            close_window(window);
    }
}

TEST_F(WindowTest, ModalWindowOpensCentredOverItsWindowOnTheScreenAndIsItsDialog)
{
    struct Case {
        const char* name;
        BRect parent;
        BRect modal;
        BPoint expected;
    };
    // Centring gives 300 + (300 - 200) / 2 = 350 and 200 + (200 - 100) / 2 = 250 in the first
    // case. In the second it gives -100 and -70, moved to 0. In the third, 860 and 680 would run
    // off the 1024 x 768 screen, so the window moves back to 1024 - 200 = 824 and 768 - 100 = 668.
    const Case cases[] = {
        {"room around", BRect(300, 200, 599, 399), BRect(0, 0, 199, 99), BPoint(350, 250)},
        {"larger, at the top left", BRect(0, 0, 99, 59), BRect(500, 500, 799, 699),
         BPoint(0, 0)},
        {"at the bottom right", BRect(900, 700, 1019, 759), BRect(0, 0, 199, 99),
         BPoint(824, 668)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = Open(new RecordingWindow(c.parent));
        auto* modal = new RecordingWindow(c.modal);
        // Feel and subset are set before the window is shown, so it can open in its place; the
        // position in its own frame, such as (500, 500), is not kept.
        modal->SetFeel(B_MODAL_SUBSET_WINDOW_FEEL);
        modal->AddToSubset(parent);
        Open(modal);
        EXPECT_EQ(hl::ScreenFrame(modal).LeftTop(), c.expected);
        EXPECT_EQ(modal->Frame().LeftTop(), c.expected);
        EXPECT_EQ(hl::ScreenFrame(modal).Width(), c.modal.Width());
        EXPECT_EQ(hl::TransientFor(modal), parent);
        EXPECT_TRUE(hl::IsModal(modal));
        EXPECT_EQ(hl::TransientFor(parent), nullptr);
        // Out of the subset: the screen hears that it belongs to no window now.
        EXPECT_EQ(modal->RemoveFromSubset(parent), B_OK);
        // The first call took the parent out, so there is nothing left to remove.
        EXPECT_EQ(modal->RemoveFromSubset(parent), B_ERROR);
        ASSERT_TRUE(hl::Settle(modal));
        EXPECT_EQ(hl::TransientFor(modal), nullptr);
        close_window(modal);
        close_window(parent);
    }
}

TEST_F(WindowTest, AlertFromAWindowsThreadIsModalForItAndWhatWasTypedMeanwhileIsDropped)
{
    // A window whose handler asks with an alert and waits for the answer, or does not wait.
    struct Asking : ControlWindow {
        void MessageReceived(BMessage* message) override
        {
            if (message->what != 'ASKW' && message->what != 'ASKN') {
                ControlWindow::MessageReceived(message);
                return;
            }
            // Made on the window's own thread, inside its handler, and that ties the alert to this
            // window; no subset is named here.
            auto* alert = new BAlert("Question", "Go on?", "No", "Yes");
            if (message->what == 'ASKW')
                answer = alert->Go();
            else
                alert->Go(nullptr);
        }
        std::atomic<int32> answer{-2};
    };
    for (uint32 ask : {uint32('ASKW'), uint32('ASKN')}) {
        SCOPED_TRACE(ask == 'ASKW' ? "waiting" : "not waiting");
        auto* window = Open(new Asking);
        window->PostMessage(ask);
        // The handler made the alert, so the test has no pointer to it and must find it among the
        // windows on the screen.
        BAlert* alert = shown_alert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(hl::Settle(alert));
        EXPECT_EQ(hl::TransientFor(alert), window);
        EXPECT_TRUE(hl::IsModal(alert));
        BRect over = hl::ScreenFrame(window), frame = hl::ScreenFrame(alert);
        // Compares the sums of left and right, which are twice the centres, so a difference of 2
        // lets the centre be off by one pixel.
        EXPECT_LE(std::abs((frame.left + frame.right) - (over.left + over.right)), 2);
        // While the alert is up (and, waiting, while the handler still runs) the window's
        // input goes nowhere, then or later.
        hl::Click(window, BPoint(330, 150));
        hl::Click(window, BPoint(5 + 5 + 30, 125 + 5 + 10));
        // When waiting, the handler is still inside Go at this point and returns only once the
        // alert is answered below.
        ASSERT_TRUE(hl::Taken(window));
        press_and_wait(alert);
        ASSERT_TRUE(hl::Settle(window));
        std::vector<uint32> codes;
        for (uint32 code : window->Codes()) {
            if (code != 'ASKW' && code != 'ASKN')
                codes.push_back(code);
        }
        EXPECT_TRUE(codes.empty()) << "clicks made under the alert arrived";
        // Enter pressed Yes, the button with index 1. In the other case Go returned at once and
        // nothing stored an answer.
        if (ask == 'ASKW') {
            EXPECT_EQ(window->answer, 1);
        }
        close_window(window);
    }
}

TEST_F(WindowTest, WrappedTextKeepsItsLinesAndBreaksNoCharacter)
{
    const BFont& font = *be_plain_font;
    // Widths are measured with the font in use, so the cases do not depend on which font that is.
    // The half pixel added to most of them keeps rounding from pushing out text that just fits.
    auto width = [&](const std::string& text) { return font.StringWidth(text.c_str()); };
    const std::string tens = "aaaaaaaaaa";
    // Each character takes two bytes in UTF-8, so a break placed by counting bytes could split
    // one.
    const std::string fives = "\xc5\x91\xc5\x91\xc5\x91\xc5\x91\xc5\x91"; // ő five times
    struct Case {
        const char* name;
        std::string text;
        float width;
        std::vector<std::string> lines;
    };
    // Blanks at a break vanish, but a slash stays at the end of its line. In the path case four
    // more letters would fit after the slash, yet the break goes at the slash.
    const Case cases[] = {
        {"fits", "Two words", 1000, {"Two words"}},
        {"at the last blank that fits", "alpha beta gamma", width("alpha beta") + 0.5f,
         {"alpha beta", "gamma"}},
        {"blanks at a break go", "alpha    beta", width("alpha") + 0.5f, {"alpha", "beta"}},
        {"its own line ends", "one\ntwo\n\nthree", 1000, {"one", "two", "", "three"}},
        {"a word too long breaks where the line is full", tens + tens + tens + tens,
         width(tens) + 0.5f, {tens, tens, tens, tens}},
        {"never inside a character", fives + fives + fives, width(fives) + 0.5f,
         {fives, fives, fives}},
        {"a word too long after a short one", "to " + tens + tens, width(tens) + 0.5f,
         {"to", tens, tens}},
        {"a path after a slash that keeps most of the line", "/usr/share/" + tens + "/x",
         width("/usr/share/aaaa"), {"/usr/share/", tens + "/x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::wrap_text(font, c.text, c.width), c.lines) << c.name;
    }
    // A slash that would keep little of the line is no break: the line stays full.
    EXPECT_EQ(platform::wrap_text(font, "/a/" + tens + tens, width("/a/aaaaaaa") + 0.5f).front(),
              "/a/aaaaaaa");
}

TEST_F(WindowTest, AlertWrapsLongTextGrowsDownAndFitsTheScreen)
{
    std::string path = "/home/anna/";
    // Each folder's name contains the length so far, so no two are alike and a lost or doubled
    // piece would show. There is no blank in it to break at.
    while (path.size() < 300)
        path += "Zenek_es_kepek_" + std::to_string(path.size()) + "/";
    std::string sentence;
    for (int i = 0; sentence.size() < 300; i++)
        sentence += "word" + std::to_string(i) + " ";
    struct Case {
        const char* name;
        std::string text;
        int32 screenWidth;
        float widest; // pixels, the whole alert
        bool wraps;
    };
    const Case cases[] = {
        {"a path with no blanks", "Nem sikerült kiírni.\nAz első: " + path + ": nem mappa", 1024,
         420, true},
        {"a long sentence", sentence, 1024, 420, true},
        {"a short text", "Done.", 1024, 420, false},
        {"a narrow screen", path, 320, 320, true},
    };
    font_height h;
    be_plain_font->GetHeight(&h);
    // The distance from one line to the next, rounded up to whole pixels; the positions checked
    // below are multiples of it.
    const float lineHeight = std::ceil(h.ascent + h.descent + 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the alert is made, so the alert is laid out for this screen. The old size
        // returns at the end of each round.
        ScreenSize screen(c.screenWidth, 768);
        auto* alert = new BAlert("Murvatek", c.text.c_str(), "OK", nullptr, nullptr,
                                 B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        // With a null argument Go does not wait, so the alert stays up on its own thread while it
        // is measured here.
        alert->Go(nullptr);
        ASSERT_TRUE(hl::WaitForWindow(alert));
        ASSERT_TRUE(hl::Settle(alert));
        if (const char* shot = getenv("MURVATEK_WRAPPED_ALERT_SCREENSHOT");
            shot && std::string(c.name) == "a path with no blanks")
            hl::WriteScreenshot(alert, shot);

        BRect frame = hl::ScreenFrame(alert);
        // Width() is right minus left, one less than the number of pixels, hence the + 1.
        EXPECT_LE(frame.Width() + 1, c.widest);
        EXPECT_GE(frame.left, 0);
        EXPECT_LE(frame.right, c.screenWidth - 1) << "on the screen";
        std::vector<std::string> lines = platform::alert_lines(alert);
        // Without wrapping there is one line more than there are line ends in the text; a larger
        // number means that at least one was broken.
        EXPECT_EQ(lines.size() > size_t(std::count(c.text.begin(), c.text.end(), '\n') + 1),
                  c.wraps);
        // Every line inside the alert, beside the icon, and nothing of the text lost but the
        // blanks the breaks took.
        std::string joined, blankless;
        for (const std::string& line : lines) {
            // Margin 12, icon 32, gap 12, the text, and a margin of 12 on the right.
            EXPECT_LE(12 + 32 + 12 + be_plain_font->StringWidth(line.c_str()) + 12,
                      frame.Width() + 1)
                << line;
            joined += line;
        }
        for (char ch : c.text) {
            if (ch != ' ' && ch != '\n')
                blankless += ch;
        }
        // Line ends are not part of the lines and blanks may have gone at breaks, so both sides
        // are compared without them. Every other character must be there, in order.
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, blankless);
        // The alert is as tall as its lines, and the button lies below them, inside it.
        alert->Lock();
        BRect button = alert->ButtonAt(0)->Frame();
        alert->Unlock();
        EXPECT_GE(button.top, 12 + lineHeight * float(lines.size()));
        EXPECT_LE(button.right, frame.Width());
        EXPECT_LE(button.bottom, frame.Height());
        // The last line is drawn: dark pixels in its band.
        int dark = 0;
        // The text starts 12 pixels down, so the last of n lines begins at 12 + (n - 1) line
        // heights. The columns scanned start at 56, right of the icon (12 + 32 + 12).
        int32 top = int32(12 + lineHeight * float(lines.size() - 1));
        for (int32 y = top; y < top + int32(lineHeight); y++) {
            for (int32 x = 56; x < int32(frame.Width()) - 12; x++)
                dark += hl::Pixel(alert, x, y).red < 100;
        }
        EXPECT_GT(dark, 5);
        // Answered here, because the alert was not opened through Open and TearDown knows nothing
        // of it.
        press_and_wait(alert);
    }
}

TEST_F(WindowTest, ScreenshotIsThePictureOfTheWindowOnceItHasDrawn)
{
    auto* window = new RecordingWindow(BRect(100, 100, 159, 139));
    auto* red = new BView(BRect(10, 10, 29, 19), "red", B_FOLLOW_NONE, B_WILL_DRAW);
    red->SetViewColor(255, 0, 0);
    window->AddChild(red);
    // Open would wait for the first paint, and the point is to ask before it. The messenger is
    // added by hand so that TearDown still closes the window.
    fWindows.push_back(BMessenger(window));
    window->Show();
    // Asked at once: it waits for the window to come and paint.
    char path[] = "/tmp/murvatek-shot-XXXXXX";
    // Creates an empty file with a unique name and writes that name into `path`. The descriptor is
    // not needed, as the picture is written by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(window->WriteScreenshot(path), B_OK);
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path);
    // The picture is in memory now. With the file gone, the check at the end can tell whether the
    // refused call made a new one.
    unlink(path);
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(shot), 60);
    EXPECT_EQ(cairo_image_surface_get_height(shot), 40);
    auto pixel = [&](int x, int y) {
        // Rows are found by cairo's stride, which may be more than four bytes times the width.
        const uint8* row = cairo_image_surface_get_data(shot)
            + size_t(y) * size_t(cairo_image_surface_get_stride(shot));
        // Cairo keeps a pixel as one 32-bit word in the machine's byte order, so shifting the word
        // gives the right channels on any machine.
        const uint32 argb = reinterpret_cast<const uint32*>(row)[x];
        return rgb_color{uint8(argb >> 16), uint8(argb >> 8), uint8(argb), 255};
    };
    EXPECT_TRUE(same_color(pixel(15, 15), {255, 0, 0, 255})) << describe(pixel(15, 15));
    // No view covers this point, so the grey is the window's own background.
    EXPECT_TRUE(same_color(pixel(40, 30), kGrey)) << describe(pixel(40, 30));
    cairo_surface_destroy(shot);

    // A real display keeps no pictures of its windows.
    platform::set_back_end(platform::BackEnd::X11);
    EXPECT_EQ(window->WriteScreenshot(path), B_UNSUPPORTED);
    // Switched back before the test ends, so TearDown closes the window under the back end it was
    // made with.
    platform::set_back_end(platform::BackEnd::Headless);
    EXPECT_NE(access(path, F_OK), 0);
}
