// Views deleted or taken out of their window inside their own hooks or handlers: the window
// never touches them again and goes on working (run under AddressSanitizer by `make test`).
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/ViewTracker.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// Runs a headless window through cases in which a view is deleted or removed by its own hook, by a
// neighbour's hook or by the message of its button. The test builds the window and its views,
// opens it, sends input and waits for the window to settle. It then checks under the window's lock
// that trackers, focus and lookups have let go of the view. ExpectWorking finally drives the same
// window again, so that a stale pointer kept for the mouse, the keyboard or drawing would be used
// and show up. What the window received comes back to the test through a list of codes guarded by
// its own mutex.
constexpr uint32 kOther = 'OTHR';
constexpr uint32 kDoomedButton = 'DOOM';
constexpr uint32 kClose = 'CLOS';

// When a Doomed view does away with itself (or, for EntersNeighbour, with the view the pointer
// moves on to).
enum class Deletes {
    OnMouseDown,
    OnMouseDownWhileGrabbing,
    OnEntered,
    OnDragWhileGrabbing,
    OnKeyDown,
    RemovedOnKeyDown,
    NeighbourOnExited,
};

// One class serves the different cases: a hook acts when fWhen names it and otherwise does
// nothing. After `delete this` a hook returns without reading a member, since fWhen itself is gone
// by then.
class Doomed : public BView {
public:
    Doomed(BRect frame, Deletes when)
        : BView(frame, "doomed", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE), fWhen(when)
    {
        SetViewColor(200, 0, 0);
    }

    void MouseDown(BPoint) override
    {
        if (fWhen == Deletes::OnMouseDown) {
            delete this;
        } else if (fWhen == Deletes::OnMouseDownWhileGrabbing) {
            // The grab is taken before the view goes, so the window has a grabbing view on record
            // at the moment that view is destroyed.
            SetMouseEventMask(B_POINTER_EVENTS);
            delete this;
        } else if (fWhen == Deletes::OnDragWhileGrabbing) {
            SetMouseEventMask(B_POINTER_EVENTS);
        }
    }
    void MouseMoved(BPoint, uint32 transit, const BMessage*) override
    {
        if (fWhen == Deletes::OnEntered && transit == B_ENTERED_VIEW) {
            delete this;
        } else if (fWhen == Deletes::OnDragWhileGrabbing && transit == B_OUTSIDE_VIEW) {
            // Waits for B_OUTSIDE_VIEW, not B_EXITED_VIEW. The first move out of the view is the
            // exit, so the view survives it and dies on the second, which it gets just because it
            // holds the grab.
            delete this;
        } else if (fWhen == Deletes::NeighbourOnExited && transit == B_EXITED_VIEW) {
            delete neighbour;
            // Cleared so that a later exit deletes a null pointer, which does nothing.
            neighbour = nullptr;
        }
    }
    void KeyDown(const char*, int32) override
    {
        // Counted before the view can be deleted. After RemoveSelf() the object lives on, so the
        // test can still read the count.
        keys++;
        if (fWhen == Deletes::OnKeyDown)
            delete this;
        else if (fWhen == Deletes::RemovedOnKeyDown)
            RemoveSelf();
    }

    BView* neighbour = nullptr;
    int keys = 0;

private:
    Deletes fWhen;
};

// A view that counts the keys it gets, to show where the keyboard went.
class Counting : public BView {
public:
    explicit Counting(BRect frame)
        : BView(frame, "counting", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE)
    {
    }
    void KeyDown(const char*, int32) override { keys++; }
    int keys = 0;
};

