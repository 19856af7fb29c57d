// A view's drawing: into the paint pass the host set up for it, or else through a context of its
// own that tells the host which pixels changed, clipped either way to the part of it that shows.
#include "platform/interface/BView.h"

#include "platform/interface/BBitmap.h"
#include "platform/interface/TextLayout.h"
#include "platform/interface/ViewHost.h"
#include "platform/interface/ViewPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform
{

// Turns view-level drawing calls into cairo calls on the host's surface, in a context clipped in
// host coordinates and then shifted so that the view's own origin is (0, 0). A drawing call makes
// a Drawing first, which borrows the context in fPaint or opens one for that call; its destructor
// then tells the host the area and closes what it opened. A null context means there is nowhere to
// draw, and the call returns after whatever pen movement it does. Bitmaps pass through
// bitmap_to_argb before cairo sees them, and lines, shapes and text take their colours and pen
// from fState.
PaintContext open_paint_context(cairo_surface_t* surface, BPoint viewOrigin, const BRect& area)
{
    PaintContext context;
    context.cr = cairo_create(surface);
    context.hostArea = area;
    context.owned = true;
    // The area is in host coordinates, so the clip must be set before the translation below. A
    // BRect includes its right and bottom edges: left 10 and right 19 give a Width() of 9 but
    // cover 10 pixels, hence the + 1.
    cairo_rectangle(context.cr, area.left, area.top, area.Width() + 1, area.Height() + 1);
    cairo_clip(context.cr);
    cairo_translate(context.cr, viewOrigin.x, viewOrigin.y);
    cairo_set_antialias(context.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(context.cr, 1);
    return context;
}

// Clearing cr makes a second close harmless. The surface itself is not destroyed here.
void close_paint_context(PaintContext& context)
{
    if (context.cr)
        cairo_destroy(context.cr);
    context.cr = nullptr;
}

// The output has no row padding, so its stride is width * 4 bytes. A null bitmap gives 0 by 0 and
// no pixels; one that is not valid leaves the pixels zero, which is fully transparent.
void bitmap_to_argb(const BBitmap* bitmap, std::vector<uint32>& pixels, int32& width, int32& height)
{
    width = bitmap ? bitmap->Width() : 0;
    height = bitmap ? bitmap->Height() : 0;
    pixels.assign(size_t(width) * size_t(height), 0);
    if (!bitmap || !bitmap->IsValid())
        return;
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    for (int32 y = 0; y < height; y++) {
        // Source rows are stepped by BytesPerRow, since a row may be longer than its pixels need.
        const uint8* row = bits + size_t(y) * size_t(bitmap->BytesPerRow());
        uint32* out = pixels.data() + size_t(y) * size_t(width);
        for (int32 x = 0; x < width; x++) {
            rgb_color c = pixel_color(row, x, bitmap->ColorSpace());
            uint32 a = c.alpha;
            // CAIRO_FORMAT_ARGB32 expects colours already multiplied by alpha: red 200 at alpha
            // 128 is stored as 200 * 128 / 255 = 100. Unmultiplied values would blend too bright.
            out[x] = (a << 24) | ((c.red * a / 255) << 16) | ((c.green * a / 255) << 8) |
                     (c.blue * a / 255);
        }
    }
}

} // namespace platform

namespace
{

// Where a view's drawing goes for the length of one drawing call.
class Drawing
{
public:
    // Ends in one of three states: a borrowed context, its own, or none. A borrowed one is taken
    // before visible is looked at, which is why callers can pass an empty BRect during a pass.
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
        // A borrowed context is neither reported nor closed, as the pass it belongs to goes on
        // after this call. For its own, the host hears of the whole clipped area, not just the
        // pixels touched.
        if (fContext == &fOwn) {
            fHost->HostDrawn(fOwn.hostArea);
            platform::close_paint_context(fOwn);
        }
    }
    cairo_t* cr() const { return fContext ? fContext->cr : nullptr; }

private:
    platform::ViewHost* fHost;
    // Null when nothing can be drawn. It may point at fOwn in this same object, so a copied
    // Drawing would point into the one it was copied from.
    platform::PaintContext* fContext = nullptr;
    platform::PaintContext fOwn;
};

// Colour alpha counts in B_OP_ALPHA alone; in other modes the colour is opaque.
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

// The view bitmap.

void BView::SetViewBitmap(const BBitmap* bitmap, BRect source, BRect destination, uint32,
                          uint32 options)
{
    if (!bitmap || !bitmap->IsValid()) {
        ClearViewBitmap();
        return;
    }
    // The view keeps converted pixels of its own, so later changes to the bitmap do not show until
    // it is set again.
    platform::bitmap_to_argb(bitmap, fViewBitmapPixels, fViewBitmapWidth, fViewBitmapHeight);
    fViewBitmapSource = source;
    fViewBitmapDestination = destination;
    fViewBitmapOptions = options;
    Invalidate();
}

// Null is caught here because Bounds() is called on the bitmap to build both rectangles.
void BView::SetViewBitmap(const BBitmap* bitmap, uint32 followFlags, uint32 options)
{
    if (!bitmap)
        return ClearViewBitmap();
    SetViewBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds(), followFlags, options);
}

void BView::ClearViewBitmap()
{
    // An empty pixel vector is what tells DrawBackground there is no picture; the old rectangles
    // and options can stay.
    fViewBitmapPixels.clear();
    fViewBitmapWidth = fViewBitmapHeight = 0;
    Invalidate();
}

