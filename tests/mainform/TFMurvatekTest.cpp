// The main window on the headless screen, driven through its own controls: its layout, the
// enable states, the option toggles, the hand-over of chosen entries, the language switch, a
// generation run from the Go button, the runs it refuses and the alerts it shows, and its
// panels, which keep input from it while they are open.
#include "mainform/TFMurvatek.h"

#include "tests/TestTree.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"
#include "progress/ProgressBar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl = platform::headless;

namespace {

// The main window, with the run host it is to its generator in reach, so that a test can end
// a run as the generator would (a refused run, a report of what could not be read).
class ReportingWindow : public TTFMurvatek {
public:
    ::TRunHost* Host() { return RunHost(); }
};

// A window whose runs take their time: each entry waits a moment after the window's own
// refresh, so that input can arrive while the run works.
class SlowWindow : public ReportingWindow {
    // Replaces the inherited step without calling it, so the refresh is spelled out here before
    // the pause. At 3 ms an entry, 300 entries hold the run for at least 0.9 seconds, which is the
    // time a test has to send its input.
    void EntryDone(const TRunReport&) override
    {
        Sync();
        Flush();
        UpdateIfNeeded();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
};

// FocusPixels compares red, green and blue exactly and leaves alpha out, so a blended shade at the
// edge of a mark is not counted. If the focus marks are drawn in another colour, this value has to
// change with them, or the counts no longer show the focus.
constexpr rgb_color kFocusBlue = {0, 90, 190, 255};

// A main window over a home folder of its own.
class MainWindow : public testing::Test {
protected:
    // The environment has to be in place before Open makes a window: the default target is
    // expected at Murv under this home, and the language flag file in this config folder.
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        setenv("HOME", fTree.Root().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fTree.Folder("config").c_str(), 1);
    }
    void TearDown() override
    {
        // An alert a failed test left would keep input from the next test's window.
        for (BWindow* window : Others()) {
            if (auto* alert = dynamic_cast<BAlert*>(window))
                CloseAlert(alert);
        }
        // A test may have closed the window already, and then fWindow points at nothing that may
        // be locked. No Unlock follows Quit, because Quit takes the locked window away together
        // with its lock.
        if (fMessenger.IsValid()) {
            fWindow->Lock();
            fWindow->Quit();
        }
        unsetenv("XDG_CONFIG_HOME");
    }

    // Shows the given window, or a new ReportingWindow, and returns once it has settled. The
    // parameter is a ReportingWindow so that the cast in Host holds for whatever is passed. A
    // second call, after the first window has quit, points fWindow and fMessenger at the new one.
    TTFMurvatek* Open(ReportingWindow* window = nullptr)
    {
        fWindow = window ? window : new ReportingWindow;
        fMessenger = BMessenger(fWindow);
        fWindow->Show();
        EXPECT_TRUE(hl::WaitForWindow(fWindow));
        EXPECT_TRUE(hl::Settle(fWindow));
        return fWindow;
    }

