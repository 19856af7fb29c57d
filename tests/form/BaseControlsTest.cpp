// The control adapters: events from the headless screen reach the form's handler methods after
// the platform control has done its own work, and only while a slot is set.
#include "form/BaseControls.h"
#include "form/Form.h"

#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

using namespace std::chrono_literals;
using Notes = std::vector<std::string>;

// Coordinates are cut to whole numbers, which keeps the expected strings short: (5.0, 100.0)
// becomes "5 100". HookForm also passes a width and height through here as if they were a point.
std::string point_text(BPoint p)
{
    return std::to_string(int(p.x)) + " " + std::to_string(int(p.y));
}

// Records the calls of its handlers, one line each, and counts draws apart: how often the
// platform redraws a control is its own business.
class Recorder {
public:
    // Handlers call this on the window's thread while the test reads from its own, hence the lock.
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fNotes.push_back(line);
    }
    // A name not seen before starts at 0, because the map's operator[] creates the entry.
    void Drawn(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fDraws[name]++;
    }
    // The notes since the last call.
    Notes Take()
    {
        std::lock_guard<std::mutex> lock(fLock);
        Notes notes;
        // The swap empties fNotes under the same lock, so a note arriving from the window's thread
        // lands either in this batch or in the next, and is neither lost nor seen twice.
        notes.swap(fNotes);
        return notes;
    }
    // The count runs on from the form's creation and Take does not reset it. Tests therefore read
    // it before and after an action and compare, instead of expecting a fixed number.
    int Draws(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fDraws[name];
    }

private:
    // Guards both fNotes and fDraws.
    std::mutex fLock;
    Notes fNotes;
    std::map<std::string, int> fDraws;
};

// A form laid out as the generated code does it: a top view, boxes, controls under them.
//
//   Box1 (10, 10)-(189, 139)            CheckBox1   (200, 10)-(300, 30)
//     Box2 (20, 30)-(79, 69)            Button1     (200, 40)-(300, 65)  message 'BTN1'
//     RadioButton1 (90, 20)-(170, 40)   Button2     (200, 70)-(300, 95)  no message
//     RadioButton2 (90, 50)-(170, 70)   TextControl1 (200, 105)-(390, 125)
//                                       StringView1 (200, 140)-(390, 155)
class ControlsForm : public TForm {
public:
    ControlsForm()
        : TForm(BRect(100, 100, 499, 399), "Controls", B_TITLED_WINDOW_LOOK,
                B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE,
                false)
    {
        fFormView = new TFormView(this, "ControlsFormView");
        Box1 = new TBox<ControlsForm>(this, BRect(10, 10, 189, 139), "Box1");
        fFormView->AddChild(Box1);
        // Child frames are in the parent's coordinates. Box2 at (20, 30) inside Box1 at (10, 10)
        // begins at (30, 40) in the form view.
        Box2 = new TBox<ControlsForm>(this, BRect(20, 30, 79, 69), "Box2");
        Box1->AddChild(Box2);
        RadioButton1 = new TRadioButton<ControlsForm>(this, BRect(90, 20, 170, 40),
                                                      "RadioButton1", "Small", nullptr);
        Box1->AddChild(RadioButton1);
        // The tests count on this starting choice: the first radio click goes to RadioButton2 and
        // expects to find RadioButton1 switched off by it.
        RadioButton1->SetValue(1);
        RadioButton2 = new TRadioButton<ControlsForm>(this, BRect(90, 50, 170, 70),
                                                      "RadioButton2", "Large", nullptr);
        Box1->AddChild(RadioButton2);
        CheckBox1 = new TCheckBox<ControlsForm>(this, BRect(200, 10, 300, 30), "CheckBox1",
                                                "Icons", nullptr);
        fFormView->AddChild(CheckBox1);
        // This message is what arrives in MessageReceived below after a press. Button2 gets none,
        // so the tests can tell the handler call apart from the message delivery.
        Button1 = new TButton<ControlsForm>(this, BRect(200, 40, 300, 65), "Button1", "Go",
                                            new BMessage('BTN1'));
        fFormView->AddChild(Button1);
        Button2 = new TButton<ControlsForm>(this, BRect(200, 70, 300, 95), "Button2", "Stop",
                                            nullptr);
        fFormView->AddChild(Button2);
        TextControl1 = new TTextControl<ControlsForm>(this, BRect(200, 105, 390, 125),
                                                      "TextControl1", "Name", "", nullptr);
        fFormView->AddChild(TextControl1);
        StringView1 = new TStringView<ControlsForm>(this, BRect(200, 140, 390, 155),
                                                    "StringView1", "A line");
        fFormView->AddChild(StringView1);
    }

