/*
 * Draws a folder's entries as rows of one height and turns mouse, wheel and key input into a
 * selection and a scroll offset. SetEntries replaces the rows and resets selection and offset with
 * them. Drawing and hit testing both work out positions from the view's bounds and fScroll, so no
 * row position is stored. A selection the user changes is reported to the panel window with
 * ListSelectionChanged, and a double click or an opening key with ListRowInvoked, which may
 * replace the rows before it returns.
 */
#include "platform/tracker/FilePanelList.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/tracker/FilePanelWindow.h"
#include "platform/tracker/FitText.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr float kIconSize = 16;
constexpr float kScrollBarWidth = 15;
constexpr float kMinThumb = 20;

// Folded for comparing without regard to case, as a person reads names.
std::string folded(const char* text, gssize length = -1)
{
    // g_utf8_casefold needs valid UTF-8, but a file name may hold any bytes; such a name is
    // returned unfolded and compares byte for byte.
    if (!g_utf8_validate(text, length, nullptr))
        return std::string(text, length < 0 ? std::string(text).size() : size_t(length));
    gchar* fold = g_utf8_casefold(text, length);
    std::string result = fold;
    g_free(fold);
    return result;
}

} // namespace

FilePanelList::FilePanelList(BRect frame, FilePanelWindow* panel)
    : BView(frame, "list", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS),
      fPanel(panel)
{
    SetViewColor(style::kField);
}

void FilePanelList::SetEntries(std::vector<Entry> entries)
{
    fEntries = std::move(entries);
    // One flag per entry, at the same index. The anchor and cursor are row numbers too, so they
    // must not outlive the rows they counted.
    fSelected.assign(fEntries.size(), false);
    fAnchor = -1;
    fCursor = -1;
    fScroll = 0;
    fDragging = false;
    fTyped.clear();
    Invalidate();
}

std::vector<int32> FilePanelList::Selection() const
{
    std::vector<int32> chosen;
    for (size_t i = 0; i < fSelected.size(); i++) {
        if (fSelected[i])
            chosen.push_back(int32(i));
    }
    return chosen;
}

BRect FilePanelList::RowFrame(int32 index) const
{
    BRect area = RowArea();
    // With fScroll at 30, row 2 starts at 2 * 20 - 30 = 10 pixels below the area's top. Rows
    // scrolled away get frames outside the area.
    float top = area.top + float(index) * kRowHeight - fScroll;
    return BRect(area.left, top, area.right, top + kRowHeight - 1);
}

BRect FilePanelList::RowArea() const
{
    BRect b = Bounds();
    // Both edges of a rectangle are inclusive. In a view whose right edge is 299 the rows end at
    // 284 and the bar runs from 285 to 298, leaving one pixel for the frame.
    return BRect(b.left + 1, b.top + 1, b.right - kScrollBarWidth, b.bottom - 1);
}

BRect FilePanelList::BarRect() const
{
    BRect b = Bounds();
    return BRect(b.right - kScrollBarWidth + 1, b.top + 1, b.right - 1, b.bottom - 1);
}

BRect FilePanelList::TrackRect() const
{
    BRect bar = BarRect();
    return BRect(bar.left + 1, bar.top, bar.right, bar.bottom);
}

float FilePanelList::ContentHeight() const
{
    return float(fEntries.size()) * kRowHeight;
}

float FilePanelList::MaxScroll() const
{
    // Height() is one less than the number of pixels, hence the + 1. Ten rows in an area of 150
    // pixels give 200 - 150 = 50; rows that all fit give 0.
    return std::max(0.0f, ContentHeight() - (RowArea().Height() + 1));
}

BRect FilePanelList::ThumbRect() const
{
    BRect track = TrackRect();
    float trackHeight = track.Height() + 1;
    float visible = RowArea().Height() + 1;
    float content = ContentHeight();
    // The invalid rectangle means there is no thumb, and MouseDown tests for it. Leaving here also
    // keeps MaxScroll() above zero for the division below.
    if (content <= visible || trackHeight <= 0)
        return BRect();
    // A track and area of 200 pixels with 1000 pixels of rows give a thumb of 40; with 10000 it
    // would be 4 and is raised to 20.
    float height = std::min(trackHeight,
                            std::max(kMinThumb, std::floor(trackHeight * visible / content)));
    // The thumb moves over what the track leaves free: with a thumb of 40 in 200 and fScroll at
    // 400 of 800, it sits 80 pixels down. MouseMoved does the reverse.
    float top = track.top + std::floor((trackHeight - height) * fScroll / MaxScroll());
    return BRect(track.left, top, track.right, top + height - 1);
}

