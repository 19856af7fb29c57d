/*
 * Holds pixels in padded rows, converts them between colour spaces, and lets views draw into them.
 * A bitmap that accepts views owns a host with a cairo surface and a root view, and the child
 * calls are passed to that root. Drawing marks the host dirty; a flush or the outermost Unlock()
 * then brings the bits up to date, through SetBits() when the surface is a separate copy. The
 * constructor leaves an error status for bad bounds or spaces, and the pixel methods check it
 * first.
 */
#include "platform/interface/BBitmap.h"

#include "platform/interface/BView.h"
#include "platform/interface/ViewHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// Views in a bitmap draw into a cairo surface: the bitmap's own bits when they are 32-bit, a
// 32-bit copy otherwise, turned back into the bitmap's space when the views are done.
struct BBitmap::ViewHost : platform::ViewHost {
    BBitmap* bitmap = nullptr;
    BView* root = nullptr;
    cairo_surface_t* surface = nullptr;
    bool direct = false;
    bool dirty = false;
    std::recursive_mutex lock;
    std::thread::id owner;
    int32 lockCount = 0;

    ~ViewHost() override
    {
        // The root view goes first, while the surface it draws into still exists.
        delete root;
        if (surface)
            cairo_surface_destroy(surface);
    }

    cairo_surface_t* HostSurface() override { return surface; }
    void HostInvalidate(const BRect&) override {}
    void HostDrawn(const BRect&) override { dirty = true; }
    void HostFlush(bool) override { WriteBack(); }

    // Does nothing unless something was drawn since the last call. For a shared surface the cairo
    // flush is enough, since it completes pending drawing in the bitmap's own bits; a copy is
    // converted row by row.
    void WriteBack()
    {
        if (!dirty || !surface)
            return;
        dirty = false;
        cairo_surface_flush(surface);
        if (direct)
            return;
        const uint8* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int32 y = 0; y < bitmap->fHeight; y++) {
            const uint8* row = data + size_t(y) * size_t(stride);
            // The offset counts pixels without row padding, because the converting path of
            // SetBits() turns it back into a pixel number. In B_CMAP8 with a width of 5, row 2
            // gives offset 10, so pixel 10, which is x 0, y 2, although that row starts at byte
            // 16.
            bitmap->SetBits(row, bitmap->fWidth * 4,
                            y * bitmap->fWidth * bytes_per_pixel(bitmap->fSpace), B_RGBA32);
        }
    }
};

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool) : fBounds(bounds), fSpace(space)
{
    int32 bpp = bytes_per_pixel(space);
    if (!bounds.IsValid() || bpp == 0) {
        fStatus = B_BAD_VALUE;
        return;
    }
    // Bounds include both edges, so a rectangle from 0 to 15 has a width of 15 and holds 16
    // pixels.
    fWidth = int32(std::lround(bounds.Width())) + 1;
    fHeight = int32(std::lround(bounds.Height())) + 1;
    if (fWidth <= 0 || fHeight <= 0 || fWidth > 32768 || fHeight > 32768) {
        fStatus = B_BAD_VALUE;
        return;
    }
    // Rounds the row up to a multiple of four bytes: 5 pixels of one byte take 8, 3 pixels of
    // three bytes take 12.
    fBytesPerRow = (fWidth * bpp + 3) & ~3;
    uint8 clear = space == B_CMAP8 ? B_TRANSPARENT_MAGIC_CMAP8 : 0;
    fBits.assign(size_t(fBytesPerRow) * size_t(fHeight), clear);
    // B_RGB32 marks transparency with a particular colour, so zeroed bits would not do.
    if (space == B_RGB32) {
        for (int32 y = 0; y < fHeight; y++) {
            uint8* row = fBits.data() + size_t(y) * size_t(fBytesPerRow);
            for (int32 x = 0; x < fWidth; x++) {
                row[x * 4 + 0] = B_TRANSPARENT_COLOR.blue;
                row[x * 4 + 1] = B_TRANSPARENT_COLOR.green;
                row[x * 4 + 2] = B_TRANSPARENT_COLOR.red;
                row[x * 4 + 3] = B_TRANSPARENT_COLOR.alpha;
            }
        }
    }
    fStatus = B_OK;
    // The host comes last because its surface may point straight into fBits, which must have its
    // final size and address by then.
    if (acceptsViews)
        MakeViewHost();
}

BBitmap::~BBitmap() = default;

// Sets up the surface first, then a root view over the whole bitmap, and attaches the root to the
// host so that its children find a surface to draw into.
void BBitmap::MakeViewHost()
{
    fViews = std::make_unique<ViewHost>();
    fViews->bitmap = this;
    if (fSpace == B_RGB32 || fSpace == B_RGBA32) {
        fViews->direct = true;
        fViews->surface = cairo_image_surface_create_for_data(
            fBits.data(), fSpace == B_RGB32 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, fWidth,
            fHeight, fBytesPerRow);
    } else {
        // With alpha, so pixels no view touched stay transparent when written back.
        fViews->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fWidth, fHeight);
        std::vector<uint32> pixels;
        int32 width, height;
        platform::bitmap_to_argb(this, pixels, width, height);
        uint8* data = cairo_image_surface_get_data(fViews->surface);
        int stride = cairo_image_surface_get_stride(fViews->surface);
        // The converted pixels are packed, while cairo chooses its own stride, so rows are copied
        // one at a time.
        for (int32 y = 0; y < fHeight; y++)
            std::memcpy(data + size_t(y) * size_t(stride), pixels.data() + size_t(y) * size_t(fWidth),
                        size_t(fWidth) * 4);
        // The pixels were written behind cairo's back, and it must be told before it draws on
        // them.
        cairo_surface_mark_dirty(fViews->surface);
    }
    fViews->root = new BView(BRect(0, 0, fWidth - 1, fHeight - 1), "", B_FOLLOW_NONE, 0);
    fViews->root->Attach(fViews.get());
}