    // Only 'BTN1' leaves a note. The 'CALL' message that a later test passes to Invoke goes on to
    // TForm, so the expected notes there do not mention it.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'BTN1')
            rec.Note("message BTN1");
        else
            TForm::MessageReceived(message);
    }

    virtual void Box1MouseDown(BPoint where) { rec.Note("Box1MouseDown " + point_text(where)); }
    virtual void Box1MouseUp(BPoint where) { rec.Note("Box1MouseUp " + point_text(where)); }
    virtual void Box2MouseDown(BPoint where) { rec.Note("Box2MouseDown " + point_text(where)); }
    virtual void Box2MouseUp(BPoint where) { rec.Note("Box2MouseUp " + point_text(where)); }
    virtual void Box1Draw(BRect) { rec.Drawn("Box1"); }
    virtual void Box1GotFocus() { rec.Note("Box1GotFocus"); }
    virtual void Box1LostFocus() { rec.Note("Box1LostFocus"); }
    // Reads the font back from the view as well as from the argument. The two sizes agree only if
    // the view took the new font before the handler ran.
    virtual void Box1SetFont(const BFont* font, uint32 mask)
    {
        BFont now;
        Box1->GetFont(&now);
        rec.Note("Box1SetFont " + std::to_string(int(font->Size())) + " mask "
                 + std::to_string(mask) + " view " + std::to_string(int(now.Size())));
    }
    virtual void StringView1Draw(BRect) { rec.Drawn("StringView1"); }
    virtual void StringView1GotFocus() { rec.Note("StringView1GotFocus"); }
    virtual void StringView1LostFocus() { rec.Note("StringView1LostFocus"); }

    // Notes the other button's value too, which shows whether the platform had already switched it
    // off when the handler was called.
    virtual void RadioButton1Checked(bool checked)
    {
        rec.Note(std::string("RadioButton1Checked ") + (checked ? "true" : "false")
                 + ", RadioButton2 " + std::to_string(RadioButton2->Value()));
    }
    virtual void RadioButton2Checked(bool checked)
    {
        rec.Note(std::string("RadioButton2Checked ") + (checked ? "true" : "false")
                 + ", RadioButton1 " + std::to_string(RadioButton1->Value()));
    }
    virtual void RadioButton1GotFocus() { rec.Note("RadioButton1GotFocus"); }
    virtual void RadioButton1LostFocus() { rec.Note("RadioButton1LostFocus"); }

    // Writes down both the argument and the control's own value, so a handler called before the
    // value changed would show up as "true, value 0".
    virtual void CheckBox1Checked(bool checked)
    {
        rec.Note(std::string("CheckBox1Checked ") + (checked ? "true" : "false") + ", value "
                 + std::to_string(CheckBox1->Value()));
    }
    virtual void CheckBox1MouseDown(BPoint) { rec.Note("CheckBox1MouseDown"); }
    virtual void CheckBox1MouseUp(BPoint) { rec.Note("CheckBox1MouseUp"); }
    virtual void CheckBox1KeyDown(const char* bytes, int32 numBytes)
    {
        // The length comes from numBytes, not from a terminating zero, so the note shows exactly
        // the bytes that were passed on.
        rec.Note("CheckBox1KeyDown '" + std::string(bytes, size_t(numBytes)) + "'");
    }
    virtual void CheckBox1KeyUp(const char* bytes, int32 numBytes)
    {
        rec.Note("CheckBox1KeyUp '" + std::string(bytes, size_t(numBytes)) + "'");
    }
    virtual void CheckBox1Draw(BRect) { rec.Drawn("CheckBox1"); }
    virtual void CheckBox1GotFocus() { rec.Note("CheckBox1GotFocus"); }
    virtual void CheckBox1LostFocus() { rec.Note("CheckBox1LostFocus"); }

    virtual void Button1Invoked() { rec.Note("Button1Invoked"); }
    virtual void Button1GotFocus() { rec.Note("Button1GotFocus"); }
    virtual void Button1LostFocus() { rec.Note("Button1LostFocus"); }
    virtual void Button2Invoked() { rec.Note("Button2Invoked"); }

    virtual void TextControl1Changed(const char* text)
    {
        rec.Note("TextControl1Changed " + std::string(text));
    }
    virtual void TextControl1GotFocus() { rec.Note("TextControl1GotFocus"); }
    virtual void TextControl1LostFocus() { rec.Note("TextControl1LostFocus"); }

    TBox<ControlsForm>* Box1;
    TBox<ControlsForm>* Box2;
    TRadioButton<ControlsForm>* RadioButton1;
    TRadioButton<ControlsForm>* RadioButton2;
    TCheckBox<ControlsForm>* CheckBox1;
    TButton<ControlsForm>* Button1;
    TButton<ControlsForm>* Button2;
    TTextControl<ControlsForm>* TextControl1;
    TStringView<ControlsForm>* StringView1;
    // Lives inside the form and goes away with it, so notes have to be taken before TearDown.
    Recorder rec;
};