void FilePanelList::AttachedToWindow()
{
    // A handler of its window, so that what a display or a script sends the list (the wheel,
    // keys) may be addressed to it.
    if (Window() && Looper() != Window())
        Window()->AddHandler(this);
}

void FilePanelList::Draw(BRect)
{
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BRect area = RowArea();
    style::ListField(painter.Canvas(), area);
    BFont font;
    GetFont(&font);
    if (!fEntries.empty()) {
        // Rows partly in view are included: in an area of 150 pixels with fScroll at 30, first is
        // 30 / 20 = 1 and last is 179 / 20 = 8.
        int32 first = std::max<int32>(0, int32(fScroll / kRowHeight));
        int32 last = std::min<int32>(int32(fEntries.size()) - 1,
                                     int32((fScroll + area.Height()) / kRowHeight));
        for (int32 i = first; i <= last; i++)
            DrawRow(painter, i, font);
    }
    // Rows cut at the edges spill onto the frame and the bar; both are drawn over them.
    style::ScrollBar(painter.Canvas(), BarRect(), ThumbRect());
    style::ListFrame(painter.Canvas(), Bounds(), IsFocus());
}

void FilePanelList::DrawRow(ViewPainter& painter, int32 index, const BFont& font)
{
    Entry& entry = fEntries[size_t(index)];
    BRect area = RowArea();
    BRect frame = RowFrame(index);
    style::ListRow(painter.Canvas(), frame & area, fSelected[size_t(index)]);
    if (!entry.iconLooked) {
        // Set before the lookup, so that a row without an icon is not looked up again at each
        // draw. Its icon stays null and the label keeps its place.
        entry.iconLooked = true;
        auto icon = std::make_unique<BBitmap>(BRect(0, 0, kIconSize - 1, kIconSize - 1), B_RGBA32);
        BNode node(entry.path.c_str());
        BNodeInfo info(&node);
        if (info.GetTrackerIcon(icon.get(), B_MINI_ICON) == B_OK)
            entry.icon = std::move(icon);
    }
    float iconTop = frame.top + std::floor((kRowHeight - kIconSize) / 2);
    if (entry.icon)
        DrawBitmap(entry.icon.get(), BPoint(area.left + 4, iconTop));
    float x = area.left + 4 + kIconSize + 6;
    std::string label = fit_text(font, entry.name, area.right - 4 - x, false);
    style::Label(painter.Canvas(), font, label.c_str(), x, style::CenteredBaseline(font, frame),
                 entry.selectable);
}

void FilePanelList::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
    Invalidate();
}

void FilePanelList::FrameResized(float, float)
{
    // Taller, the list may have room for rows that were scrolled away: never leave space
    // below the last row while rows above are hidden.
    fScroll = std::clamp(fScroll, 0.0f, MaxScroll());
    Invalidate();
}

void FilePanelList::ScrollTo(float offset)
{
    // Callers may pass offsets beyond either end, as the wheel and paging do. Rounding keeps the
    // rows on whole pixels.
    float clamped = std::clamp(std::round(offset), 0.0f, MaxScroll());
    if (clamped == fScroll)
        return;
    fScroll = clamped;
    Invalidate();
}

void FilePanelList::ScrollToShow(int32 index)
{
    // Scrolls no further than needed. With 150 pixels visible and fScroll at 0, row 9 ends at 200,
    // so the list goes to 50 and the row touches the lower edge; a row fully in view moves
    // nothing.
    float top = float(index) * kRowHeight;
    float visible = RowArea().Height() + 1;
    if (top < fScroll)
        ScrollTo(top);
    else if (top + kRowHeight > fScroll + visible)
        ScrollTo(top + kRowHeight - visible);
}

int32 FilePanelList::RowAt(BPoint where) const
{
    BRect area = RowArea();
    if (!area.Contains(where))
        return -1;
    // At 15 pixels down with fScroll at 30, the row is 45 / 20, rounded down to 2. The space below
    // the last row gives -1.
    auto index = int32(std::floor((where.y - area.top + fScroll) / kRowHeight));
    return index < int32(fEntries.size()) ? index : -1;
}

int32 FilePanelList::RowsPerPage() const
{
    // One row less than fits, so a row of the old page stays in view: 150 pixels hold 7 rows and a
    // page moves 6. At least 1, or the page keys would stand still in a low list.
    return std::max<int32>(1, int32((RowArea().Height() + 1) / kRowHeight) - 1);
}

