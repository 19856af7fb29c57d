// Views draw straight into their host's pixels: inside a paint pass through the context the host
// set up for them, otherwise through a context of their own that tells the host which pixels
// changed. Either way a view's drawing is clipped to the part of it that shows.
#include "platform/interface/BView.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/TextLayout.h"
#include "platform/interface/ViewHost.h"
#include "platform/interface/ViewPainter.h"
#include "platform/interface/ViewTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

void ViewHost::SetPainting(BView* view, PaintContext* context)
{
    view->fPaint = context;
}

void ViewHost::PaintBackground(BView* view, const BRect& hostArea)
{
    view->DrawBackground(hostArea);
}

std::vector<BView*>& ViewHost::Children(BView* view)
{
    return view->fChildren;
}

void ViewHost::SetFocusChanging(BView* view, bool changing)
{
    view->fFocusChanging = changing;
}

BRect pixel_rect(const BRect& rect)
{
    return BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                 std::ceil(rect.bottom));
}

PaintContext open_paint_context(cairo_surface_t* surface, BPoint viewOrigin, const BRect& area)
{
    PaintContext context;
    context.cr = cairo_create(surface);
    context.hostArea = area;
    context.owned = true;
    cairo_rectangle(context.cr, area.left, area.top, area.Width() + 1, area.Height() + 1);
    cairo_clip(context.cr);
    cairo_translate(context.cr, viewOrigin.x, viewOrigin.y);
    cairo_set_antialias(context.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(context.cr, 1);
    return context;
}

void close_paint_context(PaintContext& context)
{
    if (context.cr)
        cairo_destroy(context.cr);
    context.cr = nullptr;
}

void bitmap_to_argb(const BBitmap* bitmap, std::vector<uint32>& pixels, int32& width,
                    int32& height)
{
    width = bitmap ? bitmap->Width() : 0;
    height = bitmap ? bitmap->Height() : 0;
    pixels.assign(size_t(width) * size_t(height), 0);
    if (!bitmap || !bitmap->IsValid())
        return;
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    for (int32 y = 0; y < height; y++) {
        const uint8* row = bits + size_t(y) * size_t(bitmap->BytesPerRow());
        uint32* out = pixels.data() + size_t(y) * size_t(width);
        for (int32 x = 0; x < width; x++) {
            rgb_color c = pixel_color(row, x, bitmap->ColorSpace());
            uint32 a = c.alpha;
            out[x] = (a << 24) | ((c.red * a / 255) << 16) | ((c.green * a / 255) << 8)
                | (c.blue * a / 255);
        }
    }
}

} // namespace platform

namespace {

// Where a view's drawing goes for the length of one drawing call.
class Drawing {
public:
    explicit Drawing(BView* view, platform::PaintContext* painting, platform::ViewHost* host,
                     BPoint origin, BRect visible)
        : fHost(host)
    {
        if (painting) {
            fContext = painting;
            return;
        }
        if (!host || !visible.IsValid() || !host->HostMayDraw())
            return;
        cairo_surface_t* surface = host->HostSurface();
        if (!surface)
            return;
        fOwn = platform::open_paint_context(surface, origin, visible);
        fContext = &fOwn;
        (void)view;
    }
    ~Drawing()
    {
        if (fContext == &fOwn) {
            fHost->HostDrawn(fOwn.hostArea);
            platform::close_paint_context(fOwn);
        }
    }
    cairo_t* cr() const { return fContext ? fContext->cr : nullptr; }

private:
    platform::ViewHost* fHost;
    platform::PaintContext* fContext = nullptr;
    platform::PaintContext fOwn;
};

void set_color(cairo_t* cr, rgb_color c, drawing_mode mode)
{
    double alpha = mode == B_OP_ALPHA ? c.alpha / 255.0 : 1.0;
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

bool same_pattern(const pattern& a, const pattern& b)
{
    return std::memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
    fState.font = *be_plain_font;
}

BView::~BView()
{
    platform::ViewTracker::ViewGoes(this);
    if (fParent)
        fParent->RemoveChild(this);
    std::vector<BView*> children;
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        child->fHost = nullptr;
        delete child;
    }
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::TargetedByScrollView(BScrollView*) {}

void BView::MessageReceived(BMessage* message)
{
    // The wheel goes to the view under the pointer; one that does not scroll passes it on, so
    // a list's row or frame turns the list.
    if (message->what == B_MOUSE_WHEEL_CHANGED && fParent) {
        fParent->MessageReceived(message);
        return;
    }
    BHandler::MessageReceived(message);
}

void BView::MakeFocus(bool focus)
{
    if (fHost)
        fHost->HostSetFocus(this, focus);
}

bool BView::NavigableNow() const
{
    return (fFlags & B_NAVIGABLE) && !IsHidden();
}

bool BView::IsFocus() const
{
    return fHost && fHost->HostFocus() == this;
}

bool BView::ShowsFocus() const
{
    return IsFocus() && fHost->HostActive();
}

// The tree.

void BView::AddChild(BView* child, BView* before)
{
    if (!child || child->fParent || child == this)
        return;
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(before ? at : fChildren.end(), child);
    child->fParent = this;
    if (fHost) {
        child->Attach(fHost);
        child->CallAllAttached();
        child->Invalidate();
    }
}

bool BView::RemoveChild(BView* child)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || it == fChildren.end())
        return false;
    if (fHost) {
        if (!child->IsHidden()) {
            BRect area = child->VisibleHostRect();
            if (area.IsValid())
                fHost->HostInvalidate(area);
        }
        // Before the hooks run, so no hook of the leaving views finds one of them still
        // the window's focus or default button.
        child->LetTrackersGo();
        child->Detach();
    }
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = nullptr;
    return true;
}