// The middle of a view, in its window's content coordinates.
BPoint centre(BView* view)
{
    // Bounds are in the view's own coordinates, and the sum below assumes they start at (0, 0), as
    // they do for a view that is not scrolled.
    BRect bounds = view->Bounds();
    BPoint where((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    // Adds the corner of the view and of its parents on the way up. RadioButton2 has its middle at
    // (40, 10); its frame adds (90, 50) and Box1 adds (10, 10), giving (140, 70) plus the form
    // view's own corner.
    for (BView* v = view; v; v = v->Parent())
        where = where + v->Frame().LeftTop();
    return where;
}

// Gives each test a fresh form that is not yet shown. Tests fill slots directly before Open, while
// no window thread is handling events, and go through Locked afterwards.
class BaseControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the form is built, so that the window and its controls are created for the
        // headless screen.
        platform::set_back_end(platform::BackEnd::Headless);
        form = new ControlsForm;
    }
    void TearDown() override
    {
        // Made while the form still exists. The form deletes itself when it quits, so from then on
        // only the messenger may be asked whether it is still there.
        BMessenger messenger(form);
        // A form that was never shown has no running message loop to answer a quit request, so it
        // is ended by a direct call.
        if (!fShown) {
            form->Quit();
            return;
        }
        // Asks again every 5 ms, at most 200 times, so a form that does not quit holds up the run
        // for about a second instead of hanging it.
        for (int i = 0; i < 200 && messenger.IsValid(); i++) {
            messenger.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(5ms);
        }
    }

    void Open()
    {
        // Set before Show, so that TearDown takes the message route even when one of the
        // assertions below fails.
        fShown = true;
        form->Show();
        ASSERT_TRUE(hl::WaitForWindow(form));
        ASSERT_TRUE(hl::Settle(form));
        // Throws away whatever showing the window raised, so a test's first expectation covers
        // only its own events.
        form->rec.Take();
    }
    // Runs `change` with the window locked, as a handler on the window's thread would.
    void Locked(const std::function<void()>& change)
    {
        // Keep `change` short and do not call Settled inside it: the window's thread needs this
        // lock to handle its events.
        form->Lock();
        change();
        form->Unlock();
    }
    Notes Settled()
    {
        // Waits for the posted events to be handled before taking the notes; taking them at once
        // could miss handlers that have not run yet. EXPECT, not ASSERT, because the function must
        // still return a value.
        EXPECT_TRUE(hl::Settle(form));
        return form->rec.Take();
    }

    ControlsForm* form;
    bool fShown = false;
};

} // namespace

// The cases run in order on one form and build on each other: the box is checked and then
// unchecked, and the second typing adds to the text left by the first.
TEST_F(BaseControlsTest, HandlersSeeTheStateThePlatformLeft)
{
    ControlsForm& f = *form;
    f.CheckBox1->OnChecked = &ControlsForm::CheckBox1Checked;
    f.RadioButton1->OnChecked = &ControlsForm::RadioButton1Checked;
    f.RadioButton2->OnChecked = &ControlsForm::RadioButton2Checked;
    f.Button1->OnInvoked = &ControlsForm::Button1Invoked;
    f.Button2->OnInvoked = &ControlsForm::Button2Invoked;
    f.TextControl1->OnChanged = &ControlsForm::TextControl1Changed;
    Open();

    struct Case {
        const char* what;
        std::function<void()> act;
        Notes expected;
    };
    // The inner lambda copies the view pointer, since the parameter is gone by the time the case
    // runs. The position is worked out at the click, not when the table is built.
    auto click = [&](BView* view) { return [=, this] { hl::Click(form, centre(view)); }; };
    // Typing alone raises nothing; Enter makes the text control report. That is why "ab" gives one
    // note and not one per letter, and "c" then gives "abc". Keys go to the focused view, so the
    // case that clicks the field has to come first.
    auto typeAndEnter = [&](const char* text) {
        return [=, this] {
            hl::Type(form, text);
            hl::Key(form, "\n");
        };
    };
    const Case cases[] = {
        {"check the box", click(f.CheckBox1), {"CheckBox1Checked true, value 1"}},
        {"uncheck it", click(f.CheckBox1), {"CheckBox1Checked false, value 0"}},
        {"choose the second radio button", click(f.RadioButton2),
         {"RadioButton2Checked true, RadioButton1 0"}},
        {"choose the first again", click(f.RadioButton1),
         {"RadioButton1Checked true, RadioButton2 0"}},
        // The platform button's own message is handled once the click is done.
        {"press the button with a message", click(f.Button1), {"Button1Invoked", "message BTN1"}},
        {"press the button without one", click(f.Button2), {"Button2Invoked"}},
        {"focus the text field", click(f.TextControl1), {}},
        {"type and press Enter", typeAndEnter("ab"), {"TextControl1Changed ab"}},
        {"type more and press Enter", typeAndEnter("c"), {"TextControl1Changed abc"}},
    };
    for (const Case& c : cases) {
        // Settling after each case keeps its notes apart from those of the next one.
        c.act();
        EXPECT_EQ(Settled(), c.expected) << c.what;
    }
}