// Without acceptsViews there is no root, and the view is left untouched.
void BBitmap::AddChild(BView* view)
{
    if (fViews)
        fViews->root->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
    return fViews && fViews->root->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
    return fViews ? fViews->root->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
    return fViews ? fViews->root->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const
{
    return fViews ? fViews->root->FindView(name) : nullptr;
}

// The lock is recursive: each successful Lock() needs its own Unlock() on the same thread. Returns
// false for a bitmap without views.
bool BBitmap::Lock()
{
    if (!fViews)
        return false;
    fViews->lock.lock();
    fViews->owner = std::this_thread::get_id();
    fViews->lockCount++;
    return true;
}

void BBitmap::Unlock()
{
    if (!fViews || !IsLocked())
        return;
    // Only the outermost Unlock() writes back, and it does so while the lock is still held, so no
    // other thread can be drawing under it.
    if (fViews->lockCount == 1)
        fViews->WriteBack();
    // The owner is cleared before the mutex is released; afterwards this could wipe out the id of
    // the next thread to lock.
    if (--fViews->lockCount == 0)
        fViews->owner = std::thread::id();
    fViews->lock.unlock();
}

bool BBitmap::IsLocked() const
{
    return fViews && fViews->lockCount > 0 && fViews->owner == std::this_thread::get_id();
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    if (fStatus != B_OK || !data || length <= 0 || offset < 0 || offset >= BitsLength())
        return;
    if (space == fSpace) {
        // In the same space the offset is a plain byte position, padding included, and data beyond
        // the end of the bits is cut off.
        size_t count = std::min(size_t(length), fBits.size() - size_t(offset));
        std::memcpy(fBits.data() + offset, data, count);
        return;
    }
    // Conversions between B_CMAP8 and the 32-bit spaces, one pixel at a time.
    const uint8* in = static_cast<const uint8*>(data);
    int32 inBpp = bytes_per_pixel(space);
    int32 outBpp = bytes_per_pixel(fSpace);
    if (inBpp == 0)
        return;
    // An incomplete pixel at the end is dropped: 10 bytes of 32-bit data make 2 pixels.
    int32 pixels = length / inBpp;
    int32 firstPixel = offset / outBpp;
    const color_map* map = system_colors();
    for (int32 i = 0; i < pixels; i++) {
        int32 p = firstPixel + i;
        // Input pixels are taken as one packed run that wraps at the bitmap's width, so padding in
        // the source rows would be read as pixels. The padding of the output rows is skipped.
        int32 x = p % fWidth, y = p / fWidth;
        if (y >= fHeight)
            break;
        rgb_color c;
        if (space == B_CMAP8)
            c = map->color_list[in[i]];
        else if (space == B_GRAY8)
            c = {in[i], in[i], in[i], 255};
        else if (space == B_RGB24)
            c = {in[i * 3 + 2], in[i * 3 + 1], in[i * 3], 255};
        else
            c = {in[i * 4 + 2], in[i * 4 + 1], in[i * 4], space == B_RGBA32 ? in[i * 4 + 3] : uint8(255)};
        uint8* out = fBits.data() + size_t(y) * size_t(fBytesPerRow) + size_t(x * outBpp);
        switch (fSpace) {
        // The palette has no partial alpha: below 128 a pixel becomes transparent, otherwise it
        // takes an opaque palette index.
        case B_CMAP8:
            *out = c.alpha < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : index_for_color(c.red, c.green, c.blue);
            break;
        case B_GRAY8:
            *out = uint8((c.red * 3 + c.green * 6 + c.blue) / 10);
            break;
        case B_RGB24:
            out[0] = c.blue, out[1] = c.green, out[2] = c.red;
            break;
        default:
            out[0] = c.blue, out[1] = c.green, out[2] = c.red, out[3] = c.alpha;
            break;
        }
    }
}

// Outside the bitmap, or when it failed to initialise, the answer is transparent black.
rgb_color BBitmap::ColorAt(int32 x, int32 y) const
{
    if (fStatus != B_OK || x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return {0, 0, 0, 0};
    const uint8* p = fBits.data() + size_t(y) * size_t(fBytesPerRow);
    switch (fSpace) {
    case B_CMAP8:
        return system_colors()->color_list[p[x]];
    case B_GRAY8:
        return {p[x], p[x], p[x], 255};
    case B_RGB24:
        return {p[x * 3 + 2], p[x * 3 + 1], p[x * 3], 255};
    // The stored fourth byte is ignored, so pixels in this space read as opaque.
    case B_RGB32:
        return {p[x * 4 + 2], p[x * 4 + 1], p[x * 4], 255};
    default:
        return {p[x * 4 + 2], p[x * 4 + 1], p[x * 4], p[x * 4 + 3]};
    }
}
