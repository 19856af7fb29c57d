// Text controls on the headless screen, edited as a person would: keys typed, clicks and drags
// at the pixel positions of known character boundaries, the clipboard shared with the driver.
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// Ctrl shortcuts are sent with both modifier bits set, so every test key that stands for Ctrl has
// to use this mask and not just one of the two.
constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;
// Codes of the two messages the tests wait for. Both arrive in FieldWindow::codes, where they must
// stay distinct to be counted apart.
constexpr uint32 kChanged = 'CHGD';
constexpr uint32 kGo = 'GO  ';

// Counts what the form framework's adapter would see: each Invoke (with the text at that
// moment), each released key, and each draw that follows a focus change of the field.
class WatchedControl : public BTextControl {
public:
    // Starts with empty text and a null message, so a commit sends the window nothing. The divider
    // of 50 is part of the pixel arithmetic: with the frame starting at x = 10, the field begins
    // at window x = 60.
    WatchedControl(BRect frame, const char* name, const char* label)
        : BTextControl(frame, name, label, "", nullptr)
    {
        SetDivider(50);
    }

    // The text is recorded before the base class runs, so each entry is what the field held when
    // the commit began, and the number of entries is the number of commits.
    status_t Invoke(BMessage* message = nullptr) override
    {
        committed.push_back(Text());
        return BTextControl::Invoke(message);
    }
    // Appends exactly numBytes bytes, so a key such as é adds both of its bytes and a control key
    // such as 0x1c adds its single code.
    void KeyUp(const char* bytes, int32 numBytes) override
    {
        released.append(bytes, size_t(numBytes));
        BTextControl::KeyUp(bytes, numBytes);
    }
    // Ordinary redraws leave no mark. During a focus change the text view's own state tells the
    // direction, G for gained and L for lost, so a field entered and then left reads "GL".
    void Draw(BRect updateRect) override
    {
        if (IsFocusChanging())
            focusDraws += TextView()->IsFocus() ? 'G' : 'L';
        BTextControl::Draw(updateRect);
    }

    // These three records are filled while the window handles events, so a test reads them under
    // the window's lock and after settling.
    std::vector<std::string> committed;
    std::string released;
    std::string focusDraws;
};