TEST_F(BaseControlsTest, PlatformHandlingComesBeforeTheHandler)
{
    ControlsForm& f = *form;
    f.CheckBox1->OnChecked = &ControlsForm::CheckBox1Checked;
    f.CheckBox1->OnMouseDown = &ControlsForm::CheckBox1MouseDown;
    f.CheckBox1->OnMouseUp = &ControlsForm::CheckBox1MouseUp;
    f.CheckBox1->OnKeyDown = &ControlsForm::CheckBox1KeyDown;
    f.CheckBox1->OnKeyUp = &ControlsForm::CheckBox1KeyUp;
    Open();
    // The platform's MouseUp and KeyDown are what check the box: their own hooks come after.
    hl::Click(form, centre(f.CheckBox1));
    EXPECT_EQ(Settled(), (Notes{"CheckBox1MouseDown", "CheckBox1Checked true, value 1",
                                "CheckBox1MouseUp"}));
    // Keys go to the view with the focus, so the box needs it before the space is sent. The click
    // above left the box checked, and the space takes it from 1 back to 0.
    Locked([&] { f.CheckBox1->MakeFocus(true); });
    hl::Key(form, " ");
    EXPECT_EQ(Settled(), (Notes{"CheckBox1Checked false, value 0", "CheckBox1KeyDown ' '",
                                "CheckBox1KeyUp ' '"}));
}

TEST_F(BaseControlsTest, EmptySlotsCallNothingAndClearingASlotStopsTheCalls)
{
    ControlsForm& f = *form;
    Open();
    // Worked out once, because the box does not move between the steps.
    BPoint box = centre(f.CheckBox1);
    struct Step {
        // Has the same type as OnChecked; a null pointer stands for an empty slot.
        void (ControlsForm::*slot)(bool);
        Notes expected;
        int32 valueAfter;
    };
    // The value flips with each click whether or not a slot is set: 0 to 1, to 0, to 1. Only the
    // middle step leaves a note.
    const Step steps[] = {
        {nullptr, {}, 1},
        {&ControlsForm::CheckBox1Checked, {"CheckBox1Checked false, value 0"}, 0},
        {nullptr, {}, 1},
    };
    for (const Step& step : steps) {
        // The window is running by now and its thread reads the slot when it raises the event, so
        // the slot is changed under the lock.
        Locked([&] { f.CheckBox1->OnChecked = step.slot; });
        hl::Click(form, box);
        EXPECT_EQ(Settled(), step.expected);
        Locked([&] { EXPECT_EQ(f.CheckBox1->Value(), step.valueAfter) << "the box still works"; });
    }
}

