// Forms on the headless screen: closing, the form hooks, the top view, SetViewVisible.
#include "form/Form.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl = platform::headless;

namespace {

using namespace std::chrono_literals;

// Polls done on the caller's thread, at most 1000 times with 5 ms between tries, so a condition
// that never holds costs about five seconds before false comes back. The call after the loop
// catches a change that happens during the last sleep. Since done runs many times, it must be
// cheap and free of side effects.
template <class F>
bool eventually(F done)
{
    for (int i = 0; i < 1000; i++) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// A form that records its hooks, the messages it gets and the thread they arrive on.
class RecordingForm : public TForm {
public:
    explicit RecordingForm(bool quitAppOnClose = false, uint32 flags = 0)
        : TForm(BRect(100, 100, 399, 249), "Form", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                flags, B_CURRENT_WORKSPACE, quitAppOnClose)
    {
    }
    // The flag goes up at the start of destruction, before the TForm part is torn down. The atomic
    // it points to must therefore outlive the form.
    ~RecordingForm() override
    {
        if (fGone)
            *fGone = true;
    }

    // The hooks note the form's state at the moment they run, not just their own name. A "show" or
    // "hide" in the list thus proves that IsHidden() had already changed when the hook was called.
    void FormShow() override { Note(IsHidden() ? "show while hidden" : "show"); }
    void FormHide() override { Note(IsHidden() ? "hide" : "hide while shown"); }
    void FormMinimize() override { Note(IsMinimized() ? "minimize" : "restore"); }
    void FormZoom() override { Note("zoom"); }
    void MessageReceived(BMessage* message) override
    {
        // Only 'TEST' is kept back for the record. Everything else must go on to TForm, or the
        // window would lose its normal handling of messages.
        if (message->what != 'TEST')
            return TForm::MessageReceived(message);
        std::lock_guard<std::mutex> lock(fLock);
        // The kernel's id of the running thread, so that a test can compare it with what Thread()
        // reports for the form.
        fThreads.push_back(thread_id(gettid()));
    }

    // Returns a copy made under the lock, so the caller can compare it at leisure while the form's
    // own thread may still be adding entries.
    std::vector<std::string> Hooks()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fHooks;
    }
    std::vector<thread_id> Threads()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fThreads;
    }

    // Null means nobody is waiting for the form to go. A test that sets it must do so before it
    // asks the form to close.
    std::atomic<bool>* fGone = nullptr;

private:
    void Note(const char* hook)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fHooks.push_back(hook);
    }

    std::mutex fLock;
    std::vector<std::string> fHooks;
    std::vector<thread_id> fThreads;
};

// An application that counts the quit requests it gets instead of quitting on them, so that
// every one is seen; 'STOP' ends its loop.
class CountingApp : public BApplication {
public:
    CountingApp() : BApplication("application/x-vnd.test-form") {}

    bool QuitRequested() override
    {
        fSeen.push_back("quit");
        // False keeps the loop running, so several requests can be counted in one run. With
        // fQuitOnRequest set, the first request ends Run().
        return fQuitOnRequest;
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'MARK')
            fSeen.push_back("mark");
        else if (message->what == 'STOP')
            Quit();
        else
            BApplication::MessageReceived(message);
    }

    // Needs no lock: the application's loop fills it inside Run(), which the tests call on their
    // own thread, and they read it only after Run() has returned.
    std::vector<std::string> fSeen;
    bool fQuitOnRequest = false;
};

class FormTest : public testing::Test {
protected:
    void SetUp() override { platform::set_back_end(platform::BackEnd::Headless); }
    // Works through messengers instead of form pointers, because a test may already have closed
    // its form; such a messenger is no longer valid and is skipped. A form still open is asked
    // again every 5 ms, for about a second at most.
    void TearDown() override
    {
        for (BMessenger& messenger : fForms) {
            for (int i = 0; i < 200 && messenger.IsValid(); i++) {
                messenger.SendMessage(B_QUIT_REQUESTED);
                std::this_thread::sleep_for(5ms);
            }
        }
    }

    template <class F>
    F* Open(F* form)
    {
        // Registered before the form is shown, so TearDown closes it even when a later check
        // fails.
        fForms.push_back(BMessenger(form));
        form->Show();
        // EXPECT and not ASSERT, since GoogleTest's fatal checks can only return from void
        // functions and this one returns the form.
        EXPECT_TRUE(hl::WaitForWindow(form));
        EXPECT_TRUE(hl::Settle(form));
        return form;
    }

    std::vector<BMessenger> fForms;
};

} // namespace

