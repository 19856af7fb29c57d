// One line of editable text. The text is kept as UTF-8 bytes; the caret and both ends of the
// selection are byte offsets that only ever stop on character boundaries, where a byte that
// starts no valid sequence counts as a character of its own. The selection runs from the
// anchor (where a drag or a Shift-extension started) to the caret, in either direction.
//
// Pango does the measuring and drawing; it is handed the text with every invalid byte shown as
// "?", so that its byte offsets stay ours and it has nothing to complain about.
//
// Words, for double clicks and the Ctrl moves, are runs of letters, digits and "_"; a byte that
// is no UTF-8 counts as a letter, since it is most likely one of a name in another encoding.
// Undo keeps one step: the text before the last edit, where typing on at the caret is one
// edit with what was typed just before it.
#include "platform/interface/BTextView.h"

#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/TextLayout.h"
#include "platform/interface/ViewHost.h"
#include "platform/interface/ViewPainter.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Posted to itself by a view that finds, while drawing, that it lost the focus after a change:
// the commit runs as a message of its own rather than inside the window's paint pass.
constexpr uint32 kCommitLater = '_TVC';

// The caret keeps its state at least this long. The window's pulse (every half second) flips
// it, so it blinks at the pulse and stays in sight for a while after every key or click; the
// margin lets a pulse that comes a little early count.
constexpr bigtime_t kCaretSteady = 450000;

bool is_continuation(char byte)
{
    return (uint8(byte) & 0xc0) == 0x80;
}

// The length of the character at `p`, with `available` bytes left: a whole valid UTF-8
// sequence, or 1 for a byte that starts none.
int32 character_length(const char* p, int32 available)
{
    uint8 lead = uint8(*p);
    int32 length = lead < 0x80 ? 1
        : (lead & 0xe0) == 0xc0 ? 2
        : (lead & 0xf0) == 0xe0 ? 3
        : (lead & 0xf8) == 0xf0 ? 4
                                : 1;
    if (length == 1 || length > available || !g_utf8_validate(p, length, nullptr))
        return 1;
    return length;
}

// The text as pango is given it: byte for byte the same, invalid bytes replaced by "?".
std::string drawable(const std::string& text)
{
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return text;
    std::string shown = text;
    int32 length = int32(shown.size());
    for (int32 i = 0; i < length;) {
        int32 n = character_length(shown.data() + i, length - i);
        if (n == 1 && uint8(shown[size_t(i)]) >= 0x80)
            shown[size_t(i)] = '?';
        i += n;
    }
    return shown;
}

std::string without_line_breaks(const char* text)
{
    std::string kept;
    for (const char* p = text; *p; p++) {
        if (*p != '\n' && *p != '\r')
            kept += *p;
    }
    return kept;
}

int32 current_int32(const BView* view, const char* name, int32 fallback)
{
    BWindow* window = view->Window();
    BMessage* message = window ? window->CurrentMessage() : nullptr;
    int32 value = fallback;
    if (message)
        message->FindInt32(name, &value);
    return value;
}


} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags | B_PULSE_NEEDED), fTextRect(textRect)
{
    SetViewColor(platform::style::kField);
}

BTextView::~BTextView() = default;

// Boundaries.

int32 BTextView::NextBoundary(int32 offset) const
{
    int32 length = TextLength();
    if (offset >= length)
        return length;
    return offset + character_length(fText.data() + offset, length - offset);
}

int32 BTextView::PreviousBoundary(int32 offset) const
{
    if (offset <= 0)
        return 0;
    // A character is at most four bytes: the nearest byte that is not a continuation starts
    // it, if the sequence it starts ends exactly here; otherwise the byte just before stands
    // alone.
    for (int32 back = 1; back <= 4 && offset - back >= 0; back++) {
        int32 start = offset - back;
        if (is_continuation(fText[size_t(start)]))
            continue;
        int32 length = character_length(fText.data() + start, TextLength() - start);
        return length == back ? start : offset - 1;
    }
    return offset - 1;
}

namespace {

// The boundary at or before `offset` in `text`, for offsets that come from outside.
int32 snap_to_boundary(const std::string& text, int32 offset)
{
    int32 length = int32(text.size());
    if (offset <= 0)
        return 0;
    if (offset >= length)
        return length;
    if (!is_continuation(text[size_t(offset)]))
        return offset;
    for (int32 back = 1; back <= 3 && offset - back >= 0; back++) {
        int32 start = offset - back;
        if (is_continuation(text[size_t(start)]))
            continue;
        return character_length(text.data() + start, length - start) > back ? start : offset;
    }
    return offset;
}

} // namespace