// Three fields one above the other, 21 pixels high each, labels left of x = 60.
class FieldWindow : public BWindow {
public:
    // The tests use fixed pixel positions that follow from this layout: the fields start at y =
    // 10, 40 and 70, and the button sits below them at y = 95. Moving or resizing anything here
    // means adjusting those positions too.
    FieldWindow()
        : BWindow(BRect(100, 100, 399, 219), "Fields", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
    {
        for (int i = 0; i < 3; i++) {
            float top = 10 + 30 * i;
            std::string name = "field" + std::to_string(i);
            fields[i] = new WatchedControl(BRect(10, top, 289, top + 20), name.c_str(),
                                           ("Label " + std::to_string(i)).c_str());
            AddChild(fields[i]);
        }
        // Added after the fields, which makes it the last Tab stop: field 0, field 1, field 2,
        // button, then field 0 again.
        go = new BButton(BRect(200, 95, 289, 115), "go", "Go", new BMessage(kGo));
        AddChild(go);
    }

    // Records the code of every message that gets here and does nothing else, so a test can
    // compare the whole list and also notice messages it did not expect.
    void MessageReceived(BMessage* message) override { codes.push_back(message->what); }

    WatchedControl* fields[3];
    BButton* go;
    std::vector<uint32> codes; // read under the window's lock
};

class TextControlTest : public testing::Test {
protected:
    // The back end has to be chosen before the window is created. The window must then be shown
    // and settled before a test sends input or reads pixels, since it works on a thread of its
    // own.
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        fWindow = new FieldWindow;
        fMessenger = BMessenger(fWindow);
        fWindow->Show();
        ASSERT_TRUE(hl::WaitForWindow(fWindow));
        ASSERT_TRUE(hl::Settle(fWindow));
    }
    // The window is asked to quit and goes away on its own thread, so nothing is deleted here. The
    // messenger tells whether it still exists without touching fWindow, which may already dangle.
    // At 5 ms a round, 400 rounds wait about two seconds before giving up.
    void TearDown() override
    {
        for (int i = 0; i < 400 && fMessenger.IsValid(); i++) {
            fMessenger.SendMessage(B_QUIT_REQUESTED);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Finds the control without locking. Whoever reads or changes its state through the pointer
    // has to hold the window's lock, as the helpers below do.
    WatchedControl* Field(int i) { return fWindow->fields[i]; }
    BTextView* View(int i) { return fWindow->fields[i]->TextView(); }

    // Gives field `i` the focus with `text`, the anchor at `anchor` and the caret at `caret`.
    void Prepare(int i, const char* text, int32 anchor, int32 caret)
    {
        // Select comes last so that it has the final say over whatever selection the new text and
        // the focus leave. An anchor of 5 with a caret of 1 is allowed and selects backwards. The
        // lock is released before settling because the window's thread needs it to process
        // anything.
        fWindow->Lock();
        Field(i)->SetText(text);
        Field(i)->MakeFocus(true);
        View(i)->Select(anchor, caret);
        fWindow->Unlock();
        ASSERT_TRUE(hl::Settle(fWindow));
    }

    // ASSERT_TRUE can only be used in a function returning void, which is why this gives no
    // result. It must be called without holding the lock.
    void Settle() { ASSERT_TRUE(hl::Settle(fWindow)); }

    // Copies the text while the lock is held, so the result stays valid when the window later
    // changes the field.
    std::string Text(int i)
    {
        fWindow->Lock();
        std::string text = Field(i)->Text();
        fWindow->Unlock();
        return text;
    }

    // Gives the selection as start and end in byte offsets, in ascending order whichever end is
    // the caret; equal values mean a bare caret. The initial -1 is no valid offset, so a call that
    // set nothing would fail the comparison.
    std::pair<int32, int32> Selection(int i)
    {
        int32 start = -1, finish = -1;
        fWindow->Lock();
        View(i)->GetSelection(&start, &finish);
        fWindow->Unlock();
        return {start, finish};
    }

    // Null means that no view has the focus. The focus lies with the text view inside a control,
    // so compare the result with View(i), not Field(i).
    BView* Focus()
    {
        fWindow->Lock();
        BView* focus = fWindow->CurrentFocus();
        fWindow->Unlock();
        return focus;
    }

    // Returns a copy of the whole list, so the caller can inspect it without the lock while the
    // control goes on recording.
    std::vector<std::string> Committed(int i)
    {
        fWindow->Lock();
        std::vector<std::string> committed = Field(i)->committed;
        fWindow->Unlock();
        return committed;
    }

    // Where, in the window, the boundary at byte `offset` of field `i`'s text is drawn: the
    // field starts at the divider, its text four pixels further in.
    BPoint BoundaryAt(int i, int32 offset)
    {
        // For field 0 and offset 0 this gives x = 10 + 50 + 4 = 64 and y = 10 + 10 = 20. The
        // offset counts bytes and has to fall between characters, because the width of that many
        // leading bytes is measured. Scrolling is not taken into account, so the result holds only
        // while the start of the text is in view.
        fWindow->Lock();
        BRect frame = Field(i)->Frame();
        float x = frame.left + Field(i)->Divider() + 4
            + View(i)->StringWidth(Field(i)->Text(), offset);
        fWindow->Unlock();
        return BPoint(std::round(x), frame.top + 10);
    }

    FieldWindow* fWindow = nullptr;
    BMessenger fMessenger;
};

// One key press: the UTF-8 bytes of the character it types, or a single control byte for an
// editing key. Modifiers default to none, so a plain letter in a table is just {"p"}.
struct Key {
    const char* bytes;
    uint32 modifiers = 0;
};

const Key kBackspace{"\x08"};
const Key kDelete{"\x7f"};
const Key kLeft{"\x1c"};
const Key kRight{"\x1d"};
const Key kShiftLeft{"\x1c", B_SHIFT_KEY};
const Key kShiftRight{"\x1d", B_SHIFT_KEY};
const Key kHome{"\x01"};
const Key kEnd{"\x04"};
const Key kShiftHome{"\x01", B_SHIFT_KEY};
const Key kSelectAll{"a", kCtrl};

// One row of an editing table: the text and selection to start from, the keys pressed in order,
// and the state expected after the last of them. All offsets are bytes. The anchor may lie after
// the caret, but selStart and selEnd are in ascending order.
struct EditCase {
    const char* what;
    const char* start;
    int32 anchor;
    int32 caret;
    std::vector<Key> keys;
    const char* text;
    int32 selStart;
    int32 selEnd;
};

} // namespace

TEST_F(TextControlTest, KeysEditByWholeCharacters)
{
    // "héllo": h 0, é 1-2, l 3, l 4, o 5, end 6. "a€b": € 1-3. "a😀b": 😀 1-4.
    const EditCase cases[] = {
        {"Backspace after é removes both its bytes", "héllo", 3, 3, {kBackspace}, "hllo", 1, 1},
        {"Delete before é removes both its bytes", "héllo", 1, 1, {kDelete}, "hllo", 1, 1},
        {"Left steps over €", "a€b", 4, 4, {kLeft}, "a€b", 1, 1},
        {"Right steps over €", "a€b", 1, 1, {kRight}, "a€b", 4, 4},
        {"Right steps over an emoji", "a😀b", 1, 1, {kRight}, "a😀b", 5, 5},
        {"Backspace removes a whole emoji", "a😀b", 5, 5, {kBackspace}, "ab", 1, 1},
        {"Shift+Left twice, then typing replaces", "héllo", 6, 6,
         {kShiftLeft, kShiftLeft, {"p"}}, "hélp", 5, 5},
        {"Shift+Left extends over é", "héllo", 3, 3, {kShiftLeft}, "héllo", 1, 3},
        {"Shift+Right back to the anchor empties the selection", "héllo", 3, 3,
         {kShiftLeft, kShiftRight}, "héllo", 3, 3},
        {"Left collapses a selection to its start", "héllo", 1, 5, {kLeft}, "héllo", 1, 1},
        {"Right collapses a selection to its end", "héllo", 5, 1, {kRight}, "héllo", 5, 5},
        {"Backspace removes the selection only", "héllo", 1, 4, {kBackspace}, "hlo", 1, 1},
        {"Delete removes the selection only", "héllo", 4, 1, {kDelete}, "hlo", 1, 1},
        {"Typing replaces the selection", "héllo", 1, 4, {{"a"}}, "halo", 2, 2},
        {"Delete at the end does nothing", "abc", 3, 3, {kDelete}, "abc", 3, 3},
        {"Backspace at the start does nothing", "abc", 0, 0, {kBackspace}, "abc", 0, 0},
        {"Left at the start stays", "abc", 0, 0, {kLeft}, "abc", 0, 0},
        {"Home", "héllo", 3, 3, {kHome}, "héllo", 0, 0},
        {"End", "héllo", 1, 1, {kEnd}, "héllo", 6, 6},
        {"Shift+Home selects back to the start", "héllo", 3, 3, {kShiftHome}, "héllo", 0, 3},
        {"Up goes to the start of the line", "héllo", 3, 3, {{"\x1e"}}, "héllo", 0, 0},
        {"Shift+Down selects to its end", "héllo", 3, 3, {{"\x1f", B_SHIFT_KEY}}, "héllo", 3, 6},
        {"Ctrl+A, then typing replaces everything", "héllo", 1, 1, {kSelectAll, {"x"}}, "x",
         1, 1},
        {"é typed as one key", "ab", 1, 1, {{"é"}}, "aéb", 3, 3},
        {"an emoji typed as one key", "ab", 2, 2, {{"😀"}}, "ab😀", 6, 6},
        {"Ctrl with a letter types nothing", "ab", 2, 2, {{"b", kCtrl}}, "ab", 2, 2},
        {"Escape types nothing", "ab", 2, 2, {{"\x1b"}}, "ab", 2, 2},
        // A lone lead byte and a stray continuation byte are one character each.
        {"Right over a lone lead byte", "a\xe2\x82z", 1, 1, {kRight}, "a\xe2\x82z", 2, 2},
        {"Backspace after a stray byte removes it alone", "a\xe2\x82z", 3, 3, {kBackspace},
         "a\xe2z", 2, 2},
        {"Left over an invalid byte", "a\xffz", 2, 2, {kLeft}, "a\xffz", 1, 1},
    };
    // All rows share one window, and Prepare resets text, focus and selection for each. In the row
    // with two Shift+Left presses the caret goes 6, 5, 4, which selects "lo"; "p" replaces it,
    // giving "hélp" with the caret at 5.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(0, c.start, c.anchor, c.caret);
        // The keys are queued one after another and only the final state is checked, so a row does
        // not show what happened in between.
        for (const Key& key : c.keys)
            hl::Key(fWindow, key.bytes, key.modifiers);
        Settle();
        EXPECT_EQ(Text(0), c.text);
        EXPECT_EQ(Selection(0), std::make_pair(c.selStart, c.selEnd));
    }
}

