// BBitmap: a rectangle of pixels in one colour space.
//
// Rows are padded to four bytes. A new bitmap is cleared: transparent in B_CMAP8 and the
// 32-bit spaces, black otherwise.
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BRect.h"

#include <memory>
#include <thread>
#include <vector>

class BView;

class BBitmap {
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    virtual ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const { return fStatus; }
    bool IsValid() const { return fStatus == B_OK; }

    BRect Bounds() const { return fBounds; }
    color_space ColorSpace() const { return fSpace; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    int32 BitsLength() const { return int32(fBits.size()); }
    void* Bits() { return fBits.data(); }
    const void* Bits() const { return fBits.data(); }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }

    // Copies `length` bytes of `data`, given in `space`, into the bits from `offset` on. Data in
    // another 8- or 32-bit space is converted pixel by pixel.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);

    // The pixel at (x, y) as a colour, with the palette applied for B_CMAP8.
    rgb_color ColorAt(int32 x, int32 y) const;

    // A bitmap made with acceptsViews holds views that draw into its pixels, as in a window
    // that is never shown. Lock it while its views draw; what they drew is in Bits() after
    // their Sync() or the bitmap's Unlock().
    bool AcceptsViews() const { return fViews != nullptr; }
    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    struct ViewHost;

private:
    void MakeViewHost();

    std::unique_ptr<ViewHost> fViews;
    BRect fBounds;
    color_space fSpace;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int32 fBytesPerRow = 0;
    std::vector<uint8> fBits;
    status_t fStatus = B_NO_INIT;
};