// Words.

bool BTextView::IsWordAt(int32 offset) const
{
    int32 length = TextLength();
    if (offset < 0 || offset >= length)
        return false;
    const char* p = fText.data() + offset;
    if (character_length(p, length - offset) == 1 && uint8(*p) >= 0x80)
        return true;
    gunichar c = g_utf8_get_char(p);
    return c == '_' || g_unichar_isalnum(c);
}

int32 BTextView::PreviousWordStart(int32 offset) const
{
    while (offset > 0 && !IsWordAt(PreviousBoundary(offset)))
        offset = PreviousBoundary(offset);
    while (offset > 0 && IsWordAt(PreviousBoundary(offset)))
        offset = PreviousBoundary(offset);
    return offset;
}

int32 BTextView::NextWordEnd(int32 offset) const
{
    int32 length = TextLength();
    while (offset < length && !IsWordAt(offset))
        offset = NextBoundary(offset);
    while (offset < length && IsWordAt(offset))
        offset = NextBoundary(offset);
    return offset;
}

void BTextView::SelectWordAt(BPoint where)
{
    // The character under the pointer: the one after the nearest boundary, or the one before
    // it when the pointer is left of that boundary (or the text ends there).
    int32 length = TextLength();
    int32 at = OffsetAt(where);
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    float x = TextX() + platform::x_at_offset(font, shown.c_str(), int32(shown.size()), at);
    if (at > 0 && (at >= length || where.x < x))
        at = PreviousBoundary(at);
    // A word, or the run of blanks and signs between two.
    bool word = IsWordAt(at);
    int32 start = at;
    int32 end = at;
    while (start > 0 && IsWordAt(PreviousBoundary(start)) == word)
        start = PreviousBoundary(start);
    while (end < length && IsWordAt(end) == word)
        end = NextBoundary(end);
    Select(start, end);
}

// Undo and the primary selection.

void BTextView::RememberForUndo(bool typing)
{
    if (typing && fTyping && fCanUndo && fSelStart == fSelEnd)
        return;
    fUndoText = fText;
    fUndoStart = fSelStart;
    fUndoEnd = fSelEnd;
    fCanUndo = true;
    fTyping = typing;
}

void BTextView::Undo()
{
    if (!fCanUndo)
        return;
    // What is undone becomes the step Ctrl+Z brings back next.
    std::swap(fText, fUndoText);
    std::swap(fSelStart, fUndoStart);
    std::swap(fSelEnd, fUndoEnd);
    fAnchor = fSelStart;
    fTyping = false;
    fModified = true;
    ScrollToCaret();
    Invalidate();
    TextChanged();
}

// Backspace and Delete: the selection, or from the caret back to `start` (on to `end`). Undo
// brings back the caret as it was, not the range removed.
void BTextView::DeleteBack(int32 start, bool selection)
{
    if (selection || start == fSelStart)
        return ReplaceSelection(std::string());
    RememberForUndo(false);
    fRemembered = true;
    fSelStart = start;
    ReplaceSelection(std::string());
}

void BTextView::DeleteOn(int32 end, bool selection)
{
    if (selection || end == fSelEnd)
        return ReplaceSelection(std::string());
    RememberForUndo(false);
    fRemembered = true;
    fSelEnd = end;
    ReplaceSelection(std::string());
}

void BTextView::OfferPrimary()
{
    platform::ViewHost* host = Host();
    if (fSelStart != fSelEnd && host)
        host->HostSetPrimary(fText.substr(size_t(fSelStart), size_t(fSelEnd - fSelStart)));
}

// Geometry.

float BTextView::TextX() const
{
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    float width = platform::measure_text(font, shown.c_str(), int32(shown.size())).width;
    float room = fTextRect.Width() + 1;
    float x = fTextRect.left;
    // Alignment only places a text that fits; a longer one scrolls from the left edge. One
    // pixel stays free on the right for the caret.
    if (width + 1 < room) {
        if (fAlign == B_ALIGN_CENTER)
            x += std::floor((room - width) / 2);
        else if (fAlign == B_ALIGN_RIGHT)
            x += std::floor(room - width - 1);
    }
    return x - fScroll;
}