TEST_F(BaseControlsTest, FocusEventsComeOnlyFromFocusChanges)
{
    ControlsForm& f = *form;
    // RadioButton2 and Button2 get no focus slots. A Tab onto one of them therefore shows only the
    // loss on the control before it, and a Tab away from it only the gain on the next.
    f.RadioButton1->OnGotFocus = &ControlsForm::RadioButton1GotFocus;
    f.RadioButton1->OnLostFocus = &ControlsForm::RadioButton1LostFocus;
    f.CheckBox1->OnGotFocus = &ControlsForm::CheckBox1GotFocus;
    f.CheckBox1->OnLostFocus = &ControlsForm::CheckBox1LostFocus;
    f.CheckBox1->OnDraw = &ControlsForm::CheckBox1Draw;
    f.Button1->OnGotFocus = &ControlsForm::Button1GotFocus;
    f.Button1->OnLostFocus = &ControlsForm::Button1LostFocus;
    f.TextControl1->OnGotFocus = &ControlsForm::TextControl1GotFocus;
    f.TextControl1->OnLostFocus = &ControlsForm::TextControl1LostFocus;
    Open();

    // Tab goes RadioButton1, RadioButton2, CheckBox1, Button1, Button2, the text field, and
    // round again. Both focus events of one step come from one repaint, so their order is the
    // painter's; the test sorts them.
    const Notes steps[] = {
        {"RadioButton1GotFocus"},
        {"RadioButton1LostFocus"},
        {"CheckBox1GotFocus"},
        {"Button1GotFocus", "CheckBox1LostFocus"},
        {"Button1LostFocus"},
        {"TextControl1GotFocus"},
        {"RadioButton1GotFocus", "TextControl1LostFocus"},
    };
    // There are six stops and seven steps, so the last Tab also checks the way round from the text
    // field to RadioButton1.
    for (size_t i = 0; i < std::size(steps); i++) {
        hl::Key(form, "\t");
        Notes notes = Settled();
        // The expected lists must be written in alphabetical order to match, as in
        // "Button1GotFocus" before "CheckBox1LostFocus".
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, steps[i]) << "Tab " << i + 1;
    }

    // A redraw the focus did not cause raises no focus event, also on the focused control.
    Locked([&] { f.CheckBox1->MakeFocus(true); });
    // The last Tab left the focus on RadioButton1, which is why that control reports the loss
    // here.
    Notes notes = Settled();
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (Notes{"CheckBox1GotFocus", "RadioButton1LostFocus"}));
    // Read after settling, so the draws caused by the focus change are already in the count and
    // only the Invalidate below can raise it.
    int draws = form->rec.Draws("CheckBox1");
    Locked([&] { f.CheckBox1->Invalidate(); });
    EXPECT_EQ(Settled(), Notes{});
    // Without this check the empty notes above would prove little, since they would also be empty
    // if no redraw had happened.
    EXPECT_GT(form->rec.Draws("CheckBox1"), draws) << "the box was drawn again";
}

TEST_F(BaseControlsTest, BoxesAndStringViewsRaiseNoFocusEvents)
{
    ControlsForm& f = *form;
    f.Box1->OnGotFocus = &ControlsForm::Box1GotFocus;
    f.Box1->OnLostFocus = &ControlsForm::Box1LostFocus;
    f.Box1->OnDraw = &ControlsForm::Box1Draw;
    f.StringView1->OnGotFocus = &ControlsForm::StringView1GotFocus;
    f.StringView1->OnLostFocus = &ControlsForm::StringView1LostFocus;
    f.StringView1->OnDraw = &ControlsForm::StringView1Draw;
    f.CheckBox1->OnGotFocus = &ControlsForm::CheckBox1GotFocus;
    Open();
    // `focus` is the view given the focus, and `drawn` is the one whose repaint is checked. In the
    // last step they differ: the focus moves to CheckBox1, and StringView1 must be repainted for
    // losing it without raising its OnLostFocus.
    struct Step {
        BView* focus;
        const char* drawn;
        Notes expected;
    };
    const Step steps[] = {
        {f.Box1, "Box1", {}},
        {f.StringView1, "StringView1", {}},
        {f.CheckBox1, "StringView1", {"CheckBox1GotFocus"}},
    };
    for (const Step& step : steps) {
        int draws = form->rec.Draws(step.drawn);
        Locked([&] { step.focus->MakeFocus(true); });
        EXPECT_EQ(Settled(), step.expected) << step.focus->Name();
        EXPECT_GT(form->rec.Draws(step.drawn), draws)
            << step.drawn << " was redrawn for the focus change";
        // Shows that the focus really moved, so that the silence of a box or string view is not
        // just a MakeFocus without effect.
        Locked([&] { EXPECT_TRUE(step.focus->IsFocus()); });
    }
}