    // The centre of a view, in window coordinates.
    BPoint Centre(BView* view)
    {
        fWindow->Lock();
        BRect frame = view->Bounds();
        // The middle is found in the view's own coordinates and then carried over the screen into
        // the window's. Box3 is 10 by 10, so its middle is (5, 5); standing at (455, 55) in Box1,
        // which stands at (5, 5), it gives (465, 65) in the form view.
        BPoint where((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        where = view->ConvertToScreen(where) - fWindow->Frame().LeftTop();
        fWindow->Unlock();
        return where;
    }
    // A point on the control's own mark or label, clear of its neighbours.
    BPoint LeftOf(BView* view, float dx = 8)
    {
        fWindow->Lock();
        BRect bounds = view->Bounds();
        // CheckBox2 has the frame (5, 105, 170, 125), so its bounds end at 20 and the point is (8,
        // 10) in the box, or (13, 115) in Box4.
        BPoint where = view->ConvertToScreen(BPoint(dx, bounds.bottom / 2))
            - fWindow->Frame().LeftTop();
        fWindow->Unlock();
        return where;
    }

    // Sends the click without waiting for its effect. Call Settle before reading what it changed;
    // several clicks may share one Settle.
    void Click(BView* view) { hl::Click(fWindow, LeftOf(view)); }
    // ASSERT_TRUE returns from this helper alone, so after a window that fails to settle the
    // calling test still goes on and is reported as failed.
    void Settle() { ASSERT_TRUE(hl::Settle(fWindow)); }

    // The cast holds because Open stores nothing but a ReportingWindow, or a class derived from
    // it, in fWindow.
    TRunHost* Host() { return static_cast<ReportingWindow*>(fWindow)->Host(); }

    // Ends a run with this report, on the test's thread with the window locked, as the
    // generator's last call would.
    void EndRun(const TRunReport& report)
    {
        // The report changes controls of the window, so the lock keeps the window's own thread out
        // meanwhile. The alert that follows is waited for separately, with WaitForAlert.
        fWindow->Lock();
        Host()->RunEnded(report);
        fWindow->Unlock();
    }

    // The shown windows other than the main window.
    std::vector<BWindow*> Others()
    {
        std::vector<BWindow*> others;
        // A closed panel counts as gone here as soon as it is hidden, which is also what
        // ClosePanel waits for.
        for (BWindow* window : hl::Windows()) {
            if (window != fWindow && hl::IsShown(window))
                others.push_back(window);
        }
        return others;
    }

    // The one other window that shows, once it does (null when none comes or more do).
    BWindow* WaitForOther()
    {
        // Exactly one window ends the wait. A panel left open beside a new alert therefore costs
        // the full 500 rounds of 10 ms, about five seconds, and then gives null.
        for (int i = 0; i < 500; i++) {
            std::vector<BWindow*> others = Others();
            if (others.size() == 1)
                return others.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }

    // Gives null when nothing came and also when the other window is a panel, so callers assert on
    // the result before they read the text. The alert is settled before it is returned.
    BAlert* WaitForAlert()
    {
        BAlert* alert = dynamic_cast<BAlert*>(WaitForOther());
        if (alert) {
            EXPECT_TRUE(hl::Settle(alert));
        }
        return alert;
    }

    // Presses the alert's button and waits until the alert is gone.
    void CloseAlert(BAlert* alert)
    {
        // The messenger is made before the key is sent. Once the key is taken the alert may be
        // deleted at any moment, so the loop asks the messenger and does not touch the pointer
        // again.
        BMessenger messenger(alert);
        hl::Key(alert, "\n");
        for (int i = 0; i < 500 && messenger.IsValid(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(messenger.IsValid()) << "the alert did not close";
    }

    // Closes a panel from its window manager's button and waits until it is hidden.
    void ClosePanel(BWindow* panel)
    {
        // Unlike an alert, a panel is watched through its own pointer, so this suits windows that
        // hide when they are closed and not ones that are deleted.
        hl::RequestClose(panel);
        for (int i = 0; i < 500 && hl::IsShown(panel); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(hl::IsShown(panel)) << "the panel did not close";
    }

    // Replaces the source field's text as its user would, and commits it with Enter.
    void RetypeSource(const std::string& path)
    {
        // Backspace is needed for an empty path: Type then sends nothing, and the selected old
        // text would stay. If Go is already the default button, the Enter that commits the text
        // also starts a run.
        hl::Click(fWindow, Centre(fWindow->TextControl1->TextView()));
        hl::Key(fWindow, "a", B_COMMAND_KEY | B_CONTROL_KEY);
        hl::Key(fWindow, "\b");
        hl::Type(fWindow, path.c_str());
        hl::Key(fWindow, "\n");
        Settle();
    }

    std::string SourceText()
    {
        fWindow->Lock();
        // Copied into a string of its own while the lock is held, since the control's text may
        // change as soon as the window goes on.
        std::string text = fWindow->TextControl1->Text();
        fWindow->Unlock();
        return text;
    }

    // Whether the focus is in `control` (a text control's own field counts).
    bool FocusIn(BView* control)
    {
        fWindow->Lock();
        bool in = false;
        // Climbs from the focused view through its parents. The focus of a text control sits in
        // its inner text view, whose parent is the control, so comparing the focused view alone
        // would miss it. With no focus the loop does not run and the answer is false.
        for (BView* v = fWindow->CurrentFocus(); v && !in; v = v->Parent())
            in = v == control;
        fWindow->Unlock();
        return in;
    }

    // The tests look at whether this file exists, not at its content: it is there after a switch
    // to English and gone after a switch to Hungarian.
    std::string FlagFile() { return fTree.Path("config/Murvatek_usa"); }

    // The view with the focus, by its name in the layout (a text control for its field).
    std::string FocusName()
    {
        fWindow->Lock();
        BView* focus = fWindow->CurrentFocus();
        // Goes up one level, and just from a text view, so that the names match those in the
        // layout. Without a focus the result is an empty string.
        if (focus && dynamic_cast<BTextView*>(focus) && focus->Parent())
            focus = focus->Parent();
        std::string name = focus ? focus->Name() : "";
        fWindow->Unlock();
        return name;
    }

    // Moves the focus without a click, because a click on a browse box, a flag or the logo would
    // also do what that box does.
    void Focus(BView* view)
    {
        fWindow->Lock();
        view->MakeFocus(true);
        fWindow->Unlock();
        Settle();
    }

    // How many pixels of the view show the focus colour.
    int FocusPixels(BView* view)
    {
        fWindow->Lock();
        BRect r = view->ConvertToScreen(view->Bounds());
        r.OffsetBy(-fWindow->Frame().left, -fWindow->Frame().top);
        fWindow->Unlock();
        int count = 0;
        // The right and bottom edges belong to a BRect, hence the <= in both loops: a view from
        // 455 to 465 is eleven pixels across.
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++) {
            for (int32 x = int32(r.left); x <= int32(r.right); x++) {
                rgb_color c = hl::Pixel(fWindow, x, y);
                count += c.red == kFocusBlue.red && c.green == kFocusBlue.green
                    && c.blue == kFocusBlue.blue;
            }
        }
        return count;
    }

    // Folders of files under `name`, for runs long enough to act on while they work.
    void ManyFolders(const std::string& name, int folders, int files)
    {
        // Numbers from 100 keep the names at three digits for up to 900 folders, so their text
        // order is their number order and d100 comes first. RunUnderWay waits for the page of
        // exactly that folder.
        for (int d = 0; d < folders; d++) {
            for (int f = 0; f < files; f++)
                fTree.File(name + "/d" + std::to_string(100 + d) + "/f" + std::to_string(f),
                           "x");
        }
    }

    // Waits until the run has written the page of its first folder.
    bool RunUnderWay(const std::string& name)
    {
        // A subfolder's page is named after the source and the subfolder run together: "src" and
        // "d100" give srcd100.html. The answer says that the run has come this far, not that it is
        // still working; a test that needs the latter must check for index.html itself.
        for (int i = 0; i < 1000; i++) {
            if (FileExists(fTree.Path("Murv/" + name + "d100.html")))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // What is enabled, in a fixed order of the controls.
    std::string EnabledState()
    {
        fWindow->Lock();
        std::string state;
        // Fourteen characters, one for each control, then D or - for whether Go is the default
        // button. The constants below the class spell out the same order, so a control added or
        // moved here has to be moved in them too.
        for (BControl* c : std::vector<BControl*>{
                 fWindow->TextControl1, fWindow->TextControl2, fWindow->TextControl3,
                 fWindow->TextControl6, fWindow->TextControl7, fWindow->TextControl8,
                 fWindow->CheckBox1, fWindow->CheckBox2, fWindow->CheckBox3, fWindow->CheckBox4,
                 fWindow->CheckBox5, fWindow->RadioButton1, fWindow->RadioButton2,
                 fWindow->Button1})
            state += c->IsEnabled() ? '1' : '0';
        state += fWindow->Button1->Default() ? 'D' : '-';
        fWindow->Unlock();
        return state;
    }

    // Types in front of what the field already holds, since nothing is selected or erased:
    // "/again" typed into a field with "/nowhere" gives "/again/nowhere". Use RetypeSource to
    // replace the text. As there, Enter also runs when Go is already the default.
    void TypeSource(const char* path)
    {
        hl::Click(fWindow, Centre(fWindow->TextControl1->TextView()));
        hl::Key(fWindow, "\x01"); // Home
        hl::Type(fWindow, path);
        hl::Key(fWindow, "\n");
        Settle();
    }

    TestTree fTree;
    TTFMurvatek* fWindow = nullptr;
    // Tells whether the window still exists. After a close or a Quit fWindow keeps its old value,
    // so this is what to ask before using it.
    BMessenger fMessenger;
};

//                              text 1 2 3 6 7 8  check 1 2 3 4 5  radio 1 2  go default
constexpr const char* kNoSource = "100000" "00000" "00" "0" "-";
// The one control still off is TextControl8, the sixth digit, which waits for CheckBox3.
constexpr const char* kSourceGiven = "111110" "11111" "11" "1" "D";
// Differs from kSourceGiven in Go alone, which is disabled and no longer the default, so a stray
// Enter does not start the same run again.
constexpr const char* kAfterRun = "111110" "11111" "11" "0" "-";

} // namespace

TEST_F(MainWindow, LayoutFollowsTheTable)
{
    Open();
    fWindow->Lock();
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 485, 265));
    EXPECT_STREQ(fWindow->Title(), "Murvatek v1.1");
    EXPECT_EQ(fWindow->fFormView->Bounds(), fWindow->Bounds());
    EXPECT_STREQ(fWindow->fFormView->Name(), "TFMurvatekView");
    struct Row {
        BView* view;
        const char* name;
        BView* parent;
        BRect frame;
    };
    BView* top = fWindow->fFormView;
    // Frames are in the parent's coordinates: TextControl1 at (5, 5) inside Box1 at (5, 5) stands
    // at (10, 10) in the form view. The parent column is therefore needed to read a row.
    const Row rows[] = {
        {fWindow->Box1, "Box1", top, BRect(5, 5, 480, 120)},
        {fWindow->TextControl1, "TextControl1", fWindow->Box1, BRect(5, 5, 450, 25)},
        {fWindow->TextControl6, "TextControl6", fWindow->Box1, BRect(205, 75, 450, 95)},
        {fWindow->Box3, "Box3", fWindow->Box1, BRect(455, 55, 465, 65)},
        {fWindow->StringView3, "StringView3", fWindow->Box1, BRect(5, 95, 200, 110)},
        {fWindow->CheckBox2, "CheckBox2", fWindow->Box4, BRect(5, 105, 170, 125)},
        {fWindow->TextControl8, "TextControl8", fWindow->Box4, BRect(80, 80, 245, 100)},
        {fWindow->Button1, "Button1", top, BRect(325, 145, 440, 170)},
        {fWindow->StringView6, "StringView6", fWindow->Box5, BRect(5, 65, 100, 75)},
        {fWindow->Box12, "Box12", top, BRect(450, 150, 470, 164)},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.view->Name(), row.name);
        EXPECT_EQ(row.view->Parent(), row.parent) << row.name;
        EXPECT_EQ(row.view->Frame(), row.frame) << row.name;
    }
    // Children stand in creation order.
    EXPECT_EQ(fWindow->Box1->ChildAt(0), fWindow->TextControl1);
    EXPECT_EQ(fWindow->Box1->ChildAt(6), fWindow->StringView4);
    EXPECT_EQ(top->ChildAt(top->CountChildren() - 1), fWindow->Box12);
    // The top view keeps size 10; a control ends with the system font's own size.
    BFont font;
    top->GetFont(&font);
    EXPECT_EQ(font.Size(), 10);
    fWindow->CheckBox1->GetFont(&font);
    EXPECT_EQ(font.Size(), be_plain_font->Size());
    fWindow->StringView5->GetFont(&font);
    EXPECT_EQ(font.Size(), 24);
    // The progress view exists outside the tree.
    EXPECT_EQ(fWindow->bv->Parent(), nullptr);
    EXPECT_STREQ(fWindow->bv->Name(), "bv");
    EXPECT_EQ(fWindow->bv->Frame(), BRect(284, 125, 480, 139));
    EXPECT_STREQ(fWindow->TextControl2->Text(), fTree.Path("Murv").c_str());
    EXPECT_STREQ(fWindow->TextControl3->Text(), "index.html");
    EXPECT_STREQ(fWindow->TextControl7->Text(), "#ffffff");
    EXPECT_STREQ(fWindow->Button1->Label(), "Mehet");
    EXPECT_EQ(fWindow->CheckBox4->Value(), 1);
    EXPECT_EQ(fWindow->RadioButton2->Value(), 0);
    fWindow->Unlock();
    // The default folders exist.
    EXPECT_TRUE(FileExists(fTree.Path("Murv/pic")));
}

TEST_F(MainWindow, ScreenShowsTheBannerFlagsAndBoxes)
{
    Open();
    // A picture is written when the variable is set, for a person to look at. The checks below do
    // not depend on it.
    if (const char* shot = getenv("MURVATEK_SCREENSHOT"))
        hl::WriteScreenshot(fWindow, shot);
    struct Probe {
        int32 x, y;
        rgb_color color;
        const char* what;
    };
    // Points are in window pixels. The last one, (290, 130), lies inside the progress view's frame
    // of 284 to 480 across and 125 to 139 down, so grey there shows that the view is not drawn
    // yet.
    const Probe probes[] = {
        {470, 250, {51, 102, 152, 255}, "logo background"},
        {370, 250, {51, 102, 152, 255}, "the small banner's ground"},
        {295, 152, {205, 42, 62, 255}, "Hungarian flag, red stripe"},
        {300, 162, {67, 111, 77, 255}, "Hungarian flag, green stripe"},
        {3, 3, {216, 216, 216, 255}, "panel grey"},
        {290, 130, {216, 216, 216, 255}, "no progress view before a run"},
    };
    for (const Probe& p : probes) {
        rgb_color got = hl::Pixel(fWindow, p.x, p.y);
        EXPECT_TRUE(got.red == p.color.red && got.green == p.color.green
                    && got.blue == p.color.blue)
            << p.what << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue);
    }
}

TEST_F(MainWindow, EnableStatesFromStartToAfterARun)
{
    fTree.File("src/a.txt", "abc");
    Open();
    EXPECT_EQ(EnabledState(), kNoSource);
    // The keyboard is in the source field, but without a source Go is disabled and not the
    // default, so this Enter has no button to press.
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_FALSE(FileExists(fTree.Path("Murv/index.html"))) << "Enter at start runs nothing";

    TypeSource(fTree.Path("src").c_str());
    EXPECT_EQ(EnabledState(), kSourceGiven);

    // Enter again: the default button runs the generation.
    hl::Key(fWindow, "\n");
    // The run works while the window handles the key, so the window settles after the run has
    // ended and the page can be checked without polling.
    Settle();
    EXPECT_TRUE(FileExists(fTree.Path("Murv/index.html")));
    EXPECT_EQ(EnabledState(), kAfterRun);
    fWindow->Lock();
    EXPECT_STREQ(fWindow->TextControl1->Text(), "");
    EXPECT_EQ(fWindow->bv->Parent(), nullptr);
    fWindow->Unlock();

    // An empty commit enables again.
    hl::Click(fWindow, Centre(fWindow->TextControl1->TextView()));
    // The field is changed and emptied again, so the commit carries an empty text. It brings back
    // the same state as a real source, Go included; refusing an empty source is left to the run.
    hl::Type(fWindow, "x");
    hl::Key(fWindow, "\b");
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_EQ(EnabledState(), kSourceGiven);
}

TEST_F(MainWindow, OptionTogglesFollowTheirVariables)
{
    Open();
    // A source comes first because the options are disabled without one, and clicks on them would
    // change nothing.
    TypeSource("/nowhere");
    struct Case {
        const char* name;
        std::function<BControl*()> box;
        std::function<std::string()> variable;
        const char* afterFirst;
        const char* afterSecond;
    };
    auto w = fWindow;
    // The two expected values also fix the starting ones: CheckBox1, CheckBox4 and CheckBox5 start
    // on and go off at the first click, while CheckBox2 and CheckBox3 start off. CheckBox4 is back
    // on before CheckBox5 has its turn, which matters because CheckBox5 is disabled while
    // CheckBox4 is off.
    const Case cases[] = {
        {"CheckBox1", [w] { return w->CheckBox1; }, [] { return std::to_string(o1); }, "0", "1"},
        {"CheckBox2", [w] { return w->CheckBox2; }, [] { return std::to_string(o2); }, "1", "0"},
        {"CheckBox3", [w] { return w->CheckBox3; }, [] { return std::to_string(o3); }, "1", "0"},
        {"CheckBox4", [w] { return w->CheckBox4; }, [] { return std::to_string(kikon); }, "0",
         "1"},
        {"CheckBox5", [w] { return w->CheckBox5; }, [] { return std::to_string(tikon); }, "0",
         "1"},
    };
    for (const Case& c : cases) {
        Click(c.box());
        Settle();
        fWindow->Lock();
        EXPECT_EQ(c.variable(), c.afterFirst) << c.name;
        EXPECT_EQ(std::to_string(c.box()->Value()), c.afterFirst) << c.name << " shows it";
        fWindow->Unlock();
        // Each of these two options governs other controls, which are looked at between its two
        // clicks, while it is off: CheckBox1 closes the colour field, CheckBox4 closes CheckBox5
        // and both radio buttons.
        if (std::string(c.name) == "CheckBox1") {
            fWindow->Lock();
            EXPECT_FALSE(fWindow->TextControl7->IsEnabled());
            fWindow->Unlock();
        }
        if (std::string(c.name) == "CheckBox4") {
            fWindow->Lock();
            EXPECT_FALSE(fWindow->CheckBox5->IsEnabled());
            EXPECT_FALSE(fWindow->RadioButton1->IsEnabled());
            EXPECT_FALSE(fWindow->RadioButton2->IsEnabled());
            fWindow->Unlock();
        }
        Click(c.box());
        Settle();
        fWindow->Lock();
        EXPECT_EQ(c.variable(), c.afterSecond) << c.name;
        EXPECT_EQ(std::to_string(c.box()->Value()), c.afterSecond) << c.name;
        fWindow->Unlock();
    }
    fWindow->Lock();
    EXPECT_TRUE(fWindow->CheckBox5->IsEnabled()) << "CheckBox4 twice enables again";
    EXPECT_TRUE(fWindow->TextControl8->IsEnabled() == false);
    fWindow->Unlock();

    // RadioButton2 starts at 0, so clicking it first makes both clicks real changes of mini.
    Click(fWindow->RadioButton2);
    Settle();
    EXPECT_FALSE(mini);
    Click(fWindow->RadioButton1);
    Settle();
    EXPECT_TRUE(mini);

    // Turning the colour off, then a source again: the field is enabled while o1 stays 0.
    Click(fWindow->CheckBox1);
    Settle();
    EXPECT_EQ(o1, 0);
    TypeSource("/again");
    fWindow->Lock();
    EXPECT_TRUE(fWindow->TextControl7->IsEnabled());
    fWindow->Unlock();
    EXPECT_EQ(o1, 0);
    // Go was the default already, so that Enter also ran: with a source that is no folder.
    BAlert* alert = WaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(std::string(alert->Text()).find("/again/nowhere: "), std::string::npos);
    CloseAlert(alert);
}

TEST_F(MainWindow, DataMessageGoesToTheFieldOfThePanelOpenedLast)
{
    std::string folder = fTree.Folder("chosen folder");
    Open();
    auto send = [&](bool withRef) {
        BMessage data('DATA');
        entry_ref ref(folder.c_str());
        if (withRef)
            data.AddRef("refs", &ref);
        fMessenger.SendMessage(&data);
        Settle();
    };
    auto texts = [&] {
        fWindow->Lock();
        std::string t = std::string(fWindow->TextControl1->Text()) + "|"
            + fWindow->TextControl2->Text() + "|" + fWindow->TextControl8->Text();
        fWindow->Unlock();
        return t;
    };
    std::string murv = fTree.Path("Murv");
    // mit is a global that outlives a window, so an earlier test may have left a field's number in
    // it.
    mit = 0;
    send(true);
    EXPECT_EQ(texts(), "|" + murv + "|") << "no panel opened yet: dropped";

    struct Case {
        int32 which;
        std::string expected;
    };
    // The texts add up from case to case: each message fills one more field and must leave the
    // other two alone. The source comes last, just before the check of the enable state that it
    // brings.
    const Case cases[] = {
        {2, "|" + folder + "|"},
        {5, "|" + folder + "|" + folder},
        {1, folder + "|" + folder + "|" + folder},
    };
    for (const Case& c : cases) {
        mit = c.which;
        send(true);
        EXPECT_EQ(texts(), c.expected) << "mit " << c.which;
    }
    EXPECT_EQ(EnabledState(), kSourceGiven) << "the source panel enables the inputs";
    fWindow->Lock();
    // A text of its own, different from the folder in the other messages, so that a message
    // without refs would show whether it cleared the field or filled it again.
    fWindow->TextControl1->SetText("kept");
    fWindow->Unlock();
    send(false);
    fWindow->Lock();
    EXPECT_STREQ(fWindow->TextControl1->Text(), "kept") << "no refs: nothing changes";
    fWindow->Unlock();
}

TEST_F(MainWindow, BrowseBoxesOpenAPanelForTheWindowAndSetWhichWasOpenedLast)
{
    Open();
    // Room on every side, so that a panel larger than the window can be centred over it.
    fWindow->MoveTo(300, 250);
    Settle();
    mit = 0;
    struct Case {
        std::function<BView*()> box;
        int32 mit;
        const char* title;
    };
    auto w = fWindow;
    for (const Case& c : {Case{[w] { return w->Box3; }, 2, "Mappa kiválasztása"},
                          Case{[w] { return w->Box10; }, 5, "Megnyitás"},
                          Case{[w] { return w->Box2; }, 1, "Mappa kiválasztása"}}) {
        SCOPED_TRACE(c.title + std::string(" ") + std::to_string(c.mit));
        hl::Click(fWindow, Centre(c.box()));
        Settle();
        EXPECT_EQ(mit, c.mit);
        BWindow* panel = WaitForOther();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(hl::Settle(panel));
        EXPECT_EQ(hl::ScreenTitle(panel), c.title);
        EXPECT_EQ(hl::TransientFor(panel), fWindow);
        EXPECT_TRUE(hl::IsModal(panel));
        BRect over = hl::ScreenFrame(fWindow), frame = hl::ScreenFrame(panel);
        // The sum of two edges is twice the middle, so a difference of 2 lets the middles lie one
        // pixel apart. The window moved to 300 spans 300 to 785, sum 1085; a panel from 251 to 836
        // sums to 1087 and still passes.
        EXPECT_LE(std::fabs((frame.left + frame.right) - (over.left + over.right)), 2)
            << "centred across";
        EXPECT_LE(std::fabs((frame.top + frame.bottom) - (over.top + over.bottom)), 2)
            << "centred down";
        // The panel has to go before the next round: it is modal and would keep the next click
        // from the window, and WaitForOther accepts just one other window.
        ClosePanel(panel);
    }
}

TEST_F(MainWindow, WhileAPanelIsOpenTheWindowTakesNoInputAndOpensNoSecondPanel)
{
    fTree.File("src/a.txt", "abc");
    Open();
    TypeSource(fTree.Path("src").c_str());
    ASSERT_EQ(EnabledState(), kSourceGiven);
    hl::Click(fWindow, Centre(fWindow->Box2));
    Settle();
    BWindow* panel = WaitForOther();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(mit, 1);

    // Go, a typed key, Enter and the target's browse box: none reaches the window.
    hl::Click(fWindow, Centre(fWindow->Button1));
    hl::Click(fWindow, Centre(fWindow->TextControl1->TextView()));
    hl::Type(fWindow, "x");
    hl::Key(fWindow, "\n");
    hl::Click(fWindow, Centre(fWindow->Box3));
    Settle();
    EXPECT_FALSE(FileExists(fTree.Path("Murv/index.html"))) << "Go ran";
    EXPECT_EQ(SourceText(), fTree.Path("src"));
    // Had the click on Box3 got through, mit would now be 2, and the folder chosen in the open
    // panel would go to the target field.
    EXPECT_EQ(mit, 1) << "a second panel took over the pick";
    EXPECT_EQ(Others().size(), 1u);
    // The box's own handler, whatever calls it, brings the panel forward rather than a second.
    fWindow->Lock();
    // A direct call does not pass through the window's input, so the modal panel cannot stop it.
    // What is tested here is the handler's own check for an open panel.
    fWindow->Box3MouseDown(BPoint(0, 0));
    fWindow->Unlock();
    Settle();
    EXPECT_EQ(mit, 1);
    EXPECT_EQ(Others().size(), 1u);

    // Once the panel is gone the window takes input again, and what was dropped stays
    // dropped.
    ClosePanel(panel);
    Settle();
    EXPECT_FALSE(FileExists(fTree.Path("Murv/index.html"))) << "a dropped click came back";
    EXPECT_EQ(SourceText(), fTree.Path("src"));
    // The same click as before now runs, which shows that Go was ready all the time and that the
    // open panel alone had held the first click back.
    hl::Click(fWindow, Centre(fWindow->Button1));
    Settle();
    EXPECT_TRUE(FileExists(fTree.Path("Murv/index.html")));
}

TEST_F(MainWindow, LanguageSwitchesAndIsRememberedInTheFlagFile)
{
    Open();
    auto labels = [&] {
        fWindow->Lock();
        std::string l = std::string(fWindow->TextControl1->Label()) + "|"
            + fWindow->CheckBox5->Label() + "|" + fWindow->CheckBox2->Label() + "|"
            + fWindow->Button1->Label();
        fWindow->Unlock();
        return l;
    };
    // The labels a window is made with are not quite those the Hungarian flag sets: "ikonok"
    // becomes "ikon", "beállítása" becomes "használata" and "Mehet" gains its "!". Going to
    // English and back therefore does not restore the first set, and two Hungarian strings are
    // needed.
    const std::string creation = "Útvonal|Navigátor ikonok|Abszolút útvonal beállítása|Mehet";
    const std::string hungarian = "Útvonal|Navigátor ikon|Abszolút útvonal használata|Mehet!";
    const std::string english = "Source dir|Tracker icon|Use absolute path|Go!";
    EXPECT_EQ(labels(), creation);
    EXPECT_FALSE(FileExists(FlagFile()));

    hl::Click(fWindow, Centre(fWindow->Box12));
    Settle();
    EXPECT_EQ(labels(), english);
    EXPECT_TRUE(FileExists(FlagFile()));
    EXPECT_EQ(EnabledState(), kNoSource) << "labels only";

    hl::Click(fWindow, Centre(fWindow->Box11));
    Settle();
    EXPECT_EQ(labels(), hungarian);
    EXPECT_FALSE(FileExists(FlagFile()));

    // Back to English before the restart, because the previous step removed the flag file and the
    // next window would otherwise open in Hungarian.
    hl::Click(fWindow, Centre(fWindow->Box12));
    Settle();
    // The next start opens in English.
    fWindow->Lock();
    // Quit ends the window together with the lock. Open then replaces both fWindow and fMessenger,
    // so TearDown deals with the second window alone.
    fWindow->Quit();
    Open();
    EXPECT_EQ(labels(), english);
}

// Checks the options by what reaches the page: the title, no icons, full paths in the links. In
// the final state string CheckBox5 and the two radio buttons are 0 because CheckBox4 was switched
// off, so the end of a run must not simply enable the whole row again.
TEST_F(MainWindow, GoWritesTheSiteWithTheOptionsTheWindowShows)
{
    fTree.File("src/sub/a.txt", "abc");
    fTree.File("src/b.txt", "defg");
    Open();
    TypeSource(fTree.Path("src").c_str());
    fWindow->Lock();
    // Set without Enter, yet the page must carry it: the title needs no commit of its own.
    fWindow->TextControl6->SetText("My files");
    fWindow->Unlock();
    Click(fWindow->CheckBox4); // no icons
    Click(fWindow->CheckBox2); // absolute links
    Settle();
    hl::Click(fWindow, Centre(fWindow->Button1));
    Settle();
    std::string root = ReadFile(fTree.Path("Murv/index.html"));
    EXPECT_NE(root.find("<title>My files</title>"), std::string::npos) << root;
    EXPECT_EQ(root.find("<img"), std::string::npos) << "icons off";
    EXPECT_NE(root.find("href=\"" + fTree.Path("src/b.txt") + "\""), std::string::npos)
        << "absolute links: " << root;
    EXPECT_TRUE(FileExists(fTree.Path("Murv/srcsub.html")));
    // After the run: the icon options stay off as the user left them.
    EXPECT_EQ(EnabledState(), "111110" "1111" "0" "00" "0" "-");
}

TEST_F(MainWindow, ARunThatCannotWriteShowsAnAlert)
{
    fTree.File("src/a.txt", "abc");
    // A target whose parent is a file: nothing can be written there.
    fTree.File("blocker", "x");
    Open();
    TypeSource(fTree.Path("src").c_str());
    fWindow->Lock();
    fWindow->TextControl2->SetText(fTree.Path("blocker/site").c_str());
    fWindow->Unlock();
    hl::Click(fWindow, Centre(fWindow->Button1));
    Settle();
    BAlert* alert = nullptr;
    // Looks through the windows itself and also finds an alert that is not shown yet, for about
    // two seconds at most. That is why WaitForWindow comes later, before the alert is checked as a
    // shown window and closed.
    for (int i = 0; i < 200 && !alert; i++) {
        for (BWindow* window : hl::Windows()) {
            if (window != fWindow && !alert)
                alert = dynamic_cast<BAlert*>(window);
        }
        if (!alert)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(alert, nullptr);
    // The target and the reason, in the window's language.
    EXPECT_NE(std::string(alert->Text()).find(fTree.Path("blocker/site")), std::string::npos)
        << alert->Text();
    // The reason is the one for a path that runs through a file: "blocker" stands where a folder
    // is needed.
    EXPECT_NE(std::string(alert->Text()).find(": nem mappa"), std::string::npos)
        << alert->Text();
    ASSERT_TRUE(hl::WaitForWindow(alert));
    EXPECT_EQ(hl::TransientFor(alert), fWindow);
    CloseAlert(alert);
}

TEST_F(MainWindow, SourceFromThePanelThenRetypedRunsOnceAndEndsDisabled)
{
    fTree.File("music/a.txt", "abc");
    Open();
    // Stands in for a click on the source's browse box: with mit at 1 the message below is taken
    // as that panel's choice.
    mit = 1;
    BMessage data('DATA');
    entry_ref ref(fTree.Root().c_str());
    data.AddRef("refs", &ref);
    fMessenger.SendMessage(&data);
    Settle();
    EXPECT_EQ(EnabledState(), kSourceGiven);
    hl::Click(fWindow, Centre(fWindow->TextControl1->TextView()));
    hl::Key(fWindow, "a", B_COMMAND_KEY | B_CONTROL_KEY);
    hl::Type(fWindow, fTree.Path("music").c_str());
    // One Enter does two things here, because the panel's choice had already made Go the default:
    // it commits the new source and runs it. The commit has to be handled first; after the run it
    // would enable Go again and the state would be kSourceGiven instead of kAfterRun.
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_TRUE(FileExists(fTree.Path("Murv/index.html"))) << "Enter presses the default Go";
    EXPECT_EQ(EnabledState(), kAfterRun);
    // Enter in the emptied field commits an empty source, which enables the inputs again...
    const std::string site = ReadFile(fTree.Path("Murv/index.html"));
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_EQ(EnabledState(), kSourceGiven);
    // ...but a run with it writes nothing: an empty source is no folder, not the whole disk,
    // and not an empty site either.
    hl::Key(fWindow, "\n");
    Settle();
    BAlert* alert = WaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(ReadFile(fTree.Path("Murv/index.html")), site);
    CloseAlert(alert);
}

TEST_F(MainWindow, ARunFromTheWindowNeverReplacesASiteWithNothing)
{
    fTree.File("src/a.txt", "abc");
    fTree.File("src/sub/b.txt", "de");
    const std::string file = fTree.File("plain.txt", "x");
    const std::string locked = fTree.Folder("locked");
    fTree.File("locked/c.txt", "y");
    // Closed after the file was put into it, since afterwards nothing could be added without
    // opening the folder again.
    chmod(locked.c_str(), 0);
    const std::string missing = fTree.Path("nowhere");
    Open();
    TypeSource(fTree.Path("src").c_str());
    hl::Key(fWindow, "\n");
    Settle();
    const std::string site = ReadFile(fTree.Path("Murv/index.html"));
    // Makes sure that there is a real page to lose. If it were empty, the comparisons below would
    // hold even with nothing written at all.
    ASSERT_NE(site.find("a.txt"), std::string::npos) << site;

    const std::string hungarian = "A forrásmappa nem olvasható, semmi sem íródott ki.\n";
    const std::string english = "The source folder cannot be read; nothing was written.\n";
    struct Case {
        const char* name;
        std::string source;
        bool english;
        bool asUser; // root reads every folder
        std::string alert;
    };
    // An alert has a line for the outcome and a line with the path and the reason. An empty source
    // has no path to name, so its alert is the first line alone.
    const Case cases[] = {
        {"empty", "", false, false, "Nincs megadva forrásmappa, semmi sem íródott ki."},
        {"missing", missing, false, false, hungarian + missing + ": nincs ilyen fájl vagy mappa"},
        {"a file", file, false, false, hungarian + file + ": nem mappa"},
        {"unreadable", locked, false, true, hungarian + locked + ": hozzáférés megtagadva"},
        {"empty, in English", "", true, false, "No source folder is given; nothing was written."},
        {"a file, in English", file, true, false, english + file + ": not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asUser && geteuid() == 0)
            continue;
        // Clicked in each case, whether or not the language is already the right one, so a case
        // does not depend on the one before it.
        hl::Click(fWindow, Centre(c.english ? fWindow->Box12 : fWindow->Box11));
        RetypeSource(c.source);
        ASSERT_EQ(EnabledState(), kSourceGiven);
        hl::Key(fWindow, "\n"); // Go, the default button
        Settle();
        BAlert* alert = WaitForAlert();
        ASSERT_NE(alert, nullptr);
        // Written on request, and for the case of the missing folder alone.
        if (const char* shot = getenv("MURVATEK_REFUSAL_SCREENSHOT"); shot && c.source == missing)
            hl::WriteScreenshot(alert, shot);
        EXPECT_EQ(alert->Text(), c.alert);
        EXPECT_EQ(hl::TransientFor(alert), fWindow);
        EXPECT_EQ(ReadFile(fTree.Path("Murv/index.html")), site) << "the site was replaced";
        // The source stays for its typo to be fixed, and Go stays ready.
        EXPECT_EQ(SourceText(), c.source);
        EXPECT_EQ(EnabledState(), kSourceGiven);
        EXPECT_TRUE(FocusIn(fWindow->TextControl1));
        CloseAlert(alert);
    }
    // Opened again so that the folder can be read and emptied when the tree is cleared away.
    chmod(locked.c_str(), 0755);
}

// Hands the window made-up reports instead of provoking the failures, so a full device or a
// read-only one can be tested anywhere. The paths need not exist; they just have to turn up in the
// alert. Unlike a finished run, a refused one keeps the source and leaves Go ready.
TEST_F(MainWindow, ARefusedRunSaysWhyAndKeepsTheFields)
{
    Open();
    TypeSource("/typed/source");
    struct Case {
        TRunRefusal refusal;
        const char* path;
        status_t status;
        bool english;
        std::string alert;
        bool sourceFocused;
    };
    // The row with B_IO_ERROR builds its expected text from strerror_status, because the window
    // has no words of its own for that status.
    const Case cases[] = {
        {TRunRefusal::Source, "/typed/source", B_PERMISSION_DENIED, false,
         "A forrásmappa nem olvasható, semmi sem íródott ki.\n/typed/source: "
         "hozzáférés megtagadva",
         true},
        {TRunRefusal::Target, "/ro/site", B_READ_ONLY_DEVICE, false,
         "A célmappába nem lehet írni, semmi sem íródott ki.\n/ro/site: "
         "csak olvasható fájlrendszer",
         false},
        {TRunRefusal::Target, "/full/site", B_DEVICE_FULL, true,
         "The target folder cannot be written; nothing was written.\n/full/site: "
         "no space left on the device",
         false},
        {TRunRefusal::Target, "/long/site", B_NAME_TOO_LONG, false,
         "A célmappába nem lehet írni, semmi sem íródott ki.\n/long/site: túl hosszú név", false},
        {TRunRefusal::Target, "/odd/site", B_IO_ERROR, false,
         "A célmappába nem lehet írni, semmi sem íródott ki.\n/odd/site: "
             + std::string(strerror_status(B_IO_ERROR)),
         false},
        {TRunRefusal::Busy, "/busy/site", B_BUSY, false,
         "A célmappa foglalt, semmi sem íródott ki.\n/busy/site: "
         "egy másik futás éppen ebbe a mappába ír",
         false},
        {TRunRefusal::Busy, "/busy/site", B_BUSY, true,
         "The target folder is in use; nothing was written.\n/busy/site: "
         "another run is writing into it",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        fWindow->Lock();
        if (c.english)
            fWindow->usa();
        else
            fWindow->Box11MouseUp(BPoint(0, 0));
        fWindow->Unlock();
        // A fresh report for each case, so that no refusal or path is carried over from the one
        // before.
        TRunReport report;
        report.refusal = c.refusal;
        report.refusedPath = c.path;
        report.refusedStatus = c.status;
        EndRun(report);
        BAlert* alert = WaitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->Text(), c.alert);
        EXPECT_EQ(SourceText(), "/typed/source");
        EXPECT_EQ(EnabledState(), kSourceGiven);
        // The focus goes to the field that has to be corrected: the source for a source refusal,
        // the target both for one that cannot be written and for one that is busy.
        EXPECT_TRUE(FocusIn(c.sourceFocused ? fWindow->TextControl1 : fWindow->TextControl2));
        CloseAlert(alert);
    }
    fWindow->Lock();
    EXPECT_EQ(fWindow->bv->Parent(), nullptr);
    fWindow->Unlock();
    EXPECT_FALSE(Host()->WaitForTarget("/busy/site")) << "the window never waits for a run";
}

TEST_F(MainWindow, EndOfRunAlertCountsWhatCouldNotBeReadInTheWindowsLanguage)
{
    Open();
    TypeSource("/typed/source");
    // The records carry a system text of their own. For the folder the alert must use the window's
    // words for B_PERMISSION_DENIED instead, hence the small "p" in the expected English text; for
    // the file's B_IO_ERROR the record's text is shown as it stands.
    const TReadFailure folder{"/tree/locked", B_PERMISSION_DENIED, "Permission denied", true};
    const TReadFailure file{"/tree/bad.zip", B_IO_ERROR, "Input/output error", false};
    const TWriteFailure page{"/site/index.html", B_DEVICE_FULL, "No space left on device"};
    struct Case {
        const char* name;
        int32 folders;
        int32 files;
        std::vector<TReadFailure> read;
        std::vector<TWriteFailure> written;
        bool english;
        std::string alert;
    };
    // The numbers for what was not read come from the two counters and not from the list: two
    // folders with one record still say 2, and a count without a record gives no "first" line.
    // Pages not written are counted by their records, so two make 2, and they are named before the
    // reading failures.
    const Case cases[] = {
        {"folders", 2, 0, {folder}, {}, false,
         "2 mappát nem sikerült beolvasni.\nAz első: /tree/locked: hozzáférés megtagadva"},
        {"a file, its own reason", 0, 1, {file}, {}, true,
         "1 file could not be read.\nThe first: /tree/bad.zip: Input/output error"},
        {"folders and files", 1, 3, {folder, file}, {}, false,
         "1 mappát és 3 fájlt nem sikerült beolvasni.\nAz első: /tree/locked: "
         "hozzáférés megtagadva"},
        {"counted, none named", 0, 2, {}, {}, true, "2 files could not be read."},
        {"written and read", 2, 0, {folder}, {page}, true,
         "1 page or picture could not be written.\nThe first: /site/index.html: no space left "
         "on the device\n2 folders could not be read.\nThe first: /tree/locked: permission "
         "denied"},
        {"written", 0, 0, {}, {page, page}, false,
         "2 oldalt vagy képet nem sikerült kiírni.\nAz első: /site/index.html: nincs több hely "
         "az eszközön"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fWindow->Lock();
        if (c.english)
            fWindow->usa();
        else
            fWindow->Box11MouseUp(BPoint(0, 0));
        fWindow->Unlock();
        TRunReport report;
        report.unreadFolders = c.folders;
        report.unreadFiles = c.files;
        report.readFailures = c.read;
        report.failures = c.written;
        EndRun(report);
        BAlert* alert = WaitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->Text(), c.alert);
        // Failures along the way do not make a refusal: the source is emptied and Go is switched
        // off, the opposite of what a refused run leaves.
        EXPECT_EQ(EnabledState(), kAfterRun) << "a run that ran ends as every run does";
        CloseAlert(alert);
        // Puts the source back that the end of the run has cleared, so the next case starts from
        // the same state.
        TypeSource("/typed/source");
    }
}

TEST(MainWindowReasons, UsualReasonsHaveTheWindowsWordsOthersTheSystems)
{
    struct Case {
        status_t status;
        const char* hungarian;
        const char* english;
    };
    // The last two rows have no words of the window's own. Their expected text is asked of
    // strerror_status at run time, and it is the same for both languages.
    const Case cases[] = {
        {B_ENTRY_NOT_FOUND, "nincs ilyen fájl vagy mappa", "no such file or folder"},
        {B_PERMISSION_DENIED, "hozzáférés megtagadva", "permission denied"},
        {B_NOT_A_DIRECTORY, "nem mappa", "not a folder"},
        {B_DEVICE_FULL, "nincs több hely az eszközön", "no space left on the device"},
        {B_READ_ONLY_DEVICE, "csak olvasható fájlrendszer", "read-only file system"},
        {B_NAME_TOO_LONG, "túl hosszú név", "name too long"},
        {B_BUSY, "egy másik futás éppen ebbe a mappába ír", "another run is writing into it"},
        {B_IO_ERROR, strerror_status(B_IO_ERROR), strerror_status(B_IO_ERROR)},
        {B_FILE_EXISTS, strerror_status(B_FILE_EXISTS), strerror_status(B_FILE_EXISTS)},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(murvatek_reason(c.status, false), c.hungarian) << c.status;
        EXPECT_STREQ(murvatek_reason(c.status, true), c.english) << c.status;
    }
}

TEST_F(MainWindow, LogoOpensTheHomePageWithTheDesktopsOpenerAndNoShell)
{
    // A stand-in opener that records the arguments it was given.
    std::string record = fTree.Path("opened.txt");
    std::string bin = fTree.Folder("bin");
    // The script writes the number of its arguments, a bar and the first argument. An address
    // split at its space would give a count above 1, so the count shows that it arrived in one
    // piece.
    std::string opener = fTree.File("bin/xdg-open",
                                    "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + "'\n");
    chmod(opener.c_str(), 0755);
    std::string path = bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", path.c_str(), 1);
    // The space, the semicolon and the $(...) mean something to a shell, which would create the
    // file named in the brackets. Passed straight to the opener they are plain characters, and the
    // file must not appear.
    const std::string page = "https://example.org/a b;$(touch " + fTree.Path("pwned") + ")";
    setenv("MURVATEK_HOME_PAGE", page.c_str(), 1);
    Open();
    hl::Click(fWindow, Centre(fWindow->Box5));
    Settle();
    bool opened = false;
    // The opener is a process of its own, which a settled window says nothing about, so its record
    // is polled for about three seconds.
    for (int i = 0; i < 300 && !opened; i++) {
        opened = !ReadFile(record).empty();
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Put back before the ASSERT, which leaves the test at once when it fails and would otherwise
    // hand the changed environment to the tests after it.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("MURVATEK_HOME_PAGE");
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadFile(record), "1|" + page) << "one argument, the address as it stands";
    EXPECT_FALSE(FileExists(fTree.Path("pwned"))) << "no shell saw the address";
}

TEST_F(MainWindow, TheBarberPoleShowsAndMovesDuringARun)
{
    // Enough files that the run outlasts several pulses of a quick pulse rate.
    for (int i = 0; i < 3000; i++)
        fTree.File("big/f" + std::to_string(i) + ".txt", "x");
    Open();
    // The rate is in microseconds, so this asks for a pulse about every 2 ms.
    fWindow->SetPulseRate(2000);
    TypeSource(fTree.Path("big").c_str());
    // The pole is in no window before the run: its frame is in the top view's coordinates.
    BRect frame = fWindow->bv->Frame();
    BPoint pole((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    // The pole's middle row, as a string of pixels, sampled while the run goes on.
    auto row = [&] {
        std::string pixels;
        // The frame from 284 to 480 and 125 to 139 has its middle at (382, 132), so the 80 pixels
        // run from 342 to 421 on that row and stay inside the pole.
        for (int x = int(pole.x) - 40; x < int(pole.x) + 40; x++) {
            rgb_color c = hl::Pixel(fWindow, x, int(pole.y));
            pixels += char(c.red), pixels += char(c.green), pixels += char(c.blue);
        }
        return pixels;
    };
    const std::string idle = row();
    hl::Key(fWindow, "\n");
    std::vector<std::string> seen;
    int samples = 0;
    for (int i = 0; i < 2000 && !FileExists(fTree.Path("Murv/index.html")); i++) {
        samples++;
        std::string now = row();
        // A row is kept when it differs both from the empty background and from the last one kept.
        // The first entry therefore means that the pole appeared and a second that its picture
        // changed, which is why two are asked for below.
        if (now != idle && (seen.empty() || seen.back() != now))
            seen.push_back(now);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    Settle();
    EXPECT_GE(seen.size(), 2u) << "the pole appeared and moved; samples " << samples;
    EXPECT_EQ(row(), idle) << "and is gone after the run";
}

TEST_F(MainWindow, EnglishIsRememberedEvenWithoutASettingsFolderYet)
{
    // Neither "fresh" nor the "config" in it exists, so two levels have to be made before the flag
    // file can be written. The variable is set before Open and replaces the folder from SetUp.
    std::string settings = fTree.Path("fresh/config");
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    Open();
    hl::Click(fWindow, Centre(fWindow->Box12));
    Settle();
    EXPECT_TRUE(FileExists(settings + "/Murvatek_usa"));
}

TEST_F(MainWindow, TheKeyboardStartsInTheSourceField)
{
    Open();
    EXPECT_EQ(FocusName(), "TextControl1");
    // Typed without a click before it, so the text arrives in the field just if the focus is
    // really there from the start.
    hl::Type(fWindow, "/tmp");
    Settle();
    EXPECT_EQ(SourceText(), "/tmp");
}

TEST_F(MainWindow, TabVisitsEveryStopInLayoutOrderAndEachShowsItsMark)
{
    Open();
    // Disabled controls are no stops. The source opens the options and Go, and CheckBox3 opens
    // TextControl8; without these two steps the round would be shorter than the list.
    TypeSource("/nowhere");
    Click(fWindow->CheckBox3); // the background picture's field opens
    Settle();
    Focus(fWindow->TextControl1);
    // Frames that only group other views, and the empty text lines, are no stops.
    const std::vector<std::string> stops = {
        "TextControl1", "TextControl2", "TextControl3", "TextControl6", "Box2",
        "Box3",         "CheckBox4",    "CheckBox5",    "RadioButton1", "RadioButton2",
        "CheckBox1",    "CheckBox2",    "TextControl7", "CheckBox3",    "TextControl8",
        "Box10",        "Button1",      "Box5",         "Box11",        "Box12"};
    for (size_t i = 0; i < stops.size(); i++) {
        SCOPED_TRACE(stops[i]);
        ASSERT_EQ(FocusName(), stops[i]);
        BView* view = fWindow->FindView(stops[i].c_str());
        // Counted before and after Tab on the same view and compared, so pixels of that very blue
        // in the view's own picture do not pass for a focus mark.
        int focused = FocusPixels(view);
        hl::Key(fWindow, "\t");
        Settle();
        EXPECT_GT(focused, FocusPixels(view)) << "the focus shows, and goes with it";
    }
    EXPECT_EQ(FocusName(), stops.front()) << "round to the first";
    hl::Key(fWindow, "\t", B_SHIFT_KEY);
    Settle();
    EXPECT_EQ(FocusName(), stops.back()) << "Shift+Tab goes back";
}

TEST_F(MainWindow, FocusMarksAndTheCaretShowOnlyWhileTheWindowIsActive)
{
    Open();
    TypeSource("/nowhere");
    auto w = fWindow;
    for (BView* view : std::vector<BView*>{w->TextControl2, w->CheckBox4, w->RadioButton2,
                                           w->Button1, w->Box2, w->Box5, w->Box12}) {
        SCOPED_TRACE(view->Name());
        // TextControl3 is not in the list of views, so with the focus there the count is taken
        // while the tested view has no mark.
        Focus(w->TextControl3);
        int unfocused = FocusPixels(view);
        Focus(view);
        int focused = FocusPixels(view);
        EXPECT_GT(focused, unfocused);
        hl::SetActive(fWindow, false);
        Settle();
        EXPECT_EQ(FocusPixels(view), unfocused) << "no mark in a window in the background";
        hl::SetActive(fWindow, true);
        Settle();
        EXPECT_EQ(FocusPixels(view), focused) << "back in front";
    }

    // The caret: a dark line at the start of the empty field while the window is active.
    fWindow->Lock();
    fWindow->TextControl1->SetText("");
    fWindow->Unlock();
    Focus(fWindow->TextControl1);
    BPoint start = LeftOf(fWindow->TextControl1->TextView(), 4);
    auto caret = [&] {
        int dark = 0;
        // Eleven pixels of one column are sampled around the field's middle, and at least six must
        // be dark, so a stray dark pixel is not taken for a caret.
        for (int dy = -5; dy <= 5; dy++)
            dark += hl::Pixel(fWindow, int32(start.x), int32(start.y) + dy).red < 100;
        return dark > 5;
    };
    EXPECT_TRUE(caret());
    hl::SetActive(fWindow, false);
    Settle();
    EXPECT_FALSE(caret());
    hl::SetActive(fWindow, true);
    Settle();
    EXPECT_TRUE(caret()) << "shown again at once";
    // And it blinks: within a few pulses it is seen gone and back.
    bool gone = false, back = false;
    // Watches for about four seconds at most. A return counts only after the caret was seen gone,
    // since back needs gone from this sample or an earlier one together with a caret that shows
    // now.
    for (int i = 0; i < 400 && !(gone && back); i++) {
        bool shown = caret();
        gone = gone || !shown;
        back = back || (gone && shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone && back);
}

TEST_F(MainWindow, SpaceOrEnterOnAFocusedBoxDoesWhatItsClickDoes)
{
    fTree.File("src/a.txt", "abc");
    // A stand-in opener for the logo, which records the address it was given.
    std::string record = fTree.Path("opened.txt");
    std::string opener = fTree.File("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" +
                                                        record + "'\n");
    chmod(opener.c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (fTree.Path("bin") + ":" + oldPath).c_str(), 1);
    setenv("MURVATEK_HOME_PAGE", "https://example.org/", 1);
    Open();
    // Go is the default button: Enter on a box must not also run.
    TypeSource(fTree.Path("src").c_str());
    auto w = fWindow;
    struct Case {
        const char* what;
        std::function<BView*()> box;
        const char* key;
        int32 mit; // a panel opens for this field; 0: no panel
        const char* sourceLabel;
    };
    // The order of the two flags matters: the US flag turns the label English, and the Hungarian
    // one must turn it back. The browse boxes leave the label alone.
    const Case cases[] = {
        {"Space on the source's box", [w] { return w->Box2; }, " ", 1, "Útvonal"},
        {"Enter on the target's box", [w] { return w->Box3; }, "\n", 2, "Útvonal"},
        {"Space on the picture's box", [w] { return w->Box10; }, " ", 5, "Útvonal"},
        {"Enter on the US flag", [w] { return w->Box12; }, "\n", 0, "Source dir"},
        {"Space on the Hungarian flag", [w] { return w->Box11; }, " ", 0, "Útvonal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared in each round, so that a 0 after a flag shows that no browse handler ran, and a
        // number after a box comes from this key.
        mit = 0;
        Focus(c.box());
        hl::Key(fWindow, c.key);
        Settle();
        EXPECT_EQ(mit, c.mit);
        if (c.mit != 0) {
            BWindow* panel = WaitForOther();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(hl::TransientFor(panel), fWindow);
            ClosePanel(panel);
        } else {
            EXPECT_TRUE(Others().empty());
        }
        fWindow->Lock();
        EXPECT_STREQ(fWindow->TextControl1->Label(), c.sourceLabel);
        fWindow->Unlock();
    }
    Focus(fWindow->Box5);
    hl::Key(fWindow, "\n");
    Settle();
    bool opened = false;
    for (int i = 0; i < 300 && !opened; i++) {
        // Compares the whole address instead of asking whether the file has content, so a record
        // caught half written does not end the wait.
        opened = ReadFile(record) == "https://example.org/";
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("MURVATEK_HOME_PAGE");
    EXPECT_TRUE(opened) << "the logo opens the home page";
    // The source is valid and Go is the default button, so a single Enter passed on from a box
    // would have written this page.
    EXPECT_FALSE(FileExists(fTree.Path("Murv/index.html"))) << "no Enter reached Go";
}

TEST_F(MainWindow, InputDuringARunIsDroppedNotAppliedWhenItEnds)
{
    // 300 files at 3 ms each keep the run going for about a second or more, long enough for the
    // input below.
    ManyFolders("src", 30, 10);
    Open(new SlowWindow);
    TypeSource(fTree.Path("src").c_str());
    // Found before the run: the window is locked while it works.
    BPoint option = LeftOf(fWindow->CheckBox2);
    BPoint title = Centre(fWindow->TextControl6->TextView());
    BPoint flag = Centre(fWindow->Box12);
    hl::Key(fWindow, "\n");
    ASSERT_TRUE(RunUnderWay("src"));
    // A click on an option, text typed into the title, Enter, and the US flag.
    hl::Click(fWindow, option);
    hl::Click(fWindow, title);
    hl::Type(fWindow, "late");
    hl::Key(fWindow, "\n");
    hl::Click(fWindow, flag);
    // The order of these two checks gives the test its meaning. First the input has to be taken by
    // the window, then the root page has to be missing still; together they show that the input
    // arrived while the run was working.
    ASSERT_TRUE(hl::Taken(fWindow));
    ASSERT_FALSE(FileExists(fTree.Path("Murv/index.html")))
        << "the run was over before the input was taken; the test needs a longer run";
    Settle();
    ASSERT_TRUE(FileExists(fTree.Path("Murv/index.html")));
    fWindow->Lock();
    // Looked at after the run, when input that had merely been held back would have been applied:
    // the option, the title, the language and its flag file must be untouched, and no second run
    // may have started.
    EXPECT_EQ(fWindow->CheckBox2->Value(), 0);
    EXPECT_STREQ(fWindow->TextControl6->Text(), "");
    EXPECT_STREQ(fWindow->TextControl1->Label(), "Útvonal");
    fWindow->Unlock();
    EXPECT_EQ(o2, 0);
    EXPECT_FALSE(FileExists(FlagFile()));
    EXPECT_TRUE(Others().empty()) << "no alert, no second run";
}

TEST_F(MainWindow, ClosingDuringARunEndsItAtTheNextEntryWithEveryPageWhole)
{
    // 800 files at 3 ms each would take at least 2.4 seconds, so the request to close comes well
    // before the natural end.
    ManyFolders("src", 40, 20);
    Open(new SlowWindow);
    TypeSource(fTree.Path("src").c_str());
    hl::Key(fWindow, "\n");
    ASSERT_TRUE(RunUnderWay("src"));
    hl::RequestClose(fWindow);
    // Waits on the messenger, about ten seconds at most, because the window deletes itself when it
    // closes. TearDown finds the messenger invalid afterwards and leaves fWindow alone.
    for (int i = 0; i < 1000 && fMessenger.IsValid(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(fMessenger.IsValid()) << "the window did not close";

    int folderPages = 0;
    for (int d = 0; d < 40; d++) {
        std::string page = fTree.Path("Murv/srcd" + std::to_string(100 + d) + ".html");
        // A folder the run did not reach has no page, which is fine. A page that does exist must
        // have its closing tag, since the run may stop between entries but not in the middle of a
        // page.
        if (!FileExists(page))
            continue;
        folderPages++;
        std::string text = ReadFile(page);
        EXPECT_NE(text.find("</html>"), std::string::npos) << page << " is whole";
    }
    EXPECT_LT(folderPages, 40) << "the run stopped early";
    // The root page must be there and complete even though the run was cut short: stopping skips
    // further entries, not the end of the pages already begun.
    std::string root = ReadFile(fTree.Path("Murv/index.html"));
    EXPECT_NE(root.find("</html>"), std::string::npos) << "the root page is whole";
}
