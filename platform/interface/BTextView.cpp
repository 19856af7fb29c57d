// One line of editable text. The text is kept as UTF-8 bytes; the caret and both ends of the
// selection are byte offsets that only ever stop on character boundaries, where a byte that
// starts no valid sequence counts as a character of its own. The selection runs from the
// anchor (where a drag or a Shift-extension started) to the caret, in either direction.
//
// Pango does the measuring and drawing; it is handed the text with every invalid byte shown as
// "?", so that its byte offsets stay ours and it has nothing to complain about.
#include "platform/interface/BTextView.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/TextLayout.h"
#include "platform/interface/ViewHost.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Posted to itself by a view that finds, while drawing, that it lost the focus after a change:
// the commit runs as a message of its own rather than inside the window's paint pass.
constexpr uint32 kCommitLater = '_TVC';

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
    : BView(frame, name, resizingMode, flags), fTextRect(textRect)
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
    ScrollToCaret();
    Invalidate();
}

void BTextView::ReplaceSelection(const std::string& text)
{
    if (text.empty() && fSelStart == fSelEnd)
        return;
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

    if (modifiers & B_COMMAND_KEY) {
        switch (numBytes == 1 ? g_ascii_tolower(bytes[0]) : 0) {
        case 'a':
            SelectAll();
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

    switch (numBytes == 1 ? uint8(bytes[0]) : 0) {
    case B_BACKSPACE:
        if (!selection && caret > 0)
            fSelStart = PreviousBoundary(caret);
        ReplaceSelection(std::string());
        return;
    case B_DELETE:
        if (!selection && caret < TextLength())
            fSelEnd = NextBoundary(caret);
        ReplaceSelection(std::string());
        return;
    case B_LEFT_ARROW:
        if (shift || !selection)
            MoveCaret(PreviousBoundary(caret), shift);
        else
            MoveCaret(fSelStart, false);
        return;
    case B_RIGHT_ARROW:
        if (shift || !selection)
            MoveCaret(NextBoundary(caret), shift);
        else
            MoveCaret(fSelEnd, false);
        return;
    // One line: up leads to its start, down to its end.
    case B_HOME:
    case B_UP_ARROW:
        MoveCaret(0, shift);
        return;
    case B_END:
    case B_DOWN_ARROW:
        MoveCaret(TextLength(), shift);
        return;
    case B_ENTER:
        fModified = false;
        Commit();
        return;
    default:
        break;
    }
    // Other control keys (Escape, Tab with a modifier, the function keys) are not text.
    if (numBytes == 1 && (uint8(bytes[0]) < 0x20 || uint8(bytes[0]) == 0x7f))
        return;
    ReplaceSelection(without_line_breaks(std::string(bytes, size_t(numBytes)).c_str()));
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
    uint32 modifiers = uint32(current_int32(this, "modifiers", 0));
    int32 clicks = current_int32(this, "clicks", 1);
    if (clicks >= 2) {
        SelectAll();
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
        return;
    }
    MoveCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint where)
{
    if (fSelecting)
        MoveCaret(OffsetAt(where), true);
    fSelecting = false;
}

void BTextView::Pulse()
{
    // The caret does not blink: a steady caret gives the same picture of a window every time.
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

    platform::PaintContext* context = BeginPainting();
    if (!context)
        return;
    cairo_t* cr = context->cr;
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

    cairo_save(cr);
    // One pixel beyond the text rectangle on the right, where a caret at the very end goes.
    cairo_rectangle(cr, fTextRect.left, fTextRect.top, fTextRect.Width() + 2,
                    fTextRect.Height() + 1);
    cairo_clip(cr);
    if (focused && fSelStart != fSelEnd) {
        float from = x + platform::x_at_offset(font, shown.c_str(), length, fSelStart);
        float to = x + platform::x_at_offset(font, shown.c_str(), length, fSelEnd);
        platform::style::FillRect(
            cr, BRect(std::floor(from), line.top, std::ceil(to) - 1, line.bottom),
            platform::style::kSelection);
    }
    platform::style::SetColor(cr, fEditable ? platform::style::kText
                                            : platform::style::kDisabledText);
    platform::draw_text(cr, font, shown.c_str(), length, x, baseline);
    if (focused && fSelStart == fSelEnd) {
        float caret = std::floor(x + platform::x_at_offset(font, shown.c_str(), length, fSelEnd));
        platform::style::FillRect(cr, BRect(caret, line.top, caret, line.bottom),
                                  platform::style::kText);
    }
    cairo_restore(cr);
    EndPainting(context);
}