int32 FilePanelList::SelectableFrom(int32 from, int32 step) const
{
    // `step` must be 1 or -1; with 0 the loop would not end on a row that cannot be selected.
    for (int32 i = from; i >= 0 && i < int32(fEntries.size()); i += step) {
        if (fEntries[size_t(i)].selectable)
            return i;
    }
    return -1;
}

void FilePanelList::SelectOnly(int32 index)
{
    // Neither redraws nor tells the panel: each caller does both afterwards. An index of -1 clears
    // the selection, the anchor and the cursor.
    std::fill(fSelected.begin(), fSelected.end(), false);
    if (index >= 0)
        fSelected[size_t(index)] = true;
    fAnchor = index;
    fCursor = index;
}

// A click: alone it selects the row; with Shift it selects from the anchor to the row, with
// the command key it adds or takes away the row, where the panel lets several be chosen.
void FilePanelList::ChangeSelection(int32 index, uint32 modifiers)
{
    bool multiple = fPanel->MultipleSelection();
    if (multiple && (modifiers & B_SHIFT_KEY) && fAnchor >= 0) {
        std::fill(fSelected.begin(), fSelected.end(), false);
        int32 from = std::min(fAnchor, index), to = std::max(fAnchor, index);
        // Rows that cannot be selected are passed over. The anchor stays, so with it at 3,
        // Shift-clicks on 6 and then 1 select 3 to 6 and then 1 to 3.
        for (int32 i = from; i <= to; i++)
            fSelected[size_t(i)] = fEntries[size_t(i)].selectable;
        fCursor = index;
    } else if (multiple && (modifiers & B_COMMAND_KEY)) {
        fSelected[size_t(index)] = !fSelected[size_t(index)];
        fAnchor = index;
        fCursor = index;
    } else {
        SelectOnly(index);
    }
    Invalidate();
    fPanel->ListSelectionChanged();
}

void FilePanelList::MouseDown(BPoint where)
{
    MakeFocus(true);
    int32 clicks = 1;
    int32 modifiers = 0;
    // The view's hook carries only the point; clicks and modifiers are read from the message being
    // handled. Without them this is a single plain click.
    if (BMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("clicks", &clicks);
        message->FindInt32("modifiers", &modifiers);
    }
    fTyped.clear();
    if (where.x >= BarRect().left) {
        BRect thumb = ThumbRect();
        if (!thumb.IsValid())
            return;
        // A click beside the thumb moves by the visible height less one row, so 150 pixels move
        // 130.
        float page = RowArea().Height() + 1 - kRowHeight;
        if (where.y < thumb.top) {
            ScrollTo(fScroll - page);
        } else if (where.y > thumb.bottom) {
            ScrollTo(fScroll + page);
        } else {
            fDragging = true;
            // Where in the thumb it was grabbed. MouseMoved takes this off again, so the thumb
            // does not jump to the pointer.
            fDragOffset = where.y - thumb.top;
            SetMouseEventMask(B_POINTER_EVENTS);
        }
        return;
    }
    int32 index = RowAt(where);
    if (index < 0 || !fEntries[size_t(index)].selectable)
        return;
    // The selection must be settled before the row is invoked, because the panel's Confirm reads
    // it back from this list.
    ChangeSelection(index, uint32(modifiers));
    if (clicks >= 2)
        fPanel->ListRowInvoked(index);
}

void FilePanelList::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fDragging)
        return;
    BRect track = TrackRect();
    float thumbHeight = ThumbRect().Height() + 1;
    // The reverse of ThumbRect: with 160 pixels of travel and 800 to scroll, a thumb top at 80
    // gives an offset of 400.
    float travel = track.Height() + 1 - thumbHeight;
    if (travel <= 0)
        return;
    float top = where.y - fDragOffset - track.top;
    ScrollTo(top / travel * MaxScroll());
}

void FilePanelList::MouseUp(BPoint)
{
    fDragging = false;
}

void FilePanelList::MessageReceived(BMessage* message)
{
    if (message->what != B_MOUSE_WHEEL_CHANGED) {
        BView::MessageReceived(message);
        return;
    }
    float steps = 0;
    if (message->FindFloat("be:wheel_delta_y", &steps) == B_OK)
        ScrollTo(fScroll + steps * kWheelStep);
}