TEST_F(FormTest, ConstructorsLeaveNoTopViewAndKeepTheQuitFlag)
{
    for (bool quit : {false, true}) {
        auto* typed = new TForm(BRect(10, 10, 109, 59), "typed", B_TITLED_WINDOW, 0,
                                B_CURRENT_WORKSPACE, quit);
        auto* looked = new TForm(BRect(10, 10, 109, 59), "looked", B_MODAL_WINDOW_LOOK,
                                 B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE,
                                 quit);
        for (TForm* form : {typed, looked}) {
            EXPECT_EQ(form->fFormView, nullptr);
            EXPECT_EQ(form->fQuitAppOnClose, quit);
            EXPECT_EQ(form->CountChildren(), 0);
            EXPECT_TRUE(form->IsHidden()) << "a new form is not shown";
            // Frame edges are inclusive coordinates: 109 - 10 = 99 and 59 - 10 = 49, which is a
            // form 100 by 50 pixels large.
            EXPECT_EQ(form->Bounds(), BRect(0, 0, 99, 49));
        }
        EXPECT_EQ(typed->Type(), B_TITLED_WINDOW);
        EXPECT_EQ(looked->Look(), B_MODAL_WINDOW_LOOK);
        EXPECT_EQ(looked->Feel(), B_MODAL_APP_WINDOW_FEEL);
        EXPECT_EQ(looked->Flags(), uint32(B_NOT_RESIZABLE));
        // A BWindow is destroyed through Quit(), never with delete.
        typed->Quit();
        looked->Quit();
    }
}

TEST_F(FormTest, QuitRequestedAgreesEveryTimeAndTellsTheApplicationOnlyWhenAsked)
{
    for (bool quit : {false, true}) {
        // Each round gets a fresh application, so its record starts empty and be_app points to the
        // one under test.
        CountingApp app;
        auto* form = new RecordingForm(quit);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(form->QuitRequested()) << "call " << i;
        form->Quit();
        // Queued behind whatever the three calls have sent. Run() takes messages in order, so it
        // sees all the quit requests before 'STOP' ends it.
        be_app->PostMessage('STOP');
        app.Run();
        EXPECT_EQ(app.fSeen, quit ? std::vector<std::string>(3, "quit")
                                  : std::vector<std::string>{})
            << "quitAppOnClose " << quit;
    }
}

TEST_F(FormTest, ClosingTheFormEndsTheApplicationOnlyWhenItIsTheMainForm)
{
    for (bool quit : {false, true}) {
        CountingApp app;
        app.fQuitOnRequest = true;
        auto* form = new RecordingForm(quit);
        // Atomic because the form's destructor sets it while the user thread polls it.
        std::atomic<bool> gone{false};
        form->fGone = &gone;
        form->Show();
        // The person at the screen closes the form; afterwards the test marks the
        // application's queue and then asks it to quit itself.
        std::thread user([&] {
            EXPECT_TRUE(hl::WaitForWindow(form));
            hl::RequestClose(form);
            // Waiting for the form to be gone puts 'MARK' behind any quit request sent by the
            // closing form. That order is what tells the two cases apart.
            EXPECT_TRUE(eventually([&] { return gone.load(); }));
            be_app_messenger.SendMessage('MARK');
            be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        });
        app.Run();
        // The thread uses form and gone by reference, so it has to end before this round's
        // variables go out of scope.
        user.join();
        EXPECT_TRUE(gone) << "the window closes in both cases";
        // An ordinary form sends the application nothing, so the mark comes first and the test's
        // own request ends the loop. The main form's request ends the loop before the mark is
        // read, which leaves a single "quit".
        std::vector<std::string> expected{"mark", "quit"};
        if (quit)
            expected = {"quit"};
        EXPECT_EQ(app.fSeen, expected)
            << "quitAppOnClose " << quit;
    }
}

TEST_F(FormTest, ShowHideMinimizeAndZoomReachTheFormHooks)
{
    auto* form = Open(new RecordingForm);
    EXPECT_TRUE(hl::IsShown(form));
    form->Hide();
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_FALSE(hl::IsShown(form));
    form->Show();
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_TRUE(hl::IsShown(form));
    form->Minimize(true);
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_TRUE(hl::IsMinimized(form));
    form->Minimize(false);
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_FALSE(hl::IsMinimized(form));
    // Restoring an open window changes nothing on the screen and still reaches the hook.
    form->Minimize(false);
    // The open form runs on its own thread, so the test holds the window's lock while it calls
    // Zoom().
    form->Lock();
    form->Zoom();
    form->Unlock();
    EXPECT_EQ(form->Hooks(), (std::vector<std::string>{"show", "hide", "show", "minimize",
                                                        "restore", "restore", "zoom"}));
}