int32 BTextView::OffsetAt(BPoint where) const
{
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    int32 offset = platform::offset_at_x(font, shown.c_str(), int32(shown.size()),
                                         where.x - TextX());
    return snap_to_boundary(fText, offset);
}

void BTextView::ScrollToCaret()
{
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    int32 length = int32(shown.size());
    float width = platform::measure_text(font, shown.c_str(), length).width;
    float room = fTextRect.Width() + 1;
    if (width + 1 <= room) {
        fScroll = 0;
        return;
    }
    int32 caret = fAnchor == fSelStart ? fSelEnd : fSelStart;
    float x = platform::x_at_offset(font, shown.c_str(), length, caret);
    // The least movement that brings the caret in; the end of the text never scrolls further
    // left than the right edge.
    if (x < fScroll)
        fScroll = x;
    else if (x > fScroll + room - 1)
        fScroll = x - (room - 1);
    fScroll = std::round(std::clamp(fScroll, 0.0f, width + 1 - room));
}

// Text and selection.

void BTextView::SetText(const char* text)
{
    fText = text ? text : "";
    fCanUndo = false;
    fTyping = false;
    fAnchor = fSelStart = fSelEnd = TextLength();
    fModified = false;
    fScroll = 0;
    ScrollToCaret();
    Invalidate();
}

void BTextView::Insert(const char* text)
{
    if (!text || !*text)
        return;
    size_t length = std::strlen(text);
    fText.insert(size_t(fSelStart), text, length);
    fAnchor = fSelStart = fSelEnd = fSelStart + int32(length);
    ScrollToCaret();
    Invalidate();
}

void BTextView::Delete(int32 start, int32 finish)
{
    start = snap_to_boundary(fText, start);
    finish = snap_to_boundary(fText, finish);
    if (start > finish)
        std::swap(start, finish);
    if (start == finish)
        return;
    fText.erase(size_t(start), size_t(finish - start));
    fAnchor = fSelStart = fSelEnd = start;
    ScrollToCaret();
    Invalidate();
}

void BTextView::Select(int32 start, int32 finish)
{
    start = snap_to_boundary(fText, start);
    finish = snap_to_boundary(fText, finish);
    fAnchor = start;
    fSelStart = std::min(start, finish);
    fSelEnd = std::max(start, finish);
    fTyping = false;
    ScrollToCaret();
    Invalidate();
}

void BTextView::SelectAll()
{
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
    if (start)
        *start = fSelStart;
    if (finish)
        *finish = fSelEnd;
}

void BTextView::MoveCaret(int32 offset, bool extend)
{
    if (!extend)
        fAnchor = offset;
    fSelStart = std::min(fAnchor, offset);
    fSelEnd = std::max(fAnchor, offset);
    fTyping = false;
    ScrollToCaret();
    Invalidate();
}

void BTextView::ReplaceSelection(const std::string& text, bool typing)
{
    if (text.empty() && fSelStart == fSelEnd)
        return;
    if (!fRemembered)
        RememberForUndo(typing);
    fRemembered = false;
    fText.replace(size_t(fSelStart), size_t(fSelEnd - fSelStart), text);
    fAnchor = fSelStart = fSelEnd = fSelStart + int32(text.size());
    fModified = true;
    ScrollToCaret();
    Invalidate();
    TextChanged();
}

void BTextView::MakeEditable(bool editable)
{
    if (editable == fEditable)
        return;
    fEditable = editable;
    SetViewColor(editable ? platform::style::kField : platform::style::kDisabledField);
    Invalidate();
}

void BTextView::SetAlignment(alignment flag)
{
    if (flag == fAlign)
        return;
    fAlign = flag;
    Invalidate();
}

void BTextView::SetTextRect(BRect rect)
{
    if (rect == fTextRect)
        return;
    fTextRect = rect;
    ScrollToCaret();
    Invalidate();
}

// The clipboard.

void BTextView::Copy()
{
    platform::ViewHost* host = Host();
    if (fSelStart == fSelEnd || !host)
        return;
    host->HostSetClipboard(fText.substr(size_t(fSelStart), size_t(fSelEnd - fSelStart)));
}

void BTextView::Cut()
{
    if (!fEditable || fSelStart == fSelEnd)
        return;
    Copy();
    ReplaceSelection(std::string());
}

void BTextView::Paste()
{
    // The text comes later, as a message, since a clipboard another program owns answers
    // through the display.
    if (platform::ViewHost* host = Host(); fEditable && host)
        host->HostRequestClipboard(this);
}