void FilePanelList::MoveCursor(int32 to, int32 step)
{
    // Looks onward first, then back. Page Down from row 6 to row 12 in a list of ten is held to 9;
    // if 9 cannot be selected, the second search finds 8 or an earlier row.
    int32 index = SelectableFrom(std::clamp<int32>(to, 0, int32(fEntries.size()) - 1), step);
    if (index < 0)
        index = SelectableFrom(std::clamp<int32>(to, 0, int32(fEntries.size()) - 1), -step);
    if (index < 0)
        return;
    SelectOnly(index);
    ScrollToShow(index);
    Invalidate();
    fPanel->ListSelectionChanged();
}

void FilePanelList::TypeAhead(const char* bytes, int32 numBytes)
{
    // The time in the key's message counts, so keys that waited in the queue are judged by when
    // they were typed. The system's clock stands in when the message has none.
    bigtime_t when = system_time();
    if (BMessage* message = Window()->CurrentMessage())
        message->FindInt64("when", &when);
    // A key from before the last one (a clock that went back) starts anew as well.
    if (when - fLastTyped > kTypeAheadPause || when < fLastTyped)
        fTyped.clear();
    fLastTyped = when;
    // A space cannot start a prefix, but inside one it is part of the name.
    if (fTyped.empty() && bytes[0] == ' ')
        return;
    fTyped.append(bytes, size_t(numBytes));
    std::string prefix = folded(fTyped.c_str());
    for (size_t i = 0; i < fEntries.size(); i++) {
        const Entry& entry = fEntries[i];
        if (entry.selectable && folded(entry.name.c_str()).compare(0, prefix.size(), prefix) == 0) {
            // The row is already the only one selected, as when a second letter still fits it, so
            // there is nothing to redraw or report.
            if (fSelected[i] && Selection().size() == 1)
                return;
            SelectOnly(int32(i));
            ScrollToShow(int32(i));
            Invalidate();
            fPanel->ListSelectionChanged();
            return;
        }
    }
}

void FilePanelList::KeyDown(const char* bytes, int32 numBytes)
{
    // The flag belongs to one key press; clearing it here keeps an earlier Enter from counting for
    // this key.
    fTookEnter = false;
    if (numBytes < 1)
        return;
    int32 modifiers = 0;
    if (BMessage* message = Window()->CurrentMessage())
        message->FindInt32("modifiers", &modifiers);
    // Text, not a key of its own: the start of a name to look for.
    if (uint8(bytes[0]) >= 0x20 && uint8(bytes[0]) != 0x7f
        && !(modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY))) {
        // Bytes from 0x80 up pass the test too, so letters of several UTF-8 bytes are taken as
        // text.
        TypeAhead(bytes, numBytes);
        return;
    }
    if (numBytes != 1)
        return;
    fTyped.clear();
    int32 last = int32(fEntries.size()) - 1;
    switch (uint8(bytes[0])) {
    case B_BACKSPACE:
    case B_LEFT_ARROW:
        fPanel->GoUp();
        break;
    case B_UP_ARROW:
        // With no cursor yet, Up starts at the last row and Down at the first.
        MoveCursor(fCursor < 0 ? last : fCursor - 1, -1);
        break;
    case B_DOWN_ARROW:
        MoveCursor(fCursor < 0 ? 0 : fCursor + 1, 1);
        break;
    case B_PAGE_UP:
        MoveCursor(std::max(fCursor, 0) - RowsPerPage(), -1);
        break;
    case B_PAGE_DOWN:
        MoveCursor(std::max(fCursor, 0) + RowsPerPage(), 1);
        break;
    case B_HOME:
        MoveCursor(0, 1);
        break;
    case B_END:
        MoveCursor(last, -1);
        break;
    case B_RIGHT_ARROW:
    case B_ENTER: {
        bool enter = bytes[0] == B_ENTER;
        // Enter is left to the default button here. The right arrow skips this test and opens a
        // selected folder even where Enter would choose it.
        if (enter && !fPanel->EnterOpensSelection())
            break;
        std::vector<int32> chosen = Selection();
        if (chosen.size() == 1 && fEntries[size_t(chosen[0])].folder) {
            // The window asks whether Enter was ours only after this returns, when the folder
            // opened has no selection: remember, or the default button would take it too.
            fTookEnter = enter;
            fPanel->ListRowInvoked(chosen[0]);
        }
        break;
    }
    default:
        break;
    }
}

void FilePanelList::KeyUp(const char*, int32)
{
    fTookEnter = false;
}

bool FilePanelList::HandlesEnter() const
{
    return fTookEnter || fPanel->EnterOpensSelection();
}

} // namespace platform