// Works only inside a paint pass and opens no context of its own. The colour goes down first, so
// it shows through translucent parts of the picture.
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
    // The surface is a window onto the stored pixels, not a copy: it starts at the source's corner
    // but keeps the full picture's stride. With a picture 64 wide and a source at left 8, top 2,
    // it starts at pixel 2 * 64 + 8 = 136 and steps 256 bytes a row. The vector must not change
    // while the surface is in use.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(fViewBitmapPixels.data() +
                                         size_t(src.top) * size_t(fViewBitmapWidth) +
                                         size_t(src.left)),
        CAIRO_FORMAT_ARGB32, width, height, fViewBitmapWidth * 4);
    cairo_save(cr);
    // Only the destination's corner is used, so the picture is never scaled to its size. Filter
    // and extend belong to the source pattern made here and must be set after it.
    cairo_set_source_surface(cr, picture, fViewBitmapDestination.left, fViewBitmapDestination.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (fViewBitmapOptions & B_TILE_BITMAP) {
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        // Repeating runs in every direction from the corner, so the whole view is filled, left of
        // and above the destination too.
        cairo_rectangle(cr, 0, 0, bounds.Width() + 1, bounds.Height() + 1);
    } else {
        cairo_rectangle(cr, fViewBitmapDestination.left, fViewBitmapDestination.top, width, height);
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
    // B_SOLID_LOW selects the low colour; any other pattern draws solid in the high colour.
    Line line{from, to, same_pattern(p, B_SOLID_LOW) ? fState.low : fState.high};
    StrokeLines(&line, 1);
    // The pen moves even if nothing could be drawn, so a chain of StrokeLine(to) calls keeps its
    // place.
    fState.pen = to;
}

// The count just reserves room, and more lines may be added. Beginning again drops lines not yet
// drawn.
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
    // The batch shares one context and one report to the host. Lines keep their own colours, and
    // the pen does not move.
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
    // Square caps add half the pen width at both ends: from x 2 to x 6 the path runs 2.5 to 6.5,
    // and a one-pixel pen covers 2 to 7, which is pixels 2 through 6.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (size_t i = 0; i < count; i++) {
        const Line& line = lines[i];
        set_color(cr, line.color, fState.mode);
        // A line with equal ends fills one pixel, whatever the pen size.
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
    // Edges are floored before the size is taken: left 2.7 and right 9.2 give l = 2 and w = 9 - 2
    // + 1 = 8.
    double l = std::floor(rect.left), t = std::floor(rect.top);
    double w = std::floor(rect.right) - l + 1, h = std::floor(rect.bottom) - t + 1;
    if (ellipse) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_translate(cr, l + w / 2, t + h / 2);
        // The outline's radius is half a pixel smaller, so a one-pixel stroke stays inside the
        // rectangle: for w = 10 it is 4.5 and the stroke spans 4 to 5.
        cairo_scale(cr, fill ? w / 2 : (w - 1) / 2, fill ? h / 2 : (h - 1) / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Cairo keeps the current path across a restore, so this removes the scale but not the
        // ellipse. Stroking under the scale would stretch the pen as well. The colour is lost with
        // the restore and is set again.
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
        // An outline two pixels or less across has no inside, so filling gives the same pixels.
        cairo_rectangle(cr, l, t, w, h);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 1);
        // With l = 2 and w = 8 the path runs from 2.5 to 9.5, covering columns 2 and 9. Rectangle
        // outlines ignore the pen size.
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
    // A negative length means up to the terminating null; lengths count bytes.
    if (length < 0)
        length = int32(std::strlen(text));
    // The pen advances before the context is tried, so text that cannot be shown still moves it.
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
    // The whole bitmap is converted on every call, however small the source. The vector must
    // outlive the picture, which reads straight from it.
    platform::bitmap_to_argb(bitmap, pixels, width, height);
    cairo_surface_t* picture =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_ARGB32, width, height, width * 4);
    BRect b = bitmap->Bounds();
    // Sizes are counted in pixels, so a source of 0 to 15 drawn to 0 to 31 scales by 32 / 16 = 2.
    double sx = (destination.Width() + 1) / (source.Width() + 1);
    double sy = (destination.Height() + 1) / (source.Height() + 1);
    cairo_save(cr);
    // The whole picture is painted below, so this clip is what keeps parts outside the source from
    // showing. It is set before the scale, in view units.
    cairo_rectangle(cr, std::floor(destination.left), std::floor(destination.top),
                    std::floor(destination.Width()) + 1, std::floor(destination.Height()) + 1);
    cairo_clip(cr);
    cairo_translate(cr, std::floor(destination.left), std::floor(destination.top));
    cairo_scale(cr, sx, sy);
    // The offset is in source pixels, under the scale: a source left of 8 in a bitmap starting at
    // 0 gives -8, which puts column 8 at the destination's left edge.
    cairo_set_source_surface(cr, picture, b.left - source.left, b.top - source.top);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             sx == 1 && sy == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

// Returns the running pass if there is one, otherwise a new context that the caller must hand to
// EndPainting, or null when the view cannot be drawn. It does not set fPaint.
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
    auto* context =
        new platform::PaintContext(platform::open_paint_context(surface, HostOffset(), visible));
    return context;
}

cairo_t* platform::paint_canvas(const PaintContext* context)
{
    return context ? context->cr : nullptr;
}

void BView::EndPainting(platform::PaintContext* context)
{
    // A context that is still fPaint is left open, so a nested begin and end pair cannot close the
    // outer pass. To really end one, fPaint must no longer point at it.
    if (!context || context == fPaint)
        return;
    // The area is read before the context is deleted; without a host the context is still freed.
    if (fHost)
        fHost->HostDrawn(context->hostArea);
    platform::close_paint_context(*context);
    delete context;
}
