// BBitmap: a rectangle of pixels in one colour space.
//
// Rows are padded to four bytes. A new bitmap is cleared: transparent in B_CMAP8 and the
// 32-bit spaces, black otherwise.
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BRect.h"

#include <vector>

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

private:
    BRect fBounds;
    color_space fSpace;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int32 fBytesPerRow = 0;
    std::vector<uint8> fBits;
    status_t fStatus = B_NO_INIT;
};
