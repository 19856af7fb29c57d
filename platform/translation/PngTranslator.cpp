// PNG pictures to bitmaps and bitmaps to PNG pictures, on libpng's simplified interface.
//
// Reading: libpng does the decoding and all of its checks; this side refuses pictures larger than
// a bitmap may be before libpng allocates for them, and asks for 8-bit B, G, R, A, which is the
// bitmap's own byte order, so the rows go out as libpng wrote them. Pictures with transparency
// become B_RGBA32 bitmaps, opaque ones B_RGB32.
//
// Writing: icons are shown on light and dark grounds alike, so unlike JPEG the picture keeps its
// transparency; every pixel goes out as 8-bit R, G, B, A, the colours as the bitmap holds them.
// libpng's simplified writer adds no time chunk, so the same bitmap always gives the same bytes.
#include "platform/support/BDataIO.h"
#include "platform/translation/BitmapPixels.h"
#include "platform/translation/SourceBytes.h"
#include "platform/translation/Translator.h"
#include "platform/translation/TranslatorFormats.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32 kMaxSide = 32768;
constexpr uint64 kMaxPixels = uint64(1) << 26;
constexpr uint64 kMaxSource = uint64(1) << 30;

class PngTranslator : public Translator {
public:
    const char* Name() const override { return "PNG images"; }
    const char* OutputMIME() const override { return "image/x-translator-bitmap"; }

    uint32 Identify(const uint8* head, size_t length) const override
    {
        if (length >= sizeof(kSignature) && std::memcmp(head, kSignature, sizeof(kSignature)) == 0)
            return B_PNG_FORMAT;
        TranslatorBitmap header;
        if (length >= kTranslatorBitmapHeaderSize && DecodeBitmapHeader(head, &header))
            return B_TRANSLATOR_BITMAP;
        return 0;
    }

    bool CanWrite(uint32 inType, uint32 outType) const override
    {
        return (inType == B_PNG_FORMAT && outType == B_TRANSLATOR_BITMAP) ||
               (inType == B_TRANSLATOR_BITMAP && outType == B_PNG_FORMAT);
    }

    status_t Translate(BPositionIO* source, uint32, BPositionIO* destination,
                       uint32 outType) override
    {
        if (outType == B_PNG_FORMAT)
            return WritePng(source, destination);
        return ReadPng(source, destination);
    }

private:
    static status_t WritePng(BPositionIO* source, BPositionIO* destination)
    {
        std::vector<uint8> input;
        status_t status = read_source(source, &input, kMaxSource);
        if (status != B_OK)
            return status;
        BitmapPixels pixels;
        if (status = read_bitmap_pixels(input, &pixels); status != B_OK)
            return status;

        std::vector<uint8> rgba(pixels.colors.size() * 4);
        for (size_t i = 0; i < pixels.colors.size(); i++) {
            const rgb_color& c = pixels.colors[i];
            uint8* out = rgba.data() + i * 4;
            out[0] = c.red, out[1] = c.green, out[2] = c.blue, out[3] = c.alpha;
        }

        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(pixels.width);
        image.height = png_uint_32(pixels.height);
        image.format = PNG_FORMAT_RGBA;
        // Room for the largest PNG these pixels can make, so that they are compressed only once.
        png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
        std::vector<uint8> png(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
            png_image_free(&image);
            return B_ERROR;
        }
        return destination->WriteExactly(png.data(), size);
    }

    static status_t ReadPng(BPositionIO* source, BPositionIO* destination)
    {
        std::vector<uint8> file;
        status_t status = read_source(source, &file, kMaxSource);
        if (status != B_OK)
            return status;
        if (file.size() < sizeof(kSignature) ||
            std::memcmp(file.data(), kSignature, sizeof(kSignature)) != 0)
            return B_NO_TRANSLATOR;

        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            return B_ILLEGAL_DATA;
        if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
            image.height > kMaxSide || uint64(image.width) * image.height > kMaxPixels) {
            png_image_free(&image);
            return B_ILLEGAL_DATA;
        }
        bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
        image.format = PNG_FORMAT_BGRA;
        size_t rowBytes = size_t(image.width) * 4;
        std::vector<uint8> rows(rowBytes * image.height);
        if (!png_image_finish_read(&image, nullptr, rows.data(), png_int_32(rowBytes), nullptr)) {
            png_image_free(&image);
            return B_ILLEGAL_DATA;
        }

        return WriteBitmapStream(destination, int32(image.width), int32(image.height),
                                 int32(rowBytes), alpha ? B_RGBA32 : B_RGB32, rows);
    }
};

} // namespace

std::unique_ptr<Translator> MakePngTranslator()
{
    return std::make_unique<PngTranslator>();
}

} // namespace platform