// Doomed view at (10, 10)-(59, 39), the neighbour the pointer moves on to just right of it, a
// key-counting view below, a doomed button whose message deletes it and a plain button.
class TrackingWindow : public BWindow {
public:
    TrackingWindow()
        : BWindow(BRect(100, 100, 399, 249), "Trackers", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
    {
        // BRect includes its right and bottom edges, so this view is 50 by 30 pixels. The window
        // owns its children; the pointers kept here are for the tests to reach them.
        counting = new Counting(BRect(10, 60, 59, 89));
        AddChild(counting);
        doomedButton = new BButton(BRect(100, 100, 179, 124), "doomed button", "Doom",
                                   new BMessage(kDoomedButton));
        AddChild(doomedButton);
        other = new BButton(BRect(200, 100, 279, 124), "other", "Other", new BMessage(kOther));
        AddChild(other);
    }
    // Tells the waiting test that the window is really destroyed. The flag belongs to the test and
    // has to outlive the window; it is null where no test waits for it.
    ~TrackingWindow() override
    {
        if (gone)
            *gone = true;
    }

    void MessageReceived(BMessage* message) override
    {
        {
            // The inner scope releases fLock before the branches below, because Quit() can destroy
            // the window and the mutex with it. The code is recorded first, so it is in the list
            // whatever happens next.
            std::lock_guard<std::mutex> lock(fLock);
            fCodes.push_back(message->what);
        }
        if (message->what == kDoomedButton) {
            if (closes) {
                // Nothing of the window may be touched after this call, hence the return straight
                // behind it.
                Quit();
                return;
            }
            delete doomedButton;
            // Null tells the test that the button is gone, and makes a second such message
            // harmless.
            doomedButton = nullptr;
        }
    }

    std::vector<uint32> Codes()
    {
        // Hands out a copy made under the mutex, so the test can look at the codes without taking
        // the window's lock.
        std::lock_guard<std::mutex> lock(fLock);
        return fCodes;
    }

    Counting* counting = nullptr;
    BButton* doomedButton = nullptr;
    BButton* other = nullptr;
    bool closes = false;
    std::atomic<bool>* gone = nullptr;

private:
    std::mutex fLock;
    std::vector<uint32> fCodes;
};

class ViewTrackerTest : public testing::Test {
protected:
    void SetUp() override { platform::set_back_end(platform::BackEnd::Headless); }
    void TearDown() override
    {
        // Asks again every 5 ms, for about one second at most, until the messenger finds its
        // window gone. With no window opened, or one that has closed already, the loop ends at
        // once, so calling this twice is fine.
        for (int i = 0; i < 200 && fMessenger.IsValid(); i++) {
            fMessenger.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TrackingWindow* Open(TrackingWindow* window)
    {
        // The messenger is what can still be asked about the window after it has destroyed itself;
        // the raw pointer cannot.
        fMessenger = BMessenger(window);
        window->Show();
        // EXPECT rather than ASSERT, because the ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(hl::WaitForWindow(window));
        EXPECT_TRUE(hl::Settle(window));
        return window;
    }

    // The window still takes clicks, keys and Tab, and draws where the view was.
    void ExpectWorking(TrackingWindow* window, BPoint wasAt)
    {
        // Compared with the count from before, since a test may already have caused other
        // messages.
        size_t before = window->Codes().size();
        hl::Click(window, BPoint(240, 112));
        ASSERT_TRUE(hl::Settle(window));
        ASSERT_EQ(window->Codes().size(), before + 1);
        EXPECT_EQ(window->Codes().back(), kOther);

        window->Lock();
        // Focus is set by hand so that the keys have a known target whatever the deleted view left
        // behind.
        window->counting->MakeFocus(true);
        window->Unlock();
        hl::Key(window, "a");
        hl::Key(window, "\n");
        // The letter and Enter reach the counting view, which makes two; Tab moves the focus and
        // is not counted. The exact count of 2 means this check can run once per window.
        hl::Key(window, "\t");
        // Passes over the place of the lost view and leaves it again, which would call a view
        // still remembered as hovered.
        hl::MouseMove(window, wasAt);
        hl::MouseMove(window, BPoint(5, 5));
        ASSERT_TRUE(hl::Settle(window));
        window->Lock();
        EXPECT_EQ(window->counting->keys, 2);
        EXPECT_NE(window->CurrentFocus(), window->counting) << "Tab moved on";
        EXPECT_NE(window->CurrentFocus(), nullptr);
        window->Unlock();
        rgb_color c = hl::Pixel(window, int32(wasAt.x), int32(wasAt.y));
        // A point inside the 300 by 150 window but in none of its views gives the background to
        // compare with.
        rgb_color empty = hl::Pixel(window, 295, 145);
        EXPECT_TRUE(c.red == empty.red && c.green == empty.green && c.blue == empty.blue)
            << "where the view was, the window shows its own background";
    }

    BMessenger fMessenger;
};

} // namespace

TEST(ViewTracker, LetsGoWhenTheViewIsDeletedOrLeavesItsWindow)
{
    platform::set_back_end(platform::BackEnd::Headless);
    // Deleted: every tracker of it reads null, copies too; one that ended first left the
    // view's list whole (AddressSanitizer would see the view touch it otherwise).
    auto* view = new BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0);
    platform::ViewTracker first(view);
    platform::ViewTracker copy(first);
    {
        platform::ViewTracker brief(view);
        EXPECT_EQ(brief.View(), view);
    }
    platform::ViewTracker moved;
    // Assigning to an empty tracker must register it with the view as well, or it would miss the
    // deletion below.
    moved = copy;
    EXPECT_FALSE(moved.Gone());
    delete view;
    for (const platform::ViewTracker* t : {&first, &copy, &moved}) {
        EXPECT_EQ(t->View(), nullptr);
        EXPECT_TRUE(t->Gone());
    }
    platform::ViewTracker none;
    EXPECT_FALSE(none.Gone()) << "nothing was set, nothing has gone";

