// The colours of a picture in the bitmap interchange form, for the translators that write other
// formats from it. Every colour space a bitmap may have is read the one way the drawing code reads
// it (pixel_color), so a transparent palette index or the transparent RGB32 colour means alpha 0
// whichever format the picture goes out in.
//
// Kept in its header: the writers share it, and it is small enough to be read where it is used.
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/translation/TranslatorFormats.h"

#include <cmath>
#include <vector>

namespace platform {

constexpr int32 kMaxBitmapSide = 32768;

struct BitmapPixels {
    int32 width = 0;
    int32 height = 0;
    std::vector<rgb_color> colors;  // row by row from the top, `width` a row
};

// Reads a whole bitmap stream. A stream that is no bitmap, or one of a size or colour space no
// bitmap can have, is B_NO_TRANSLATOR; rows shorter than a bitmap's or fewer than its height are
// B_BAD_DATA.
inline status_t read_bitmap_pixels(const std::vector<uint8>& stream, BitmapPixels* out)
{
    TranslatorBitmap header;
    if (stream.size() < kTranslatorBitmapHeaderSize || !DecodeBitmapHeader(stream.data(), &header))
        return B_NO_TRANSLATOR;
    // The sizes a bitmap of this rectangle and colour space has (BBitmap's own rules), worked out
    // without making one: a header may claim far more pixels than the stream holds.
    int32 bpp = bytes_per_pixel(header.colors);
    if (bpp == 0)
        return B_NO_TRANSLATOR;
    float spanX = header.bounds.Width(), spanY = header.bounds.Height();
    if (!(spanX >= 0 && spanX < kMaxBitmapSide && spanY >= 0 && spanY < kMaxBitmapSide))
        return B_NO_TRANSLATOR;  // also a rectangle of infinities or NaNs
    int32 width = int32(std::lround(spanX)) + 1;
    int32 height = int32(std::lround(spanY)) + 1;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return B_NO_TRANSLATOR;
    uint32 bytesPerRow = uint32((width * bpp + 3) & ~3);
    if (header.rowBytes < bytesPerRow ||
        stream.size() - kTranslatorBitmapHeaderSize < size_t(header.rowBytes) * size_t(height))
        return B_BAD_DATA;

    const uint8* rows = stream.data() + kTranslatorBitmapHeaderSize;
    out->width = width;
    out->height = height;
    out->colors.resize(size_t(width) * size_t(height));
    for (int32 y = 0; y < height; y++) {
        const uint8* row = rows + size_t(y) * header.rowBytes;
        rgb_color* line = out->colors.data() + size_t(y) * size_t(width);
        for (int32 x = 0; x < width; x++)
            line[x] = pixel_color(row, x, header.colors);
    }
    return B_OK;
}

} // namespace platform