TEST_F(TextControlTest, CtrlMovesAndDeletesByWordsUndoesAndAltTypesNothing)
{
    // "héllo, wörld_2 ok": héllo 0-6, ", " 6-8, wörld_2 8-16, " " 16, ok 17-19.
    const char* t = "héllo, wörld_2 ok";
    const Key left{"\x1c", kCtrl};
    const Key right{"\x1d", kCtrl};
    const Key shiftLeft{"\x1c", kCtrl | B_SHIFT_KEY};
    const Key back{"\x08", kCtrl};
    const Key del{"\x7f", kCtrl};
    const Key undo{"z", kCtrl};
    // Letters, accented ones too, digits and underscores form words. Moving left skips signs and
    // then the word: from 8 over ", " to 6 and on to 0. Moving right from 6 skips to 8 and ends at
    // 16. The deleting keys take the same stretch unless there is a selection. Undo has one step,
    // and a second press takes the undo back. Typing merges into one step until the caret moves:
    // "abc", Left, "x" gives "abxc", and undo returns "abc" with the caret at 2.
    const EditCase cases[] = {
        {"Ctrl+Left from the end, to the last word's start", t, 19, 19, {left}, t, 17, 17},
        {"Ctrl+Left over a blank to the word before", t, 17, 17, {left}, t, 8, 8},
        {"Ctrl+Left from inside a word, to its start", t, 11, 11, {left}, t, 8, 8},
        {"Ctrl+Left over signs to the first word", t, 8, 8, {left}, t, 0, 0},
        {"Ctrl+Left at the start stays", t, 0, 0, {left}, t, 0, 0},
        {"Ctrl+Right to the end of the word", t, 0, 0, {right}, t, 6, 6},
        {"Ctrl+Right over signs to the end of the next word", t, 6, 6, {right}, t, 16, 16},
        {"Ctrl+Right at the end stays", t, 19, 19, {right}, t, 19, 19},
        {"Ctrl+Shift+Left selects the word before", t, 19, 19, {shiftLeft}, t, 17, 19},
        {"Ctrl+Backspace removes the word before", t, 16, 16, {back}, "héllo,  ok", 8, 8},
        {"Ctrl+Backspace after signs takes them with the word", t, 8, 8, {back}, "wörld_2 ok",
         0, 0},
        {"Ctrl+Delete removes up to the end of the next word", t, 6, 6, {del}, "héllo ok", 6,
         6},
        {"Ctrl+Delete at the end does nothing", t, 19, 19, {del}, t, 19, 19},
        {"Ctrl+Backspace with a selection removes only it", t, 8, 11, {back},
         "héllo, rld_2 ok", 8, 8},
        {"Alt with a letter types nothing", "ab", 2, 2, {{"x", B_OPTION_KEY}}, "ab", 2, 2},
        {"Alt with an accented letter types nothing", "ab", 2, 2, {{"é", B_OPTION_KEY}}, "ab",
         2, 2},
        {"Shift still types capitals", "ab", 2, 2, {{"X", B_SHIFT_KEY}}, "abX", 3, 3},
        {"Ctrl+Z undoes typing, all of it typed on at the caret", "ab", 2, 2,
         {{"c"}, {"d"}, {"e"}, undo}, "ab", 2, 2},
        {"Ctrl+Z brings back the selection it replaced", "héllo", 1, 5, {{"a"}, undo}, "héllo",
         1, 5},
        {"Ctrl+Z undoes a word deleted", t, 16, 16, {back, undo}, t, 16, 16},
        {"Ctrl+Z undoes only the typing after a move", "ab", 2, 2,
         {{"c"}, {"\x1c"}, {"x"}, undo}, "abc", 2, 2},
        {"Ctrl+Z twice redoes", "ab", 2, 2, {{"c"}, undo, undo}, "abc", 3, 3},
        {"Ctrl+Z undoes the last of two deletes", "abcd", 4, 4, {kBackspace, kBackspace, undo},
         "abc", 3, 3},
        {"Ctrl+Z with nothing done does nothing", "ab", 1, 1, {undo}, "ab", 1, 1},
    };
    // The SetText in Prepare also forgets the previous row's edits. The last row depends on this:
    // its Ctrl+Z must find nothing, although the row before it had just deleted and undone.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(0, c.start, c.anchor, c.caret);
        for (const Key& key : c.keys)
            hl::Key(fWindow, key.bytes, key.modifiers);
        Settle();
        EXPECT_EQ(Text(0), c.text);
        EXPECT_EQ(Selection(0), std::make_pair(c.selStart, c.selEnd));
    }
}