TEST_F(BaseControlsTest, InvokeCalledDirectlyReachesTheHandlerWithOrWithoutAMessage)
{
    ControlsForm& f = *form;
    f.CheckBox1->OnChecked = &ControlsForm::CheckBox1Checked;
    f.RadioButton2->OnChecked = &ControlsForm::RadioButton2Checked;
    f.Button1->OnInvoked = &ControlsForm::Button1Invoked;
    f.Button2->OnInvoked = &ControlsForm::Button2Invoked;
    f.TextControl1->OnChanged = &ControlsForm::TextControl1Changed;
    Open();
    // Nothing takes the notes between here and the first case, so that case would also fail if
    // SetValue or SetText called a handler by itself.
    Locked([&] {
        f.CheckBox1->SetValue(1);
        f.TextControl1->SetText("typed");
    });
    BMessage message('CALL');
    struct Case {
        const char* what;
        // The status says whether there was a message to send: B_BAD_VALUE when neither the call
        // nor the control has one. The handler is called either way.
        std::function<status_t()> invoke;
        status_t status;
        Notes expected;
    };
    // Invoke reports the present value without changing it. The check box says "true, value 1"
    // twice, and RadioButton2 says "false" because RadioButton1 is still the chosen one.
    const Case cases[] = {
        {"check box, no message", [&] { return f.CheckBox1->Invoke(); }, B_BAD_VALUE,
         {"CheckBox1Checked true, value 1"}},
        {"check box, a message", [&] { return f.CheckBox1->Invoke(&message); }, B_OK,
         {"CheckBox1Checked true, value 1"}},
        {"radio button, no message", [&] { return f.RadioButton2->Invoke(); }, B_BAD_VALUE,
         {"RadioButton2Checked false, RadioButton1 1"}},
        {"button, its own message", [&] { return f.Button1->Invoke(); }, B_OK,
         {"Button1Invoked", "message BTN1"}},
        {"button, no message", [&] { return f.Button2->Invoke(); }, B_BAD_VALUE,
         {"Button2Invoked"}},
        {"button, a message", [&] { return f.Button2->Invoke(&message); }, B_OK,
         {"Button2Invoked"}},
        {"text control, a message", [&] { return f.TextControl1->Invoke(&message); }, B_OK,
         {"TextControl1Changed typed"}},
    };
    for (const Case& c : cases) {
        // No case expects B_ERROR, so a call that never ran could not pass by chance.
        status_t status = B_ERROR;
        Locked([&] { status = c.invoke(); });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(Settled(), c.expected) << c.what;
    }
}

TEST_F(BaseControlsTest, SetFontRaisesOnSetFontOnlyWhenTheSlotIsSet)
{
    ControlsForm& f = *form;
    Open();
    BFont font(be_plain_font);
    float sizeWithout = 0;
    Locked([&] {
        font.SetSize(20);
        // The first round has no slot set: the view must take the size while no handler is called.
        f.Box1->SetFont(&font, B_FONT_SIZE);
        BFont now;
        f.Box1->GetFont(&now);
        sizeWithout = now.Size();
    });
    EXPECT_EQ(Settled(), Notes{});
    EXPECT_EQ(sizeWithout, 20) << "the view took the font";
    Locked([&] {
        f.Box1->OnSetFont = &ControlsForm::Box1SetFont;
        // A different size from the first round, so that "view 24" can only come from this second
        // call.
        font.SetSize(24);
        f.Box1->SetFont(&font, B_FONT_SIZE);
    });
    EXPECT_EQ(Settled(), Notes{"Box1SetFont 24 mask 2 view 24"});
}

TEST_F(BaseControlsTest, BoxMouseHandlersGetThePointInTheBoxsOwnCoordinates)
{
    ControlsForm& f = *form;
    // Both boxes are wired, so a click on Box2 that was also handed to Box1 would add notes and
    // fail the case.
    f.Box1->OnMouseDown = &ControlsForm::Box1MouseDown;
    f.Box1->OnMouseUp = &ControlsForm::Box1MouseUp;
    f.Box2->OnMouseDown = &ControlsForm::Box2MouseDown;
    f.Box2->OnMouseUp = &ControlsForm::Box2MouseUp;
    Open();
    struct Case {
        BPoint window;
        Notes expected;
    };
    // The point loses the corners of the boxes around it: (15, 110) less (10, 10) is (5, 100). For
    // Box2, (35, 47) less (10, 10) and less (20, 30) is (5, 7).
    const Case cases[] = {
        {BPoint(15, 110), {"Box1MouseDown 5 100", "Box1MouseUp 5 100"}},
        // Box2 lies at (20, 30) inside Box1; the innermost box takes the click.
        {BPoint(35, 47), {"Box2MouseDown 5 7", "Box2MouseUp 5 7"}},
    };
    for (const Case& c : cases) {
        hl::Click(form, c.window);
        EXPECT_EQ(Settled(), c.expected) << point_text(c.window);
    }
}