void BView::LetTrackersGo()
{
    platform::ViewTracker::ViewGoes(this);
    for (BView* child : fChildren)
        child->LetTrackersGo();
}

bool BView::RemoveSelf()
{
    return fParent && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fChildren.size())
        return nullptr;
    return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const
{
    if (!name)
        return nullptr;
    for (BView* child : fChildren) {
        if (std::strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

BWindow* BView::Window() const
{
    return fHost ? fHost->HostWindow() : nullptr;
}

void BView::Attach(platform::ViewHost* host)
{
    fHost = host;
    AttachedToWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->Attach(host);
}

void BView::CallAllAttached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->CallAllAttached();
    AllAttached();
}

void BView::CallAllDetached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->CallAllDetached();
    AllDetached();
}

void BView::Detach()
{
    DetachedFromWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->Detach();
    if (!fParent || fParent->fHost) {
        // Only the top of the detached subtree finishes: all hooks first, then the hosts go.
        CallAllDetached();
        struct Clear {
            static void Run(BView* view)
            {
                view->fHost = nullptr;
                for (BView* child : view->fChildren)
                    Run(child);
            }
        };
        Clear::Run(this);
    }
}

// Geometry.

BRect BView::Bounds() const
{
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BPoint BView::HostOffset() const
{
    BPoint offset;
    for (const BView* v = this; v; v = v->fParent)
        offset = offset + v->fFrame.LeftTop();
    return offset;
}

BRect BView::VisibleHostRect() const
{
    BPoint offset = HostOffset();
    BRect visible = Bounds().OffsetByCopy(offset);
    BPoint parentOffset = offset - fFrame.LeftTop();
    for (const BView* v = fParent; v; v = v->fParent) {
        visible = visible & v->Bounds().OffsetByCopy(parentOffset);
        parentOffset = parentOffset - v->fFrame.LeftTop();
    }
    return platform::pixel_rect(visible);
}

void BView::MoveTo(BPoint where)
{
    if (where == fFrame.LeftTop())
        return;
    Invalidate();
    fFrame.OffsetTo(where.x, where.y);
    Invalidate();
    if (fFlags & B_FRAME_EVENTS)
        FrameMoved(where);
}

void BView::MoveBy(float dx, float dy)
{
    MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BView::ResizeTo(float width, float height)
{
    float dw = width - fFrame.Width();
    float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0)
        return;
    Invalidate();
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    Invalidate();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->FollowParent(dw, dh);
    if (fFlags & B_FRAME_EVENTS)
        FrameResized(width, height);
}

void BView::ResizeBy(float dw, float dh)
{
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BView::FollowParent(float dw, float dh)
{
    // How far an edge moves when the parent grows by `d`, by the edge's rule.
    auto shift = [](uint32 rule, float d, uint32 far) -> float {
        if (rule == far)
            return d;
        if (rule == 5)
            return d / 2;
        return 0;
    };
    uint32 top = (fResizingMode >> 12) & 0xf, left = (fResizingMode >> 8) & 0xf;
    uint32 bottom = (fResizingMode >> 4) & 0xf, right = fResizingMode & 0xf;
    float dl = shift(left, dw, 4), dr = shift(right, dw, 4);
    float dt = shift(top, dh, 3), db = shift(bottom, dh, 3);
    if (dl != 0 || dt != 0)
        MoveBy(dl, dt);
    if (dr - dl != 0 || db - dt != 0)
        ResizeBy(dr - dl, db - dt);
}

void BView::ConvertToParent(BPoint* point) const
{
    point->x += fFrame.left;
    point->y += fFrame.top;
}

void BView::ConvertFromParent(BPoint* point) const
{
    point->x -= fFrame.left;
    point->y -= fFrame.top;
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    BPoint offset = HostOffset();
    point = point + offset;
    if (BWindow* window = Window())
        point = point + window->Frame().LeftTop();
    return point;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    if (BWindow* window = Window())
        point = point - window->Frame().LeftTop();
    return point - HostOffset();
}

void BView::ConvertToScreen(BPoint* point) const
{
    *point = ConvertToScreen(*point);
}

void BView::ConvertFromScreen(BPoint* point) const
{
    *point = ConvertFromScreen(*point);
}

BRect BView::ConvertToScreen(BRect rect) const
{
    return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}

void BView::SetFlags(uint32 flags)
{
    fFlags = flags;
}

void BView::SetResizingMode(uint32 mode)
{
    fResizingMode = mode;
}

void BView::SetEventMask(uint32 mask, uint32)
{
    fEventMask = mask;
}

void BView::SetMouseEventMask(uint32 mask, uint32)
{
    fMouseMask = mask;
}

// Visibility.

void BView::Show()
{
    if (fHideLevel == 0)
        return;
    if (--fHideLevel == 0)
        HiddenChanged();
}

void BView::Hide()
{
    if (++fHideLevel == 1)
        HiddenChanged();
}

void BView::HiddenChanged()
{
    if (!fHost)
        return;
    BRect area = VisibleHostRect();
    if (area.IsValid())
        fHost->HostInvalidate(area);
    if (fHideLevel > 0)
        fHost->HostForget(this, false);
}

bool BView::IsHidden() const
{
    for (const BView* v = this; v; v = v->fParent) {
        if (v->fHideLevel > 0)
            return true;
    }
    return false;
}

bool BView::IsHidden(const BView* lookingFrom) const
{
    for (const BView* v = this; v && v != lookingFrom; v = v->fParent) {
        if (v->fHideLevel > 0)
            return true;
    }
    return false;
}

// Colours and state.

void BView::SetViewColor(rgb_color color)
{
    if (color == fViewColor)
        return;
    fViewColor = color;
    Invalidate();
}

void BView::SetHighColor(rgb_color color)
{
    fState.high = color;
}

void BView::SetLowColor(rgb_color color)
{
    fState.low = color;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font)
        return;
    BFont before = fState.font;
    fState.font.CopyAttributes(*font, mask);
    if (fState.font != before)
        Invalidate();
}

void BView::GetFont(BFont* font) const
{
    if (font)
        *font = fState.font;
}

void BView::SetFontSize(float size)
{
    BFont font = fState.font;
    font.SetSize(size);
    SetFont(&font, B_FONT_SIZE);
}

void BView::GetFontHeight(font_height* height) const
{
    fState.font.GetHeight(height);
}

float BView::StringWidth(const char* text) const
{
    return fState.font.StringWidth(text);
}

float BView::StringWidth(const char* text, int32 length) const
{
    return fState.font.StringWidth(text, length);
}

void BView::SetDrawingMode(drawing_mode mode)
{
    fState.mode = mode;
}

void BView::SetPenSize(float size)
{
    fState.penSize = size > 0 ? size : 1;
}

void BView::MovePenTo(BPoint where)
{
    fState.pen = where;
}

void BView::PushState()
{
    fStateStack.push_back(fState);
}

void BView::PopState()
{
    if (fStateStack.empty())
        return;
    fState = fStateStack.back();
    fStateStack.pop_back();
}

// The view bitmap.

void BView::SetViewBitmap(const BBitmap* bitmap, BRect source, BRect destination, uint32,
                          uint32 options)
{
    if (!bitmap || !bitmap->IsValid()) {
        ClearViewBitmap();
        return;
    }
    platform::bitmap_to_argb(bitmap, fViewBitmapPixels, fViewBitmapWidth, fViewBitmapHeight);
    fViewBitmapSource = source;
    fViewBitmapDestination = destination;
    fViewBitmapOptions = options;
    Invalidate();
}

void BView::SetViewBitmap(const BBitmap* bitmap, uint32 followFlags, uint32 options)
{
    if (!bitmap)
        return ClearViewBitmap();
    SetViewBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds(), followFlags, options);
}

void BView::ClearViewBitmap()
{
    fViewBitmapPixels.clear();
    fViewBitmapWidth = fViewBitmapHeight = 0;
    Invalidate();
}

void BView::DrawBackground(BRect)
{
    cairo_t* cr = fPaint ? fPaint->cr : nullptr;
    if (!cr)
        return;
    BRect bounds = Bounds();
    if (fViewColor != B_TRANSPARENT_COLOR) {
        set_color(cr, fViewColor, B_OP_COPY);
        cairo_rectangle(cr, 0, 0, bounds.Width() + 1, bounds.Height() + 1);
        cairo_fill(cr);
    }
    if (fViewBitmapPixels.empty())
        return;
    // The part of the picture the source names, clamped to the picture, repeated from the
    // destination's corner when tiled.
    BRect src = fViewBitmapSource & BRect(0, 0, fViewBitmapWidth - 1, fViewBitmapHeight - 1);
    if (!src.IsValid())
        return;
    int32 width = int32(src.Width()) + 1, height = int32(src.Height()) + 1;
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(fViewBitmapPixels.data()
                                         + size_t(src.top) * size_t(fViewBitmapWidth)
                                         + size_t(src.left)),
        CAIRO_FORMAT_ARGB32, width, height, fViewBitmapWidth * 4);
    cairo_save(cr);
    cairo_set_source_surface(cr, picture, fViewBitmapDestination.left, fViewBitmapDestination.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (fViewBitmapOptions & B_TILE_BITMAP) {
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        cairo_rectangle(cr, 0, 0, bounds.Width() + 1, bounds.Height() + 1);
    } else {
        cairo_rectangle(cr, fViewBitmapDestination.left, fViewBitmapDestination.top, width,
                        height);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

// Drawing.

void BView::StrokeLine(BPoint to, pattern p)
{
    StrokeLine(fState.pen, to, p);
}

void BView::StrokeLine(BPoint from, BPoint to, pattern p)
{
    Line line{from, to, same_pattern(p, B_SOLID_LOW) ? fState.low : fState.high};
    StrokeLines(&line, 1);
    fState.pen = to;
}

void BView::BeginLineArray(int32 count)
{
    fLineArray.clear();
    fLineArray.reserve(size_t(std::max<int32>(count, 0)));
    fInLineArray = true;
}

void BView::AddLine(BPoint from, BPoint to, rgb_color color)
{
    if (fInLineArray)
        fLineArray.push_back(Line{from, to, color});
}

void BView::EndLineArray()
{
    if (!fInLineArray)
        return;
    fInLineArray = false;
    StrokeLines(fLineArray.data(), fLineArray.size());
    fLineArray.clear();
}

void BView::StrokeLines(const Line* lines, size_t count)
{
    Drawing drawing(this, fPaint, fHost, HostOffset(), fPaint ? BRect() : VisibleHostRect());
    cairo_t* cr = drawing.cr();
    if (!cr || count == 0)
        return;
    cairo_save(cr);
    cairo_set_line_width(cr, fState.penSize);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (size_t i = 0; i < count; i++) {
        const Line& line = lines[i];
        set_color(cr, line.color, fState.mode);
        if (line.from == line.to) {
            cairo_rectangle(cr, std::floor(line.from.x), std::floor(line.from.y), 1, 1);
            cairo_fill(cr);
            continue;
        }
        // Pixel centres, so a one-pixel line covers whole pixels, both ends included.
        cairo_move_to(cr, std::floor(line.from.x) + 0.5, std::floor(line.from.y) + 0.5);
        cairo_line_to(cr, std::floor(line.to.x) + 0.5, std::floor(line.to.y) + 0.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void BView::FillShape(BRect rect, pattern p, bool ellipse, bool fill)
{
    if (!rect.IsValid())
        return;
    Drawing drawing(this, fPaint, fHost, HostOffset(), fPaint ? BRect() : VisibleHostRect());
    cairo_t* cr = drawing.cr();
    if (!cr)
        return;
    cairo_save(cr);
    set_color(cr, same_pattern(p, B_SOLID_LOW) ? fState.low : fState.high, fState.mode);
    double l = std::floor(rect.left), t = std::floor(rect.top);
    double w = std::floor(rect.right) - l + 1, h = std::floor(rect.bottom) - t + 1;
    if (ellipse) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_translate(cr, l + w / 2, t + h / 2);
        cairo_scale(cr, fill ? w / 2 : (w - 1) / 2, fill ? h / 2 : (h - 1) / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_save(cr);
        set_color(cr, same_pattern(p, B_SOLID_LOW) ? fState.low : fState.high, fState.mode);
        if (fill) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, fState.penSize);
            cairo_stroke(cr);
        }
    } else if (fill || w <= 2 || h <= 2) {
        cairo_rectangle(cr, l, t, w, h);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, l + 0.5, t + 0.5, w - 1, h - 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void BView::StrokeRect(BRect rect, pattern p)
{
    FillShape(rect, p, false, false);
}

void BView::FillRect(BRect rect, pattern p)
{
    FillShape(rect, p, false, true);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
    FillShape(rect, p, true, false);
}

void BView::FillEllipse(BRect rect, pattern p)
{
    FillShape(rect, p, true, true);
}

void BView::DrawString(const char* text)
{
    DrawString(text, -1, fState.pen);
}

void BView::DrawString(const char* text, BPoint where)
{
    DrawString(text, -1, where);
}

void BView::DrawString(const char* text, int32 length, BPoint where)
{
    if (!text)
        return;
    if (length < 0)
        length = int32(std::strlen(text));
    fState.pen = BPoint(where.x + fState.font.StringWidth(text, length), where.y);
    Drawing drawing(this, fPaint, fHost, HostOffset(), fPaint ? BRect() : VisibleHostRect());
    cairo_t* cr = drawing.cr();
    if (!cr)
        return;
    cairo_save(cr);
    set_color(cr, fState.high, fState.mode);
    platform::draw_text(cr, fState.font, text, length, where.x, where.y);
    cairo_restore(cr);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, BPoint(0, 0));
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap)
        DrawBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds().OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
    if (bitmap)
        DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
    if (!bitmap || !bitmap->IsValid() || !source.IsValid() || !destination.IsValid())
        return;
    Drawing drawing(this, fPaint, fHost, HostOffset(), fPaint ? BRect() : VisibleHostRect());
    cairo_t* cr = drawing.cr();
    if (!cr)
        return;
    std::vector<uint32> pixels;
    int32 width, height;
    platform::bitmap_to_argb(bitmap, pixels, width, height);
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, width, height,
        width * 4);
    BRect b = bitmap->Bounds();
    double sx = (destination.Width() + 1) / (source.Width() + 1);
    double sy = (destination.Height() + 1) / (source.Height() + 1);
    cairo_save(cr);
    cairo_rectangle(cr, std::floor(destination.left), std::floor(destination.top),
                    std::floor(destination.Width()) + 1, std::floor(destination.Height()) + 1);
    cairo_clip(cr);
    cairo_translate(cr, std::floor(destination.left), std::floor(destination.top));
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, picture, b.left - source.left, b.top - source.top);
    cairo_pattern_set_filter(cairo_get_source(cr), sx == 1 && sy == 1 ? CAIRO_FILTER_NEAREST
                                                                      : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    if (!fHost || IsHidden())
        return;
    BRect area = platform::pixel_rect(rect.OffsetByCopy(HostOffset())) & VisibleHostRect();
    if (area.IsValid())
        fHost->HostInvalidate(area);
}

void BView::Flush() const
{
    if (fHost)
        fHost->HostFlush(false);
}

void BView::Sync() const
{
    if (fHost)
        fHost->HostFlush(true);
}

platform::PaintContext* BView::BeginPainting()
{
    if (fPaint)
        return fPaint;
    if (!fHost || !fHost->HostMayDraw())
        return nullptr;
    BRect visible = VisibleHostRect();
    cairo_surface_t* surface = fHost->HostSurface();
    if (!surface || !visible.IsValid())
        return nullptr;
    auto* context = new platform::PaintContext(
        platform::open_paint_context(surface, HostOffset(), visible));
    return context;
}

cairo_t* platform::paint_canvas(const PaintContext* context)
{
    return context ? context->cr : nullptr;
}

void BView::EndPainting(platform::PaintContext* context)
{
    if (!context || context == fPaint)
        return;
    if (fHost)
        fHost->HostDrawn(context->hostArea);
    platform::close_paint_context(*context);
    delete context;
}
