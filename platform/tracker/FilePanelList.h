// FilePanelList: the file panel's list of a folder's entries — rows of an icon and a name, a
// selection, a scroll bar beside the rows — since the interface kit has no list or scroll
// views. It draws through the style painter, so it looks like the other controls.
//
// The list scrolls with the mouse wheel, the scroll bar and the keys that move the selection;
// typing the first letters of a name selects the first row that can be chosen whose name
// starts with them (a pause of a second starts a new prefix). Icons are looked up when a row
// is first drawn, so a large folder costs only the rows that are seen. The list asks its
// panel window what a choice means (FilePanelWindow).
#pragma once

#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class FilePanelWindow;
class ViewPainter;

class FilePanelList : public BView {
public:
    struct Entry {
        std::string name;
        std::string path;
        bool folder = false;  // a folder, or a link to one
        bool regular = false; // a plain file, or a link to one
        bool link = false;
        bool selectable = false;
        bool chooseable = false;
        std::unique_ptr<BBitmap> icon;
        bool iconLooked = false;
    };

    static constexpr float kRowHeight = 20;
    // How far one step of the wheel scrolls: three rows, as desktops do.
    static constexpr float kWheelStep = 3 * kRowHeight;
    // Letters typed closer together than this extend the prefix; after it, one starts anew.
    static constexpr bigtime_t kTypeAheadPause = 1000000;

    FilePanelList(BRect frame, FilePanelWindow* panel);

    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return fEntries; }
    bool IsSelected(int32 index) const { return fSelected[size_t(index)]; }
    std::vector<int32> Selection() const;
    // The row's rectangle in the view, where it is drawn now.
    BRect RowFrame(int32 index) const;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MakeFocus(bool focus) override;
    void FrameResized(float width, float height) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void KeyUp(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;

protected:
    bool HandlesEnter() const override;

private:
    void DrawRow(platform::ViewPainter& painter, int32 index, const BFont& font);

    // Inside the frame, left of the scroll bar.
    BRect RowArea() const;
    // The scroll bar's column, its shadow line included; the track is right of that line.
    BRect BarRect() const;
    BRect TrackRect() const;
    BRect ThumbRect() const;
    float ContentHeight() const;
    float MaxScroll() const;
    void ScrollTo(float offset);
    void ScrollToShow(int32 index);
    int32 RowAt(BPoint where) const;
    int32 RowsPerPage() const;
    // The nearest selectable row from `from` on in the direction of `step`, or -1.
    int32 SelectableFrom(int32 from, int32 step) const;

    void SelectOnly(int32 index);
    void ChangeSelection(int32 index, uint32 modifiers);
    void MoveCursor(int32 to, int32 step);
    void TypeAhead(const char* bytes, int32 numBytes);

    FilePanelWindow* fPanel;
    std::vector<Entry> fEntries;
    std::vector<bool> fSelected;
    int32 fAnchor = -1;
    int32 fCursor = -1;
    float fScroll = 0;
    bool fDragging = false;
    float fDragOffset = 0;
    bool fTookEnter = false;
    std::string fTyped;
    bigtime_t fLastTyped = 0;
};

} // namespace platform