TEST_F(TextControlTest, UndoIsAChangeAndSetTextForgetsWhatCouldBeUndone)
{
    // The message is handed over to the control, and nothing here deletes it.
    fWindow->Lock();
    Field(0)->SetModificationMessage(new BMessage(kChanged));
    fWindow->Unlock();
    Prepare(0, "ab", 2, 2);
    hl::Type(fWindow, "c");
    Settle();
    fWindow->Lock();
    // Drops the code sent for typing "c", so the single kChanged counted below can only come from
    // the undo. Enter commits the text but is no change of it.
    fWindow->codes.clear();
    fWindow->Unlock();
    hl::Key(fWindow, "z", kCtrl);
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_EQ(Text(0), "ab");
    EXPECT_EQ(Committed(0).back(), "ab") << "the undone text is what Enter commits";
    fWindow->Lock();
    EXPECT_EQ(std::count(fWindow->codes.begin(), fWindow->codes.end(), kChanged), 1);
    fWindow->Unlock();

    // The typing gives undo something to restore. It has to be settled before SetText, or the
    // letter might still arrive after the new text and be undone in its place.
    hl::Type(fWindow, "x");
    Settle();
    fWindow->Lock();
    Field(0)->SetText("new");
    fWindow->Unlock();
    hl::Key(fWindow, "z", kCtrl);
    Settle();
    EXPECT_EQ(Text(0), "new") << "a text set by the program is no edit to undo";
}