void BTextView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case platform::kClipboardTextMessage: {
        const char* text = nullptr;
        if (!fEditable || message->FindString("text", &text) != B_OK || !text)
            break;
        ShowCaret();
        ReplaceSelection(without_line_breaks(text));
        // The answer may come after the focus has moved on: then nothing else would commit.
        if (fModified && !IsFocus()) {
            fModified = false;
            Commit();
        }
        break;
    }
    case kCommitLater:
        if (fModified && !IsFocus()) {
            fModified = false;
            Commit();
        }
        break;
    default:
        BView::MessageReceived(message);
        break;
    }
}

// Focus.

bool BTextView::NavigableNow() const
{
    return fEditable && BView::NavigableNow();
}

BView* BTextView::FocusShownBy() const
{
    return nullptr;
}

void BTextView::MakeFocus(bool focus)
{
    if (focus && !fEditable)
        return;
    bool had = IsFocus();
    BView::MakeFocus(focus);
    if (focus && IsFocus())
        ShowCaret();
    if (focus && !had && IsFocus()) {
        // Coming in from elsewhere selects the whole text, so typing replaces it; a click
        // places the caret afterwards.
        SelectAll();
    } else if (!focus && had && !IsFocus() && fModified) {
        fModified = false;
        Commit();
    }
}

// Input.

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (!fEditable || numBytes <= 0)
        return;
    uint32 modifiers = uint32(current_int32(this, "modifiers", 0));
    bool shift = modifiers & B_SHIFT_KEY;
    int32 caret = fAnchor == fSelStart ? fSelEnd : fSelStart;
    bool selection = fSelStart != fSelEnd;
    uint8 key = numBytes == 1 ? uint8(bytes[0]) : 0;
    ShowCaret();

    if (modifiers & B_COMMAND_KEY) {
        switch (key) {
        case B_LEFT_ARROW:
            MoveCaret(PreviousWordStart(caret), shift);
            if (shift)
                OfferPrimary();
            return;
        case B_RIGHT_ARROW:
            MoveCaret(NextWordEnd(caret), shift);
            if (shift)
                OfferPrimary();
            return;
        case B_BACKSPACE:
            DeleteBack(PreviousWordStart(caret), selection);
            return;
        case B_DELETE:
            DeleteOn(NextWordEnd(caret), selection);
            return;
        default:
            break;
        }
        switch (numBytes == 1 ? g_ascii_tolower(bytes[0]) : 0) {
        case 'a':
            SelectAll();
            OfferPrimary();
            break;
        case 'z':
            Undo();
            break;
        case 'c':
            Copy();
            break;
        case 'x':
            Cut();
            break;
        case 'v':
            Paste();
            break;
        }
        return;
    }

    switch (key) {
    case B_BACKSPACE:
        DeleteBack(PreviousBoundary(caret), selection);
        return;
    case B_DELETE:
        DeleteOn(NextBoundary(caret), selection);
        return;
    case B_LEFT_ARROW:
        if (shift || !selection)
            MoveCaret(PreviousBoundary(caret), shift);
        else
            MoveCaret(fSelStart, false);
        break;
    case B_RIGHT_ARROW:
        if (shift || !selection)
            MoveCaret(NextBoundary(caret), shift);
        else
            MoveCaret(fSelEnd, false);
        break;
    // One line: up leads to its start, down to its end.
    case B_HOME:
    case B_UP_ARROW:
        MoveCaret(0, shift);
        break;
    case B_END:
    case B_DOWN_ARROW:
        MoveCaret(TextLength(), shift);
        break;
    case B_ENTER:
        fModified = false;
        Commit();
        return;
    default:
        // Other control keys (Escape, Tab with a modifier, the function keys) are not text,
        // nor is a key held with Alt: that is a shortcut, for whoever has one.
        if ((numBytes == 1 && (key < 0x20 || key == 0x7f)) || (modifiers & B_OPTION_KEY))
            return;
        ReplaceSelection(without_line_breaks(std::string(bytes, size_t(numBytes)).c_str()), true);
        return;
    }
    // A move: with Shift it selected.
    if (shift)
        OfferPrimary();
}

void BTextView::KeyUp(const char* bytes, int32 numBytes)
{
    BView::KeyUp(bytes, numBytes);
}