TEST_F(BaseControlsTest, SetDefaultMakesTheButtonTakeEnter)
{
    ControlsForm& f = *form;
    f.Button1->OnInvoked = &ControlsForm::Button1Invoked;
    Open();
    // The order matters: the second round takes the default away again, after which the form has
    // no default button and Enter must call nothing.
    for (bool flag : {true, false}) {
        Locked([&] {
            f.Button1->SetDefault(flag);
            EXPECT_EQ(f.Button1->Default(), flag);
            EXPECT_EQ(form->DefaultButton(), flag ? f.Button1 : nullptr);
        });
        hl::Key(form, "\n");
        Notes expected;
        if (flag)
            expected = {"Button1Invoked", "message BTN1"};
        EXPECT_EQ(Settled(), expected)
            << "default " << flag;
    }
}

namespace {

// An owner whose handlers note the hook and its arguments, for any adapter.
class HookForm : public TForm {
public:
    // Serves only as the owner whose handlers are called. Its test neither shows it nor adds the
    // adapters to it.
    HookForm()
        : TForm(BRect(0, 0, 99, 99), "Hooks", B_TITLED_WINDOW, 0, B_CURRENT_WORKSPACE, false)
    {
    }
    virtual void HookAllAttached() { rec.Note("AllAttached"); }
    virtual void HookAttachedToWindow() { rec.Note("AttachedToWindow"); }
    virtual void HookAllDetached() { rec.Note("AllDetached"); }
    virtual void HookDetachedFromWindow() { rec.Note("DetachedFromWindow"); }
    virtual void HookDraw(BRect r)
    {
        rec.Note("Draw " + point_text(r.LeftTop()) + " " + point_text(r.RightBottom()));
    }
    virtual void HookFrameMoved(BPoint where) { rec.Note("FrameMoved " + point_text(where)); }
    virtual void HookFrameResized(float w, float h) { rec.Note("FrameResized " + point_text({w, h})); }
    virtual void HookKeyDown(const char* bytes, int32 n) { rec.Note("KeyDown " + std::string(bytes, size_t(n))); }
    virtual void HookKeyUp(const char* bytes, int32 n) { rec.Note("KeyUp " + std::string(bytes, size_t(n))); }
    virtual void HookMouseDown(BPoint where) { rec.Note("MouseDown " + point_text(where)); }
    virtual void HookMouseUp(BPoint where) { rec.Note("MouseUp " + point_text(where)); }
    // The transit code is written as a number, so B_EXITED_VIEW appears as 2, and "drag" is added
    // only when a drag message came along.
    virtual void HookMouseMoved(BPoint where, uint32 transit, const BMessage* drag)
    {
        rec.Note("MouseMoved " + point_text(where) + " " + std::to_string(transit)
                 + (drag ? " drag" : ""));
    }
    virtual void HookPulse() { rec.Note("Pulse"); }
    virtual void HookTargeted(BScrollView* view) { rec.Note(view ? "Targeted view" : "Targeted none"); }
    virtual void HookWindowActivated(bool active) { rec.Note(active ? "Activated on" : "Activated off"); }
    virtual void HookSetFont(const BFont* font, uint32 mask)
    {
        rec.Note("SetFont " + std::to_string(int(font->Size())) + " " + std::to_string(mask));
    }

    Recorder rec;
};

// Fills the slots the adapters share through TViewEventSource; OnChecked, OnInvoked and OnChanged
// belong to single controls and are not set here. A new shared hook needs a handler in HookForm, a
// line here and a row in the hooks table of the test below.
void wire_all(TViewEventSource<HookForm>& source)
{
    source.OnAllAttached = &HookForm::HookAllAttached;
    source.OnAttachedToWindow = &HookForm::HookAttachedToWindow;
    source.OnAllDetached = &HookForm::HookAllDetached;
    source.OnDetachedFromWindow = &HookForm::HookDetachedFromWindow;
    source.OnDraw = &HookForm::HookDraw;
    source.OnFrameMoved = &HookForm::HookFrameMoved;
    source.OnFrameResized = &HookForm::HookFrameResized;
    source.OnKeyDown = &HookForm::HookKeyDown;
    source.OnKeyUp = &HookForm::HookKeyUp;
    source.OnMouseDown = &HookForm::HookMouseDown;
    source.OnMouseUp = &HookForm::HookMouseUp;
    source.OnMouseMoved = &HookForm::HookMouseMoved;
    source.OnPulse = &HookForm::HookPulse;
    source.OnTargetedByScrollView = &HookForm::HookTargeted;
    source.OnWindowActivated = &HookForm::HookWindowActivated;
    source.OnSetFont = &HookForm::HookSetFont;
}

} // namespace