TEST_F(TextControlTest, SelectionsBecomeThePrimarySelectionAndTheMiddleButtonPastesIt)
{
    // "clip" is a marker: neither selecting nor the middle button may touch the clipboard, which
    // is checked at the end of the test.
    hl::SetPrimary("");
    hl::SetClipboard("clip");
    // A drag.
    Prepare(0, "héllo wörld", 0, 0);
    // From byte 1 to byte 5 lie é at 1-2 and the two letters at 3 and 4. The last argument of the
    // move says that a button is held; a move without it would select nothing.
    hl::MouseDown(fWindow, BoundaryAt(0, 1));
    hl::MouseMove(fWindow, BoundaryAt(0, 5), 1);
    hl::MouseUp(fWindow, BoundaryAt(0, 5));
    Settle();
    EXPECT_EQ(hl::Primary(), "éll");
    // Keys that select.
    const struct {
        const char* what;
        Key key;
        const char* primary;
    } keys[] = {
        {"Shift+Left", kShiftLeft, "d"},
        {"Ctrl+Shift+Left", {"\x1c", kCtrl | B_SHIFT_KEY}, "wörld"},
        {"Shift+Home", kShiftHome, "héllo wörld"},
        {"Ctrl+A", kSelectAll, "héllo wörld"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        // The last two rows expect the same text, so without clearing it a value left by
        // Shift+Home would let the Ctrl+A row pass unnoticed.
        hl::SetPrimary("");
        Prepare(0, "héllo wörld", 13, 13);
        hl::Key(fWindow, k.key.bytes, k.key.modifiers);
        Settle();
        EXPECT_EQ(hl::Primary(), k.primary);
    }
    // A caret move that selects nothing leaves the selection as it was.
    hl::SetPrimary("kept");
    // Prepare places a bare caret here, so neither it nor the plain Left has any text to publish
    // as the primary selection.
    Prepare(0, "héllo wörld", 13, 13);
    hl::Key(fWindow, kLeft.bytes);
    Settle();
    EXPECT_EQ(hl::Primary(), "kept");

    // The middle button pastes it where it clicks, in a field that did not have the focus,
    // and leaves the clipboard alone.
    fWindow->Lock();
    // Field 0 still has the focus at this point, so a paste that followed the focus and not the
    // pointer would end up in the wrong field.
    Field(1)->SetText("abcd");
    fWindow->Unlock();
    hl::SetPrimary("XY");
    hl::MouseDown(fWindow, BoundaryAt(1, 2), B_TERTIARY_MOUSE_BUTTON);
    hl::MouseUp(fWindow, BoundaryAt(1, 2));
    Settle();
    // The click lands between b and c at offset 2. The two pasted bytes go in there, and the caret
    // ends behind them at 2 + 2 = 4.
    EXPECT_EQ(Text(1), "abXYcd");
    EXPECT_EQ(Selection(1), std::make_pair(4, 4));
    EXPECT_EQ(Focus(), View(1));
    EXPECT_EQ(Text(0), "héllo wörld");
    EXPECT_EQ(hl::Clipboard(), "clip");
}

TEST_F(TextControlTest, TypedTextReachesTheFieldAndEachChangeSendsTheModificationMessage)
{
    fWindow->Lock();
    Field(0)->SetModificationMessage(new BMessage(kChanged));
    Field(0)->MakeFocus(true);
    fWindow->Unlock();
    // Left steps back over k, from offset 4 to 3, so Backspace removes both bytes of ü and leaves
    // "Tk". Left changes no text and sends no message, which makes four messages for five keys.
    hl::Type(fWindow, "Tük");
    hl::Key(fWindow, kLeft.bytes);
    hl::Key(fWindow, kBackspace.bytes);
    Settle();
    EXPECT_EQ(Text(0), "Tk");
    fWindow->Lock();
    EXPECT_EQ(fWindow->codes, std::vector<uint32>(4, kChanged)) << "three letters, one removal";
    EXPECT_TRUE(View(0)->IsModified());
    EXPECT_EQ(Field(0)->released, "Tük\x1c\x08") << "the control hears every key released";
    fWindow->Unlock();
    // The change is still pending: neither Enter nor a loss of focus has committed it.
    EXPECT_TRUE(Committed(0).empty());
}

TEST_F(TextControlTest, EnterCommitsOnceAndStillReachesTheDefaultButton)
{
    fWindow->Lock();
    fWindow->go->MakeDefault(true);
    Field(0)->MakeFocus(true);
    fWindow->Unlock();
    hl::Type(fWindow, "abc");
    hl::Key(fWindow, "\n");
    Settle();
    EXPECT_EQ(Committed(0), std::vector<std::string>{"abc"});
    fWindow->Lock();
    // Committing clears the modified mark, and that is what keeps the Tab below from committing
    // the same text a second time.
    EXPECT_FALSE(View(0)->IsModified());
    // The control has neither a message of its own nor a modification message here, so the
    // button's code is the only one to arrive.
    EXPECT_EQ(fWindow->codes, std::vector<uint32>{kGo});
    fWindow->Unlock();
    // Committed already: leaving the field now is no change.
    hl::Key(fWindow, "\t");
    Settle();
    EXPECT_EQ(Committed(0).size(), 1u);
}

TEST_F(TextControlTest, LeavingTheFieldCommitsOnlyAfterAChange)
{
    fWindow->Lock();
    Field(0)->MakeFocus(true);
    fWindow->Unlock();
    hl::Type(fWindow, "x");
    hl::Key(fWindow, "\t");
    Settle();
    EXPECT_EQ(Focus(), View(1));
    EXPECT_EQ(Committed(0), std::vector<std::string>{"x"});

    // Round again without typing: nothing more is committed anywhere.
    for (int i = 0; i < 4; i++)
        hl::Key(fWindow, "\t");
    // Four stops in the ring of field 2, button, field 0 and field 1 lead back to the start. Each
    // field has then gained and lost the focus without a change.
    Settle();
    EXPECT_EQ(Focus(), View(1)) << "by the third field, the button and the first";
    EXPECT_EQ(Committed(0).size(), 1u);
    EXPECT_TRUE(Committed(1).empty());
    EXPECT_TRUE(Committed(2).empty());

    // A click elsewhere takes the focus as well.
    hl::Type(fWindow, "y");
    // Field 2 is empty, so offset 0 is its one boundary, at x = 64 and y = 80.
    hl::Click(fWindow, BoundaryAt(2, 0));
    Settle();
    EXPECT_EQ(Focus(), View(2));
    EXPECT_EQ(Committed(1), std::vector<std::string>{"y"});
}

TEST_F(TextControlTest, SetTextNeitherInvokesNorCountsAsAChange)
{
    fWindow->Lock();
    Field(0)->MakeFocus(true);
    Field(0)->SetModificationMessage(new BMessage(kChanged));
    fWindow->Unlock();
    hl::Type(fWindow, "typed");
    // All five letters must have arrived before the text is replaced. Any still queued would be
    // typed into "set" and mark it modified again.
    Settle();
    fWindow->Lock();
    Field(0)->SetText("set");
    EXPECT_FALSE(View(0)->IsModified());
    fWindow->Unlock();
    // Leaving the field would commit if SetText had kept the mark left by the typing, or set it
    // anew.
    hl::Key(fWindow, "\t");
    Settle();
    EXPECT_EQ(Text(0), "set");
    EXPECT_TRUE(Committed(0).empty());
    fWindow->Lock();
    EXPECT_EQ(fWindow->codes.size(), 5u) << "only the five typed letters";
    fWindow->Unlock();
}

TEST_F(TextControlTest, TabIntoAFieldSelectsItsText)
{
    fWindow->Lock();
    Field(1)->SetText("héllo");
    fWindow->Unlock();
    // Nothing has the focus at first, so the first Tab reaches field 0 and the second field 1. The
    // whole text is selected, six bytes for five letters, and typing then replaces it.
    hl::Key(fWindow, "\t");
    hl::Key(fWindow, "\t");
    Settle();
    EXPECT_EQ(Focus(), View(1));
    EXPECT_EQ(Selection(1), std::make_pair(0, 6));
    hl::Type(fWindow, "new");
    Settle();
    EXPECT_EQ(Text(1), "new");
}

TEST_F(TextControlTest, DisabledControlIgnoresKeysClicksAndTab)
{
    fWindow->Lock();
    Field(1)->SetText("fixed");
    Field(1)->SetEnabled(false);
    EXPECT_FALSE(View(1)->IsEditable());
    fWindow->Unlock();

    // No field has the focus yet, so the letters typed after this click have nowhere to go unless
    // the disabled field wrongly takes it.
    hl::Click(fWindow, BoundaryAt(1, 2));
    hl::Type(fWindow, "zz");
    Settle();
    EXPECT_EQ(Focus(), nullptr) << "a click on a disabled field takes no focus";
    EXPECT_EQ(Text(1), "fixed");

    std::vector<BView*> order;
    // Each stop is settled and recorded before the next Tab, since the final focus alone would not
    // show that field 1 was skipped.
    for (int i = 0; i < 3; i++) {
        hl::Key(fWindow, "\t");
        Settle();
        order.push_back(Focus());
    }
    EXPECT_EQ(order, (std::vector<BView*>{View(0), View(2), fWindow->go}));

    fWindow->Lock();
    Field(1)->MakeFocus(true);
    fWindow->Unlock();
    EXPECT_EQ(Focus(), fWindow->go) << "asking does not give a disabled field the focus";

    fWindow->Lock();
    Field(1)->SetEnabled(true);
    fWindow->Unlock();
    // The same click as before now places the caret between i and x, so the hyphen shows both that
    // the field takes the focus and where the click put it.
    hl::Click(fWindow, BoundaryAt(1, 2));
    hl::Type(fWindow, "-");
    Settle();
    EXPECT_EQ(Text(1), "fi-xed");
}

TEST_F(TextControlTest, DisablingTheFocusedFieldDropsTheFocusAndCommitsTheChange)
{
    fWindow->Lock();
    Field(0)->MakeFocus(true);
    fWindow->Unlock();
    hl::Type(fWindow, "half");
    Settle();
    // The checks run under the same lock as SetEnabled. The focus must therefore be dropped and
    // the text committed within that call, not by something the window does later.
    fWindow->Lock();
    Field(0)->SetEnabled(false);
    EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
    EXPECT_EQ(Field(0)->committed, std::vector<std::string>{"half"});
    fWindow->Unlock();
}

TEST_F(TextControlTest, ClickPlacesTheCaretAtTheNearestBoundary)
{
    // "héllo wörld": é 1-2, the space 6, ö 8-9, the end 13.
    Prepare(0, "héllo wörld", 0, 0);
    // dx moves the click one pixel off the boundary, to either side, which still has to give the
    // same offset. With {6, -1} the pointer is over the o before the space, and the caret goes to
    // 6, not to 5.
    struct {
        int32 offset;
        float dx;
    } const clicks[] = {{0, 0}, {3, 1}, {6, -1}, {8, 1}, {12, 0}, {13, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.offset);
        BPoint where = BoundaryAt(0, c.offset);
        where.x += c.dx;
        hl::Click(fWindow, where);
        Settle();
        EXPECT_EQ(Selection(0), std::make_pair(c.offset, c.offset));
    }
    // Past the end of the text, and on the frame left of it.
    hl::Click(fWindow, BPoint(280, 20));
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(13, 13));
    hl::Click(fWindow, BPoint(61, 20));
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(0, 0));
}

