// ViewHost: what a tree of views is attached to — a window, or a bitmap that accepts views.
// Internal to platform/interface.
//
// Host coordinates: the window's content (or the bitmap's pixels), top-left (0, 0).
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BRect.h"

#include <cairo.h>

#include <string>
#include <vector>

class BBitmap;
class BView;
class BWindow;

namespace platform {

// Messages the interface kit sends itself.
enum : uint32 {
    kClipboardTextMessage = '_CLT', // "text": the clipboard's text, for the view that asked
    kQuitNowMessage = '_QNW',       // the window quits without asking (its display is gone)
};

// A cairo context set up for one view: origin at the view's bounds origin, clipped to the part
// of the view that shows.
struct PaintContext {
    cairo_t* cr = nullptr;
    BRect hostArea;  // the area it may touch, host coordinates
    bool owned = false;
};

class ViewHost {
public:
    virtual ~ViewHost() = default;

    virtual BWindow* HostWindow() { return nullptr; }
    // The pixels views draw into; null while there are none yet (a window not yet on screen).
    virtual cairo_surface_t* HostSurface() = 0;
    // The area needs its views' Draw.
    virtual void HostInvalidate(const BRect& hostArea) = 0;
    // The area was drawn into directly and must reach the screen.
    virtual void HostDrawn(const BRect& hostArea) = 0;
    // A view (with its children) leaves the host, or hides: forget every reference to it.
    // `leaving`: it leaves the host (rather than hiding), so even the default button goes.
    virtual void HostForget(BView* view, bool leaving) { (void)view, (void)leaving; }
    // Whether the calling thread may draw now (the window's lock is held by it).
    virtual bool HostMayDraw() { return true; }
    // Push drawn pixels on (a window: to the display; wait until shown when `wait`).
    virtual void HostFlush(bool wait) { (void)wait; }
    // Focus requests from views.
    virtual void HostSetFocus(BView* view, bool focus) { (void)view, (void)focus; }
    virtual BView* HostFocus() { return nullptr; }
    // The clipboard; the answer to a request comes to `requester` as a kClipboardTextMessage.
    virtual void HostSetClipboard(const std::string& text) { (void)text; }
    virtual void HostRequestClipboard(BView* requester) { (void)requester; }
    // The primary selection, likewise; its answer comes as a kClipboardTextMessage too.
    virtual void HostSetPrimary(const std::string& text) { (void)text; }
    virtual void HostRequestPrimary(BView* requester) { (void)requester; }
    // Whether the window the views are in has the keyboard (focus marks and carets show).
    virtual bool HostActive() { return false; }

protected:
    // For hosts: reach into views they own.
    static void SetPainting(BView* view, PaintContext* context);
    static void PaintBackground(BView* view, const BRect& hostArea);
    static std::vector<BView*>& Children(BView* view);
    static void SetFocusChanging(BView* view, bool changing);
};

// Opens a context for `view` over `surface`: translated to the view and clipped to `area`
// (host coordinates) and to the view itself. Shapes are drawn without antialiasing.
PaintContext open_paint_context(cairo_surface_t* surface, BPoint viewOrigin,
                                const BRect& area);
void close_paint_context(PaintContext& context);

// The bitmap as premultiplied ARGB32 pixels (rows of `width`), transparent pixels at 0.
void bitmap_to_argb(const BBitmap* bitmap, std::vector<uint32>& pixels, int32& width,
                    int32& height);
// The window whose loop runs on the calling thread, or null.
BWindow* window_of_this_thread();

// Rounds out a rectangle to whole pixels.
BRect pixel_rect(const BRect& rect);

} // namespace platform