TEST(BaseControls, EveryHookPassesItsArgumentsOnUnchangedAndOnlyWhenWired)
{
    // Created with new because Quit, at the end of the test, deletes the form.
    auto* owner = new HookForm;
    BFont font(be_plain_font);
    font.SetSize(17);
    BMessage drag('DRAG');
    struct Hook {
        // Takes a plain BView, so the call reaches the adapter through the platform's virtual
        // function, the way the platform itself calls it.
        std::function<void(BView*)> call;
        const char* expected;
    };
    // Arguments differ from row to row, so swapped or dropped ones show. KeyDown gets "xy" with a
    // length of 1 and must note only "x". The two lambdas that capture by reference use `drag` and
    // `font`, which outlive the table.
    const Hook hooks[] = {
        {[](BView* v) { v->AttachedToWindow(); }, "AttachedToWindow"},
        {[](BView* v) { v->AllAttached(); }, "AllAttached"},
        {[](BView* v) { v->DetachedFromWindow(); }, "DetachedFromWindow"},
        {[](BView* v) { v->AllDetached(); }, "AllDetached"},
        {[](BView* v) { v->Draw(BRect(1, 2, 3, 4)); }, "Draw 1 2 3 4"},
        {[](BView* v) { v->MouseDown(BPoint(5, 6)); }, "MouseDown 5 6"},
        {[](BView* v) { v->MouseUp(BPoint(7, 8)); }, "MouseUp 7 8"},
        {[&](BView* v) { v->MouseMoved(BPoint(9, 10), B_EXITED_VIEW, &drag); },
         "MouseMoved 9 10 2 drag"},
        {[](BView* v) { v->WindowActivated(true); }, "Activated on"},
        {[](BView* v) { v->WindowActivated(false); }, "Activated off"},
        {[](BView* v) { v->KeyDown("xy", 1); }, "KeyDown x"},
        {[](BView* v) { v->KeyUp("q", 1); }, "KeyUp q"},
        {[](BView* v) { v->Pulse(); }, "Pulse"},
        {[](BView* v) { v->FrameMoved(BPoint(11, 12)); }, "FrameMoved 11 12"},
        {[](BView* v) { v->FrameResized(13, 14); }, "FrameResized 13 14"},
        {[](BView* v) { v->TargetedByScrollView(nullptr); }, "Targeted none"},
        {[&](BView* v) { v->SetFont(&font, B_FONT_SIZE); }, "SetFont 17 2"},
    };
    BRect frame(0, 0, 79, 19);
    // `view` and `source` point to two base parts of one object and may hold different addresses,
    // so both are converted from the concrete type when the table is filled.
    struct Adapter {
        const char* name;
        BView* view;
        TViewEventSource<HookForm>* source;
    };
    auto* box = new TBox<HookForm>(owner, frame, "Box1");
    auto* label = new TStringView<HookForm>(owner, frame, "StringView1", "text");
    auto* text = new TTextControl<HookForm>(owner, frame, "TextControl1", "Name", "", nullptr);
    auto* check = new TCheckBox<HookForm>(owner, frame, "CheckBox1", "Icons", nullptr);
    auto* radio = new TRadioButton<HookForm>(owner, frame, "RadioButton1", "Small", nullptr);
    auto* button = new TButton<HookForm>(owner, frame, "Button1", "Go", nullptr);
    const Adapter adapters[] = {
        {"box", box, box},       {"string view", label, label}, {"text control", text, text},
        {"check box", check, check}, {"radio button", radio, radio}, {"button", button, button},
    };
    for (const Adapter& a : adapters) {
        EXPECT_EQ(a.source->fOwner, owner) << a.name;
        // Unwired has to come first, because wire_all is not undone.
        for (bool wired : {false, true}) {
            if (wired)
                wire_all(*a.source);
            for (const Hook& hook : hooks) {
                hook.call(a.view);
                // Taken after each single call and compared as a whole list, so a hook that set
                // off a second event would fail at its own row.
                EXPECT_EQ(owner->rec.Take(), wired ? Notes{hook.expected} : Notes{})
                    << a.name << ": " << hook.expected;
            }
        }
        // The adapter was never added to a window or a parent view, so the test has to delete it,
        // and does so while its owner still exists.
        delete a.view;
    }
    owner->Quit();
}