TEST_F(TextControlTest, ClickOnAnotherFieldMovesTheFocusThere)
{
    fWindow->Lock();
    Field(2)->SetText("abc");
    fWindow->Unlock();
    // Gaining the focus by Tab selects the whole text, which would be 0 to 3 here. A click must
    // leave a bare caret at 1 instead.
    hl::Click(fWindow, BoundaryAt(2, 1));
    Settle();
    EXPECT_EQ(Focus(), View(2));
    EXPECT_EQ(Selection(2), std::make_pair(1, 1)) << "the click, not the focus, decides";
    // A click on the label puts the focus in its field too.
    hl::Click(fWindow, BPoint(20, 20));
    Settle();
    EXPECT_EQ(Focus(), View(0));
}

TEST_F(TextControlTest, DragAndShiftClickSelectFromTheAnchor)
{
    Prepare(0, "héllo wörld", 0, 0);
    // Dragging right to left: the anchor stays where the button went down.
    hl::MouseDown(fWindow, BoundaryAt(0, 8));
    hl::MouseMove(fWindow, BoundaryAt(0, 5), 1);
    // The second move turns back no further than the first, so the selection grows from 5-8 to 3-8
    // while the anchor stays at 8.
    hl::MouseMove(fWindow, BoundaryAt(0, 3), 1);
    hl::MouseUp(fWindow, BoundaryAt(0, 3));
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(3, 8));
    // The pair 3-8 alone does not tell which end is the caret. Shift+Left does: from a caret at 3
    // it steps over é to 1, whereas from 8 it would have shortened the selection.
    hl::Key(fWindow, kShiftLeft.bytes, kShiftLeft.modifiers);
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(1, 8)) << "the caret is the dragged end";

    // The pointer moving without a button selects nothing.
    hl::Click(fWindow, BoundaryAt(0, 1));
    hl::MouseMove(fWindow, BoundaryAt(0, 6));
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(1, 1));

    // The plain click before set the anchor at 1, and the move without a button left it there. The
    // shifted click moves only the caret, to 6.
    hl::Click(fWindow, BoundaryAt(0, 6), 1, B_SHIFT_KEY);
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(1, 6));

}