TEST_F(FormTest, TopViewCoversTheFormAndFollowsItsSize)
{
    auto* form = new RecordingForm;
    // A child that is there first shows where the top view places itself among its siblings.
    auto* earlier = new BView(BRect(0, 0, 9, 9), "earlier", B_FOLLOW_NONE, 0);
    form->AddChild(earlier);
    // There is no AddChild() for this view: the constructor is expected to attach it to the form.
    // The fFormView pointer, in contrast, is set by hand on the next line.
    auto* top = new TFormView(form, "RecordingFormView");
    form->fFormView = top;
    EXPECT_EQ(top->fForm, form);
    // The form's frame runs from 100 to 399 and from 100 to 249, so the view must reach 299 and
    // 149 to cover it.
    EXPECT_EQ(top->Frame(), BRect(0, 0, 299, 149));
    ASSERT_EQ(form->CountChildren(), 2);
    EXPECT_EQ(form->ChildAt(1), top) << "added after the children already there";
    EXPECT_EQ(top->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
    EXPECT_EQ(top->Flags(), uint32(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS));
    const rgb_color red = {255, 0, 0, 255};
    top->SetViewColor(red);
    Open(form);

    // Starting from 299 by 149, the first size grows the form and the second shrinks it, so
    // following is checked both ways.
    for (BPoint size : {BPoint(399, 219), BPoint(149, 79)}) {
        form->Lock();
        form->ResizeTo(size.x, size.y);
        form->Unlock();
        ASSERT_TRUE(hl::Settle(form));
        EXPECT_EQ(top->Frame(), BRect(0, 0, size.x, size.y));
        // Coordinates are inclusive, so the pixel at (size.x, size.y) is the last one inside the
        // form. It is red only if the view was both resized and redrawn up to that corner.
        EXPECT_EQ(hl::Pixel(form, int32(size.x), int32(size.y)), red)
            << "the far corner of a " << size.x + 1 << " x " << size.y + 1 << " form";
    }
}

TEST_F(FormTest, SetViewVisibleShowsOrHidesOnlyWhenTheStateChanges)
{
    // Counts the calls and passes them on to BView, so that IsHidden() keeps giving the real
    // state.
    struct CountingView : BView {
        CountingView() : BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0) {}
        void Show() override
        {
            shows++;
            BView::Show();
        }
        void Hide() override
        {
            hides++;
            BView::Hide();
        }
        int shows = 0;
        int hides = 0;
    };
    struct Case {
        bool startHidden;
        std::vector<bool> calls;
        int shows;
        int hides;
        bool hiddenAfter;
    };
    // In the fourth case the first false hides the view, the second finds it hidden and makes no
    // call, and true shows it: one Hide, one Show. BView counts nested Hide() calls, so a repeated
    // one would leave the view hidden after a single Show().
    const Case cases[] = {
        {false, {true}, 0, 0, false},
        {false, {false}, 0, 1, true},
        {false, {false, false}, 0, 1, true},
        {false, {false, false, true}, 1, 1, false},
        {true, {true}, 1, 0, false},
        {true, {false}, 0, 0, true},
        {true, {true, true, false}, 1, 1, true},
    };
    for (const Case& c : cases) {
        CountingView view;
        // The qualified call goes around the counting override, so a view that starts hidden still
        // has hides at 0.
        if (c.startHidden)
            view.BView::Hide();
        for (bool visible : c.calls)
            SetViewVisible(&view, visible);
        std::string name = std::string(c.startHidden ? "hidden" : "visible") + " view, "
            + std::to_string(c.calls.size()) + " calls";
        EXPECT_EQ(view.shows, c.shows) << name;
        EXPECT_EQ(view.hides, c.hides) << name;
        EXPECT_EQ(view.IsHidden(), c.hiddenAfter) << name;
    }
}

TEST_F(FormTest, PostedMessagesRunOnTheFormsThreadAndAreRefusedOnceItHasGone)
{
    auto* form = Open(new RecordingForm);
    std::atomic<bool> gone{false};
    form->fGone = &gone;
    BMessenger messenger(form);
    ASSERT_EQ(messenger.SendMessage('TEST'), B_OK);
    ASSERT_TRUE(hl::Settle(form));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(form->Threads().size(), 1u);
    EXPECT_EQ(form->Threads()[0], form->Thread());
    EXPECT_NE(form->Thread(), thread_id(gettid()));

    hl::RequestClose(form);
    ASSERT_TRUE(eventually([&] { return gone.load(); }));
    // The messenger outlives its target, and sending through it must report an error instead of
    // reaching a deleted form.
    EXPECT_EQ(messenger.SendMessage('TEST'), B_BAD_PORT_ID);
}
