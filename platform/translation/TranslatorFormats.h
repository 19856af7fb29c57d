// Format codes and the bitmap interchange form that translators speak.
#pragma once

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BRect.h"
#include "platform/support/BDataIO.h"
#include "platform/support/TypeConstants.h"

#include <vector>

enum : uint32 {
    B_TRANSLATOR_BITMAP = make_type_code("bits"),
    B_JPEG_FORMAT = make_type_code("JPEG"),
    B_TGA_FORMAT = make_type_code("TGA "),
    B_PNG_FORMAT = make_type_code("PNG "),
};

enum : int32 {
    B_TRANSLATOR_ERROR = B_NO_TRANSLATOR,
};

// The header in front of the pixels of a bitmap stream. In the stream every field is stored
// big-endian (the rectangle as four IEEE floats), followed by `dataSize` bytes of rows.
struct TranslatorBitmap {
    uint32 magic;
    BRect bounds;
    uint32 rowBytes;
    color_space colors;
    uint32 dataSize;
};

constexpr size_t kTranslatorBitmapHeaderSize = 32;

// What the roster says of a translator it chose.
struct translator_info {
    uint32 type;
    int32 translator;
    uint32 group;
    float quality;
    float capability;
    char name[251];
    char MIME[251];
};

namespace platform {
void EncodeBitmapHeader(const TranslatorBitmap& header, uint8 out[kTranslatorBitmapHeaderSize]);
bool DecodeBitmapHeader(const uint8 in[kTranslatorBitmapHeaderSize], TranslatorBitmap* header);
// Writes a picture in the interchange form: the header, then `rows` (height rows of rowBytes).
status_t WriteBitmapStream(BPositionIO* destination, int32 width, int32 height, int32 rowBytes,
                           color_space space, const std::vector<uint8>& rows);
} // namespace platform