void BTextView::MouseDown(BPoint where)
{
    if (!fEditable)
        return;
    MakeFocus(true);
    ShowCaret();
    uint32 modifiers = uint32(current_int32(this, "modifiers", 0));
    int32 clicks = current_int32(this, "clicks", 1);
    int32 buttons = current_int32(this, "buttons", B_PRIMARY_MOUSE_BUTTON);
    if ((buttons & B_TERTIARY_MOUSE_BUTTON) && !(buttons & B_PRIMARY_MOUSE_BUTTON)) {
        // The middle button pastes the primary selection where it clicks.
        MoveCaret(OffsetAt(where), false);
        if (platform::ViewHost* host = Host())
            host->HostRequestPrimary(this);
        return;
    }
    if (clicks >= 3) {
        SelectAll();
        OfferPrimary();
        return;
    }
    if (clicks == 2) {
        SelectWordAt(where);
        OfferPrimary();
        return;
    }
    MoveCaret(OffsetAt(where), modifiers & B_SHIFT_KEY);
    fSelecting = true;
    SetMouseEventMask(B_POINTER_EVENTS);
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fSelecting)
        return;
    if (current_int32(this, "buttons", B_PRIMARY_MOUSE_BUTTON) == 0) {
        // The release happened where this view does not hear it.
        fSelecting = false;
        OfferPrimary();
        return;
    }
    MoveCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint where)
{
    if (fSelecting) {
        MoveCaret(OffsetAt(where), true);
        OfferPrimary();
    }
    fSelecting = false;
}

void BTextView::ShowCaret()
{
    if (!fCaretShown)
        Invalidate(CaretRect());
    fCaretShown = true;
    fCaretSince = system_time();
}

void BTextView::Pulse()
{
    if (!ShowsFocus() || fSelStart != fSelEnd)
        return;
    bigtime_t now = system_time();
    if (now - fCaretSince < kCaretSteady)
        return;
    fCaretShown = !fCaretShown;
    fCaretSince = now;
    Invalidate(CaretRect());
}

void BTextView::WindowActivated(bool active)
{
    BView::WindowActivated(active);
    // Back in front, the caret shows at once.
    if (active)
        ShowCaret();
}

void BTextView::SetFlags(uint32 flags)
{
    // The caret's blink needs the pulse, whatever flags the view is given.
    BView::SetFlags(flags | B_PULSE_NEEDED);
}

BRect BTextView::CaretRect() const
{
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    float baseline = platform::style::CenteredBaseline(font, fTextRect);
    font_height height = platform::font_metrics(font);
    float x = std::floor(TextX() + platform::x_at_offset(font, shown.c_str(), int32(shown.size()),
                                                        fSelEnd));
    BRect caret(x, std::floor(baseline - height.ascent), x,
                std::ceil(baseline + height.descent) - 1);
    return caret;
}

// Drawing.

void BTextView::Draw(BRect)
{
    if (IsFocusChanging() && !IsFocus() && fModified) {
        if (BWindow* window = Window()) {
            // A view is not a handler of its window until it needs to post to itself.
            if (Looper() != window)
                window->AddHandler(this);
            BMessage later(kCommitLater);
            window->PostMessage(&later, this);
        }
    }

    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BFont font;
    GetFont(&font);
    std::string shown = drawable(fText);
    int32 length = int32(shown.size());
    ScrollToCaret();
    float x = TextX();
    float baseline = platform::style::CenteredBaseline(font, fTextRect);
    font_height height = platform::font_metrics(font);
    BRect line(fTextRect.left, std::floor(baseline - height.ascent), fTextRect.right,
               std::ceil(baseline + height.descent) - 1);
    line = line & fTextRect;
    bool focused = fEditable && IsFocus();

    platform::style::EditLine edit;
    edit.text = shown.c_str();
    edit.length = length;
    edit.x = x;
    edit.baseline = baseline;
    edit.line = line;
    edit.editable = fEditable;
    edit.selectionStart = fSelStart;
    edit.selectionEnd = fSelEnd;
    edit.showSelection = focused;
    if (focused && fCaretShown && ShowsFocus() && fSelStart == fSelEnd)
        edit.caret = fSelEnd;
    // One pixel beyond the text rectangle on the right, where a caret at the very end goes.
    BRect clip(fTextRect.left, fTextRect.top, fTextRect.right + 1, fTextRect.bottom);
    platform::style::EditText(painter.Canvas(), clip, font, edit);
}
