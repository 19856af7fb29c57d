// PNG pictures to bitmaps, on libpng's simplified reading interface.
//
// libpng does the decoding and all of its checks; this side refuses pictures larger than a bitmap
// may be before libpng allocates for them, and asks for 8-bit B, G, R, A, which is the bitmap's
// own byte order, so the rows go out as libpng wrote them. Pictures with transparency become
// B_RGBA32 bitmaps, opaque ones B_RGB32.
#include "platform/support/BDataIO.h"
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
        return 0;
    }

    bool CanWrite(uint32 inType, uint32 outType) const override
    {
        return inType == B_PNG_FORMAT && outType == B_TRANSLATOR_BITMAP;
    }

    status_t Translate(BPositionIO* source, uint32, BPositionIO* destination, uint32) override
    {
        std::vector<uint8> file;
        status_t status = read_source(source, &file, kMaxSource);
        if (status != B_OK)
            return status;
        if (Identify(file.data(), file.size()) == 0)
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
