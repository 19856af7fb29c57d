// ViewPainter: a view's canvas for the style painter, open exactly as long as the painter
// lives. Made on the stack in a Draw (or wherever a platform view paints at once), it begins
// painting when built and ends it when it goes out of scope, on every path out, early returns
// included; so no view can leave a canvas open or forget to push what it drew to the screen.
// Inside the window's own drawing pass it shares the pass's canvas; outside, it opens its own
// over the view's visible part and hands the area it may have touched to the window when it
// ends. False when there is nothing to paint on (the view is in no window or bitmap, hidden,
// or its window has no pixels yet).
#pragma once

#include "platform/interface/BView.h"

typedef struct _cairo cairo_t;

namespace platform {

// The context's cairo context, null for none.
cairo_t* paint_canvas(const PaintContext* context);

class ViewPainter {
public:
    explicit ViewPainter(BView& view) : fView(view), fContext(view.BeginPainting()) {}
    ~ViewPainter() { fView.EndPainting(fContext); }
    ViewPainter(const ViewPainter&) = delete;
    ViewPainter& operator=(const ViewPainter&) = delete;

    explicit operator bool() const { return fContext != nullptr; }
    // What the style painter draws on; only for the style painter's functions.
    cairo_t* Canvas() const { return paint_canvas(fContext); }

private:
    BView& fView;
    PaintContext* fContext;
};

} // namespace platform
