// BView: a rectangle of a window (or of a bitmap that accepts views) that draws itself and
// takes the mouse and the keyboard.
//
// Views form a tree; a parent owns its children and deletes them with itself. Frames are in
// the parent's coordinates, bounds in the view's own, both with the platform's inclusive
// edges. Drawing calls paint at once into the window's back buffer, clipped to the view; the
// window puts changed pixels on the screen when its loop is idle or when asked (Flush, Sync).
// Invalidate only marks: the window calls Draw for marked areas once, later.
#pragma once

#include "platform/app/BHandler.h"
#include "platform/interface/BFont.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"

#include <vector>

class BBitmap;
class BMessage;
class BScrollView;
class BWindow;

namespace platform {
class ViewHost;
class ViewTracker;
struct PaintContext;
class ViewPainter;
} // namespace platform

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // Hooks. The platform's own handling lives in the overrides of its controls; BView's own
    // implementations do nothing unless said.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void WindowActivated(bool active);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void Pulse();
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void TargetedByScrollView(BScrollView* scrollView);
    virtual void MakeFocus(bool focus = true);
    void MessageReceived(BMessage* message) override;

    // The tree.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return fParent; }
    BView* FindView(const char* name) const;
    BWindow* Window() const;

    // Geometry.
    BRect Frame() const { return fFrame; }
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    void ConvertToParent(BPoint* point) const;
    void ConvertFromParent(BPoint* point) const;
    void ConvertToScreen(BPoint* point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;

    virtual void SetFlags(uint32 flags);
    uint32 Flags() const { return fFlags; }
    virtual void SetResizingMode(uint32 mode);
    uint32 ResizingMode() const { return fResizingMode; }
    void SetEventMask(uint32 mask, uint32 options = 0);
    void SetMouseEventMask(uint32 mask, uint32 options = 0);

    // Visibility: Hide and Show nest; a view shows when it and its parents are not hidden.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    bool IsHidden(const BView* lookingFrom) const;

    // Colours and state.
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor({r, g, b, a}); }
    rgb_color ViewColor() const { return fViewColor; }
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor({r, g, b, a}); }
    rgb_color HighColor() const { return fState.high; }
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor({r, g, b, a}); }
    rgb_color LowColor() const { return fState.low; }
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;
    virtual void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const { return fState.mode; }
    void SetPenSize(float size);
    float PenSize() const { return fState.penSize; }
    void MovePenTo(BPoint where);
    BPoint PenLocation() const { return fState.pen; }
    void PushState();
    void PopState();

    // A picture drawn under the view's own drawing, after the view colour.
    void SetViewBitmap(const BBitmap* bitmap, BRect source, BRect destination,
                       uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
                       uint32 options = B_TILE_BITMAP);
    void SetViewBitmap(const BBitmap* bitmap, uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
                       uint32 options = B_TILE_BITMAP);
    void ClearViewBitmap();

    // Drawing, in the view's coordinates, clipped to the view.
    void StrokeLine(BPoint to, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint from, BPoint to, pattern p = B_SOLID_HIGH);
    void BeginLineArray(int32 count);
    void AddLine(BPoint from, BPoint to, rgb_color color);
    void EndLineArray();
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void DrawString(const char* text, BPoint where);
    void DrawString(const char* text, int32 length, BPoint where);
    void DrawString(const char* text);
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }

    void Invalidate();
    void Invalidate(BRect rect);
    // Push what the view drew to the screen (Flush) and wait until it is there (Sync).
    void Flush() const;
    void Sync() const;

    bool IsFocus() const;
    // True inside the Draw that follows a change of this view's focus (to it or away from it).
    bool IsFocusChanging() const { return fFocusChanging; }

protected:
    // Our own: what the view is attached to (its window or bitmap), for the platform's views.
    platform::ViewHost* Host() const { return fHost; }

    // Our own, for the window: whether Tab may stop here now; whether Enter is this view's own
    // key, so the default button does not also get it; which other view draws this one's focus
    // (a text control for its text field).
    virtual bool NavigableNow() const;
    virtual bool HandlesEnter() const { return false; }
    virtual BView* FocusShownBy() const { return nullptr; }
    // Our own: whether the window draws the style's focus mark over this view while it shows
    // the focus, for a view with no look of its own for it (a box that acts on a click).
    virtual bool WantsFocusMark() const { return false; }
    // Our own: whether the view shows the focus now: it has the focus and its window has the
    // keyboard. A window in the background shows no focus marks and no caret.
    bool ShowsFocus() const;

private:
    // The style painter's canvas for this view, for platform::ViewPainter, which pairs them.
    // Null when the view is not in a window or bitmap.
    platform::PaintContext* BeginPainting();
    void EndPainting(platform::PaintContext* context);

    friend class BWindow;
    friend class platform::ViewPainter;
    friend class BBitmap;
    friend class platform::ViewHost;
    friend class platform::ViewTracker;

    struct State {
        rgb_color high{0, 0, 0, 255};
        rgb_color low{255, 255, 255, 255};
        BFont font;
        drawing_mode mode = B_OP_COPY;
        float penSize = 1;
        BPoint pen;
    };
    struct Line {
        BPoint from;
        BPoint to;
        rgb_color color;
    };

    void Attach(platform::ViewHost* host);
    void Detach();
    void CallAllAttached();
    void CallAllDetached();
    BPoint HostOffset() const;
    BRect VisibleHostRect() const;
    void StrokeLines(const Line* lines, size_t count);
    void FillShape(BRect rect, pattern p, bool ellipse, bool fill);
    void DrawBackground(BRect hostArea);
    void FollowParent(float dw, float dh);
    void HiddenChanged();
    // The view and its children leave their window: whatever tracks them lets them go.
    void LetTrackersGo();

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    uint32 fEventMask = 0;
    uint32 fMouseMask = 0;
    int32 fHideLevel = 0;
    BView* fParent = nullptr;
    std::vector<BView*> fChildren;
    platform::ViewHost* fHost = nullptr;
    platform::PaintContext* fPaint = nullptr; // set by the host while it paints this view
    platform::ViewTracker* fTrackers = nullptr; // the first of those watching the view

    rgb_color fViewColor{255, 255, 255, 255};
    State fState;
    std::vector<State> fStateStack;
    std::vector<Line> fLineArray;
    bool fInLineArray = false;
    bool fFocusChanging = false;

    // The view bitmap, kept as premultiplied 32-bit pixels ready to paint.
    std::vector<uint32> fViewBitmapPixels;
    int32 fViewBitmapWidth = 0;
    int32 fViewBitmapHeight = 0;
    BRect fViewBitmapSource;
    BRect fViewBitmapDestination;
    uint32 fViewBitmapOptions = 0;
};