TEST_F(TextControlTest, DoubleClickSelectsAWordAndTripleClickTheLine)
{
    // "héllo, wörld_2 ok": héllo 0-6, ", " 6-8, wörld_2 8-16, " " 16, ok 17-19.
    const std::string text = "héllo, wörld_2 ok";
    // The position to click, at, and the expected selection are byte offsets. The click count is
    // passed along with the click, so the rows do not depend on timing.
    struct Case {
        const char* what;
        int32 clicks;
        int32 at;
        int32 selStart, selEnd;
    } cases[] = {
        {"inside a word with accents", 2, 3, 0, 6},
        {"a word with a digit and an underscore", 2, 12, 8, 16},
        {"at the end of the text, the last word", 2, 19, 17, 19},
        {"between the signs, the run of them", 2, 7, 6, 8},
        {"three clicks, the whole line", 3, 12, 0, 19},
        {"four clicks stay with the line", 4, 3, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(0, text.c_str(), 0, 0);
        hl::Click(fWindow, BoundaryAt(0, c.at), c.clicks);
        Settle();
        // At offset 7 the pointer is between the comma and the blank. Neither belongs to a word,
        // so the two together, 6-8, are selected as a run.
        EXPECT_EQ(Selection(0), std::make_pair(c.selStart, c.selEnd));
        EXPECT_EQ(hl::Primary(), text.substr(size_t(c.selStart), size_t(c.selEnd - c.selStart)))
            << "what is selected is the primary selection";
    }
}

TEST_F(TextControlTest, LongTextScrollsToKeepTheCaretInView)
{
    // Builds ten words of six bytes and ten of seven, blanks included, so 130 bytes in all. That
    // is far wider than the field of 230 pixels.
    std::string longText;
    for (int i = 0; i < 20; i++)
        longText += "word" + std::to_string(i) + " ";
    Prepare(0, "", 0, 0);
    hl::Type(fWindow, longText.c_str());
    Settle();
    // Every character is a single byte, so the size of the text is also the caret's offset after
    // typing.
    int32 length = int32(longText.size());
    EXPECT_EQ(Selection(0), std::make_pair(length, length));
    // The end is in view: a click just inside the right edge lands near it.
    hl::Click(fWindow, BPoint(283, 20));
    Settle();
    // The clicks in this test use fixed pixels because BoundaryAt ignores scrolling. Which
    // boundary lies nearest depends on the font, hence a small tolerance in place of an exact
    // offset.
    EXPECT_GT(Selection(0).first, length - 3);
    // The start scrolled out: the left edge shows a later character.
    hl::Click(fWindow, BPoint(65, 20));
    Settle();
    int32 firstShown = Selection(0).first;
    EXPECT_GT(firstShown, 20);
    // Home brings the start back.
    hl::Key(fWindow, kHome.bytes);
    Settle();
    hl::Click(fWindow, BPoint(65, 20));
    Settle();
    EXPECT_EQ(Selection(0), std::make_pair(0, 0));
}

TEST_F(TextControlTest, CopyCutAndPasteGoThroughTheClipboard)
{
    // Starts from an empty clipboard, so text left by another test cannot pass for the result of
    // the copy.
    hl::SetClipboard("");
    Prepare(0, "héllo", 1, 3);
    hl::Key(fWindow, "c", kCtrl);
    Settle();
    EXPECT_EQ(hl::Clipboard(), "é");
    EXPECT_EQ(Text(0), "héllo");

    Prepare(0, "héllo", 3, 5);
    hl::Key(fWindow, "x", kCtrl);
    Settle();
    EXPECT_EQ(hl::Clipboard(), "ll");
    EXPECT_EQ(Text(0), "héo");
    EXPECT_EQ(Selection(0), std::make_pair(3, 3));

    // The cut left "héo" with the caret at 3. Pasting "ll" at the start puts the caret behind it,
    // at 2.
    hl::Key(fWindow, kHome.bytes);
    hl::Key(fWindow, "v", kCtrl);
    Settle();
    EXPECT_EQ(Text(0), "llhéo");
    EXPECT_EQ(Selection(0), std::make_pair(2, 2));

    // Pasting over a selection; line breaks do not enter a one-line field.
    hl::SetClipboard("one\ntwo\r\nthree\n");
    // Without its line breaks the clipboard holds 3 + 3 + 5 = 11 bytes. They replace the x at
    // offset 1, so the caret ends at 12, before the closing bracket.
    Prepare(0, "[x]", 1, 2);
    hl::Key(fWindow, "v", kCtrl);
    Settle();
    EXPECT_EQ(Text(0), "[onetwothree]");
    EXPECT_EQ(Selection(0), std::make_pair(12, 12));

    // Nothing selected: copy and cut leave the clipboard as it was.
    Prepare(0, "abc", 1, 1);
    hl::Key(fWindow, "c", kCtrl);
    hl::Key(fWindow, "x", kCtrl);
    Settle();
    // This also shows that the breaks were removed on the way into the field, and that the
    // clipboard itself kept them.
    EXPECT_EQ(hl::Clipboard(), "one\ntwo\r\nthree\n");
    EXPECT_EQ(Text(0), "abc");
}

TEST_F(TextControlTest, PasteIsAChangeTheFieldCommits)
{
    hl::SetClipboard("pasted");
    Prepare(0, "", 0, 0);
    hl::Key(fWindow, "v", kCtrl);
    Settle();
    EXPECT_EQ(Text(0), "pasted");
    // Only text marked as modified is committed when the field is left, so this shows that a paste
    // sets the mark just as typing does.
    hl::Key(fWindow, "\t");
    Settle();
    EXPECT_EQ(Committed(0), std::vector<std::string>{"pasted"});
}

TEST_F(TextControlTest, FieldGainingOrLosingTheFocusRedrawsTheControl)
{
    hl::Key(fWindow, "\t");
    // Each focus change has to be drawn before the next one. Two changes in a row could otherwise
    // be painted in one draw, and a letter would be missing from focusDraws.
    Settle();
    hl::Key(fWindow, "\t");
    Settle();
    fWindow->Lock();
    EXPECT_EQ(Field(0)->focusDraws, "GL");
    EXPECT_EQ(Field(1)->focusDraws, "G");
    EXPECT_EQ(Field(2)->focusDraws, "");
    fWindow->Unlock();
}

TEST_F(TextControlTest, LayoutFollowsTheDividerTheFlagsAndTheFont)
{
    fWindow->Lock();
    // The view's frame is in the control's own coordinates, where the control covers 0 to 279
    // across and 0 to 20 down. The divider is the field's left edge, so SetDivider moves that edge
    // and leaves the other three alone.
    WatchedControl* control = Field(0);
    // The field stops one row short of the control's bottom.
    EXPECT_EQ(View(0)->Frame(), BRect(50, 0, 279, 19));
    EXPECT_FALSE(control->Flags() & B_NAVIGABLE) << "Tab stops at the field, not the control";
    EXPECT_TRUE(View(0)->Flags() & B_NAVIGABLE);

    control->SetDivider(0);
    EXPECT_EQ(View(0)->Frame(), BRect(0, 0, 279, 19));
    control->SetDivider(80);
    EXPECT_EQ(View(0)->Frame(), BRect(80, 0, 279, 19));

    // B_NAVIGABLE given to the control is passed on to the field and removed from the control
    // itself; otherwise Tab would stop twice at one field. Leaving the flag out takes the field
    // out of the Tab order.
    control->SetFlags(B_WILL_DRAW);
    EXPECT_FALSE(View(0)->Flags() & B_NAVIGABLE);
    EXPECT_TRUE(View(0)->Flags() & B_WILL_DRAW) << "the field keeps drawing";
    control->SetFlags(B_WILL_DRAW | B_NAVIGABLE);
    EXPECT_FALSE(control->Flags() & B_NAVIGABLE);
    EXPECT_TRUE(View(0)->Flags() & B_NAVIGABLE);

    BFont big(be_bold_font);
    big.SetSize(15);
    // The qualified call goes straight to BView's version, past any override. The field's font is
    // read only after the window has settled, which needs the lock released in between.
    control->BView::SetFont(&big);
    fWindow->Unlock();
    Settle();
    fWindow->Lock();
    BFont used;
    View(0)->GetFont(&used);
    EXPECT_EQ(used, big) << "the field writes in the control's font";
    fWindow->Unlock();
}

TEST_F(TextControlTest, FieldIsDrawnRightOfTheLabelWithTheTextAndTheCaret)
{
    // Counts pixels with a red value below 100. Both bounds are included, so equal left and right
    // examine a single column. The coordinates are the window's, like those of the clicks.
    auto dark = [&](float left, float top, float right, float bottom) {
        int count = 0;
        for (int32 x = int32(left); x <= int32(right); x++) {
            for (int32 y = int32(top); y <= int32(bottom); y++)
                count += hl::Pixel(fWindow, x, y).red < 100;
        }
        return count;
    };
    // Compares colour only and ignores alpha.
    auto same = [](rgb_color a, rgb_color b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    const rgb_color white = {255, 255, 255, 255};
    // Field 0: x 60-289, y 10-30; its label left of x = 60.
    EXPECT_TRUE(same(hl::Pixel(fWindow, 150, 20), white)) << "the field is white inside";
    EXPECT_GT(dark(10, 12, 58, 28), 20) << "the label";
    EXPECT_EQ(dark(64, 12, 280, 28), 0) << "an empty field without the focus";

    fWindow->Lock();
    // The field was empty and unfocused until now, with no dark pixel inside. Whatever is dark in
    // column 64 afterwards must be the caret, which stands at 10 + 50 + 4. More than 8 of the 17
    // rows examined have to be covered.
    Field(0)->MakeFocus(true);
    fWindow->Unlock();
    Settle();
    EXPECT_GT(dark(64, 12, 64, 28), 8) << "the caret at the start of the text";
    // A grey frame would have equal channels, so a difference between blue and red is enough to
    // tell the focus colour without fixing its exact value.
    EXPECT_NE(hl::Pixel(fWindow, 60, 20).blue, hl::Pixel(fWindow, 60, 20).red)
        << "the focused frame is blue";

    hl::Type(fWindow, "Wide text");
    Settle();
    EXPECT_GT(dark(64, 12, 120, 28), 40) << "the typed text";
    // Writes a picture only when the variable names a file. The result of the test does not depend
    // on it.
    const char* shot = std::getenv("MURVATEK_SCREENSHOT");
    if (shot)
        hl::WriteScreenshot(fWindow, shot);

    fWindow->Lock();
    Field(0)->SetEnabled(false);
    fWindow->Unlock();
    Settle();
    EXPECT_TRUE(same(hl::Pixel(fWindow, 200, 20), {236, 236, 236, 255}))
        << "a disabled field is grey inside";
    // The text is still there, but drawn too light for the threshold of 100, so the area that held
    // over 40 dark pixels now counts none.
    EXPECT_EQ(dark(64, 12, 120, 28), 0) << "its text is greyed too";
}