    // Out of a window, with its children; taken from a parent that is in no window, it is
    // still the view it was.
    auto* window = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* parent = new BView(BRect(0, 0, 49, 49), "parent", B_FOLLOW_NONE, 0);
    auto* child = new BView(BRect(0, 0, 9, 9), "child", B_FOLLOW_NONE, 0);
    parent->AddChild(child);
    window->AddChild(parent);
    platform::ViewTracker ofChild(child);
    platform::ViewTracker ofParent(parent);
    // Taking the parent out of the window counts as gone for its child too, although both objects
    // still exist.
    window->RemoveChild(parent);
    EXPECT_EQ(ofChild.View(), nullptr);
    EXPECT_EQ(ofParent.View(), nullptr);
    // A tracker that has let go can be set again. This time the parent is in no window, so
    // RemoveChild leaves the tracker as it is.
    ofChild = child;
    parent->RemoveChild(child);
    EXPECT_EQ(ofChild.View(), child);
    // The child was taken from its parent before, so the two are deleted separately.
    delete child;
    delete parent;
    window->Lock();
    window->Quit();
}

TEST_F(ViewTrackerTest, AViewThatDeletesItselfInItsHookLeavesTheWindowWorking)
{
    struct Case {
        const char* what;
        Deletes when;
        bool focused;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*act)(BWindow* window);
    };
    const Case cases[] = {
        {"deleted in its MouseDown", Deletes::OnMouseDown, false,
         [](BWindow* w) { hl::Click(w, BPoint(30, 20)); }},
        {"grabs the pointer and is deleted in its MouseDown", Deletes::OnMouseDownWhileGrabbing,
         false,
         [](BWindow* w) {
             hl::MouseDown(w, BPoint(30, 20));
             hl::MouseMove(w, BPoint(31, 21), 1);
             hl::MouseUp(w, BPoint(31, 21));
         }},
        {"the hovered view, deleted as the pointer enters", Deletes::OnEntered, false,
         [](BWindow* w) {
             hl::MouseMove(w, BPoint(30, 20));
             // The first move deletes the view on entry; this one comes when the hovered view no
             // longer exists.
             hl::MouseMove(w, BPoint(32, 22));
         }},
        {"the grabbing view, deleted while dragged out of it", Deletes::OnDragWhileGrabbing,
         false,
         [](BWindow* w) {
             hl::MouseDown(w, BPoint(30, 20));
             hl::MouseMove(w, BPoint(150, 20), 1);
             // The move to x = 150 leaves the view, whose right edge is 59. This second one finds
             // the pointer already outside and triggers the deletion, so the button is released
             // with no grabbing view left.
             hl::MouseMove(w, BPoint(151, 20), 1);
             hl::MouseUp(w, BPoint(151, 20));
         }},
        {"the focused view, deleted by a key", Deletes::OnKeyDown, true,
         [](BWindow* w) {
             hl::Key(w, "x");
             // The first key deletes the focused view, so this one has to find nobody.
             hl::Key(w, "y");
         }},
        {"the view entered, deleted by the one the pointer leaves", Deletes::NeighbourOnExited,
         false,
         [](BWindow* w) {
             hl::MouseMove(w, BPoint(30, 20));
             // Leaves the doomed view for the neighbour, which starts at x = 60. The exit hook
             // deletes the neighbour while the window is still moving the pointer on to it.
             hl::MouseMove(w, BPoint(70, 20));
             hl::MouseMove(w, BPoint(72, 20));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new TrackingWindow;
        auto* doomed = new Doomed(BRect(10, 10, 59, 39), c.when);
        window->AddChild(doomed);
        BPoint wasAt(30, 20);
        if (c.when == Deletes::NeighbourOnExited) {
            auto* neighbour = new BView(BRect(60, 10, 89, 39), "neighbour", B_FOLLOW_NONE,
                                        B_WILL_DRAW);
            neighbour->SetViewColor(200, 0, 0);
            window->AddChild(neighbour);
            doomed->neighbour = neighbour;
            // Here it is the neighbour that disappears, so its place is the one to check for
            // background.
            wasAt = BPoint(70, 20);
        }
        Open(window);
        if (c.focused) {
            window->Lock();
            doomed->MakeFocus(true);
            window->Unlock();
        }
        platform::ViewTracker watch;
        // The views belong to the running window by now, so the tracker is attached under its
        // lock.
        window->Lock();
        watch = c.when == Deletes::NeighbourOnExited ? doomed->neighbour : doomed;
        window->Unlock();
        c.act(window);
        ASSERT_TRUE(hl::Settle(window));
        window->Lock();
        EXPECT_TRUE(watch.Gone());
        EXPECT_EQ(window->FindView(c.when == Deletes::NeighbourOnExited ? "neighbour" : "doomed"),
                  nullptr);
        EXPECT_EQ(window->CurrentFocus(), nullptr);
        window->Unlock();
        ExpectWorking(window, wasAt);
        // Closes this case's window before the next one opens; fMessenger follows a single window
        // at a time.
        TearDown();
    }
}

TEST_F(ViewTrackerTest, AFocusedViewThatRemovesItselfGetsNoMoreKeys)
{
    auto* window = new TrackingWindow;
    auto* doomed = new Doomed(BRect(10, 10, 59, 39), Deletes::RemovedOnKeyDown);
    window->AddChild(doomed);
    Open(window);
    window->Lock();
    doomed->MakeFocus(true);
    window->Unlock();
    hl::Key(window, "x");
    hl::Key(window, "y");
    ASSERT_TRUE(hl::Settle(window));
    window->Lock();
    // The first key was counted and removed the view; the second must not reach it.
    EXPECT_EQ(doomed->keys, 1);
    EXPECT_EQ(doomed->Window(), nullptr);
    EXPECT_EQ(window->CurrentFocus(), nullptr);
    window->Unlock();
    ExpectWorking(window, BPoint(30, 20));
    // A removed view no longer belongs to the window, so the test has to delete it.
    delete doomed;
}

TEST_F(ViewTrackerTest, AButtonWhoseMessageDeletesItLeavesTheWindowWorking)
{
    // The button is the default, holds the focus and lies under the pointer when its
    // message deletes it.
    auto* window = new TrackingWindow;
    Open(window);
    window->Lock();
    window->doomedButton->MakeDefault(true);
    window->doomedButton->MakeFocus(true);
    window->Unlock();
    hl::Click(window, BPoint(140, 112));
    ASSERT_TRUE(hl::Settle(window));
    window->Lock();
    EXPECT_EQ(window->doomedButton, nullptr);
    EXPECT_EQ(window->DefaultButton(), nullptr);
    EXPECT_EQ(window->CurrentFocus(), nullptr);
    window->Unlock();
    // Enter would press a default button and the move would reach a hovered one. The single code
    // expected below shows that neither happened.
    hl::Key(window, "\n");
    hl::MouseMove(window, BPoint(141, 113));
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_EQ(window->Codes(), std::vector<uint32>{kDoomedButton}) << "Enter has no button";
    ExpectWorking(window, BPoint(140, 112));
}

TEST_F(ViewTrackerTest, AButtonWhoseMessageClosesTheWindow)
{
    auto* window = new TrackingWindow;
    std::atomic<bool> gone{false};
    // Both members are set before the window is shown, so its thread sees them from the start.
    window->gone = &gone;
    window->closes = true;
    Open(window);
    hl::MouseMove(window, BPoint(140, 112));
    hl::Click(window, BPoint(140, 112));
    // Waits up to about five seconds on the flag and not on the window, which may be destroyed at
    // any moment.
    for (int i = 0; i < 1000 && !gone; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gone);
    EXPECT_FALSE(fMessenger.IsValid());
}
