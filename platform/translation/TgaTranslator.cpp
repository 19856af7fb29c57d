// TGA pictures to bitmaps: true colour (24 and 32 bits) and 8-bit grey, plain or run-length
// encoded, stored top-down or bottom-up, left-to-right or right-to-left.
//
// TGA has no signature at its start, so Identify accepts any header whose fixed fields hold
// values TGA allows; Translate then checks every field against what it supports and every size
// against the bytes that are really there before it allocates or reads a pixel. Kinds of TGA it
// does not read (colour-mapped, 16-bit, interleaved) are B_NO_TRANSLATOR; a header that
// contradicts itself or promises more than the source holds is B_ILLEGAL_DATA.
#include "platform/support/BDataIO.h"
#include "platform/translation/SourceBytes.h"
#include "platform/translation/Translator.h"
#include "platform/translation/TranslatorFormats.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace platform {
namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";  // followed by its NUL in the file
// The bitmap's own limit on a side, and a cap on the pixels so that a small run-length source
// cannot ask for gigabytes.
constexpr uint32 kMaxSide = 32768;
constexpr uint64 kMaxPixels = uint64(1) << 26;
constexpr uint64 kMaxSource = uint64(1) << 30;

enum ImageType : uint8 {
    kColourMapped = 1,
    kTrueColour = 2,
    kGrey = 3,
    kRleColourMapped = 9,
    kRleTrueColour = 10,
    kRleGrey = 11,
};

uint16 get16(const uint8* p)
{
    return uint16(p[0] | (p[1] << 8));
}

uint32 get32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

struct Header {
    uint8 idLength;
    uint8 mapType;
    uint8 imageType;
    uint16 mapLength;
    uint8 mapEntryBits;
    uint16 width;
    uint16 height;
    uint8 depth;
    uint8 descriptor;

    explicit Header(const uint8* p)
        : idLength(p[0]), mapType(p[1]), imageType(p[2]), mapLength(get16(p + 5)),
          mapEntryBits(p[7]), width(get16(p + 12)), height(get16(p + 14)), depth(p[16]),
          descriptor(p[17])
    {
    }

    bool Compressed() const { return imageType >= kRleColourMapped; }
    bool Grey() const { return imageType == kGrey || imageType == kRleGrey; }
    uint8 AlphaBits() const { return descriptor & 0x0f; }
    bool RightToLeft() const { return descriptor & 0x10; }
    bool TopDown() const { return descriptor & 0x20; }
    uint8 Interleaving() const { return descriptor >> 6; }
};

bool known_image_type(uint8 type)
{
    return type == kColourMapped || type == kTrueColour || type == kGrey ||
           type == kRleColourMapped || type == kRleTrueColour || type == kRleGrey;
}

// Whether the first bytes could start a TGA file at all; nothing here is about what we read.
bool plausible(const uint8* p, size_t length)
{
    if (length < kHeaderSize)
        return false;
    Header h(p);
    if (h.mapType > 1 || !known_image_type(h.imageType))
        return false;
    uint8 d = h.depth;
    return d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
}

// Where the pixels must end: before the footer, and before the developer and extension areas
// the footer points to, which follow the pixels in a TGA 2.0 file.
status_t pixel_data_end(const std::vector<uint8>& file, size_t* end)
{
    *end = file.size();
    if (file.size() < kHeaderSize + kFooterSize)
        return B_OK;
    const uint8* footer = file.data() + file.size() - kFooterSize;
    if (std::memcmp(footer + 8, kFooterSignature, sizeof(kFooterSignature)) != 0)
        return B_OK;
    *end = file.size() - kFooterSize;
    size_t limit = *end;
    for (uint32 offset : {get32(footer), get32(footer + 4)}) {
        if (offset == 0)
            continue;
        if (offset >= limit)
            return B_ILLEGAL_DATA;
        *end = std::min(*end, size_t(offset));
    }
    return B_OK;
}

status_t check_header(const Header& h)
{
    if (h.imageType == kColourMapped || h.imageType == kRleColourMapped)
        return B_NO_TRANSLATOR;
    if (h.Interleaving() != 0)
        return B_NO_TRANSLATOR;
    if (h.Grey()) {
        if (h.depth == 16)
            return B_NO_TRANSLATOR;
        if (h.depth != 8 || h.AlphaBits() != 0)
            return B_ILLEGAL_DATA;
    } else {
        if (h.depth == 15 || h.depth == 16)
            return B_NO_TRANSLATOR;
        if (h.depth == 24 && h.AlphaBits() != 0)
            return B_ILLEGAL_DATA;
        if (h.depth == 32 && h.AlphaBits() != 0 && h.AlphaBits() != 8)
            return B_ILLEGAL_DATA;
        if (h.depth != 24 && h.depth != 32)
            return B_ILLEGAL_DATA;
    }
    if (h.mapType == 0 && h.mapLength != 0)
        return B_ILLEGAL_DATA;
    if (h.mapType == 1) {
        uint8 bits = h.mapEntryBits;
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32)
            return B_ILLEGAL_DATA;
    }
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
        uint64(h.width) * h.height > kMaxPixels)
        return B_ILLEGAL_DATA;
    return B_OK;
}

// Expands the stored pixels, in file order, into `pixels` as 4-byte B, G, R, A.
class PixelReader {
public:
    PixelReader(const Header& h, const uint8* data, size_t length)
        : fBytes(h.depth / 8), fAlpha(h.AlphaBits() == 8), fData(data), fLength(length)
    {
    }

    status_t ReadPlain(uint8* out, size_t count)
    {
        if (fLength / fBytes < count)
            return B_ILLEGAL_DATA;
        for (size_t i = 0; i < count; i++)
            Put(fData + i * fBytes, out + i * 4);
        return B_OK;
    }

    // A packet's first byte holds its pixel count less one, with the top bit set for a run of
    // one repeated pixel. A packet that reaches past the last pixel is refused.
    status_t ReadRunLength(uint8* out, size_t count)
    {
        size_t at = 0, done = 0;
        while (done < count) {
            if (at >= fLength)
                return B_ILLEGAL_DATA;
            uint8 packet = fData[at++];
            size_t n = size_t(packet & 0x7f) + 1;
            if (n > count - done)
                return B_ILLEGAL_DATA;
            size_t stored = packet & 0x80 ? 1 : n;
            if ((fLength - at) / fBytes < stored)
                return B_ILLEGAL_DATA;
            for (size_t i = 0; i < n; i++)
                Put(fData + at + (packet & 0x80 ? 0 : i * fBytes), out + (done + i) * 4);
            at += stored * fBytes;
            done += n;
        }
        return B_OK;
    }

private:
    void Put(const uint8* in, uint8* out) const
    {
        if (fBytes == 1) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
        } else {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = fBytes == 4 && fAlpha ? in[3] : 255;
        }
    }

    size_t fBytes;
    bool fAlpha;
    const uint8* fData;
    size_t fLength;
};

class TgaTranslator : public Translator {
public:
    const char* Name() const override { return "TGA images"; }
    const char* OutputMIME() const override { return "image/x-translator-bitmap"; }

    uint32 Identify(const uint8* head, size_t length) const override
    {
        return plausible(head, length) ? uint32(B_TGA_FORMAT) : 0;
    }

    bool CanWrite(uint32 inType, uint32 outType) const override
    {
        return inType == B_TGA_FORMAT && outType == B_TRANSLATOR_BITMAP;
    }

    status_t Translate(BPositionIO* source, uint32, BPositionIO* destination, uint32) override
    {
        std::vector<uint8> file;
        // TGA keeps its footer at the end, and run-length data cannot be sized without
        // decoding it, so the source is read whole.
        status_t status = read_source(source, &file, kMaxSource);
        if (status != B_OK)
            return status;
        if (!plausible(file.data(), file.size()))
            return B_NO_TRANSLATOR;
        Header h(file.data());
        if ((status = check_header(h)) != B_OK)
            return status;
        size_t end;
        if ((status = pixel_data_end(file, &end)) != B_OK)
            return status;
        size_t mapBytes = h.mapType == 1 ? size_t(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
        size_t start = kHeaderSize + h.idLength + mapBytes;
        if (start > end)
            return B_ILLEGAL_DATA;

        size_t width = h.width, height = h.height, count = width * height;
        // The data must be able to hold the pixels before the buffer for them is made: plain
        // pixels exactly, run-length ones at 128 pixels for each packet header and pixel.
        size_t bytes = h.depth / 8, available = end - start;
        if (!h.Compressed() && available / bytes < count)
            return B_ILLEGAL_DATA;
        if (h.Compressed() && (available / (1 + bytes) + 1) * 128 < count)
            return B_ILLEGAL_DATA;
        std::vector<uint8> stored(count * 4);
        PixelReader reader(h, file.data() + start, end - start);
        status = h.Compressed() ? reader.ReadRunLength(stored.data(), count)
                                : reader.ReadPlain(stored.data(), count);
        if (status != B_OK)
            return status;

        size_t rowBytes = width * 4;
        std::vector<uint8> rows(stored.size());
        for (size_t y = 0; y < height; y++) {
            const uint8* from = stored.data() + y * rowBytes;
            uint8* to = rows.data() + (h.TopDown() ? y : height - 1 - y) * rowBytes;
            if (!h.RightToLeft()) {
                std::memcpy(to, from, rowBytes);
                continue;
            }
            for (size_t x = 0; x < width; x++)
                std::memcpy(to + (width - 1 - x) * 4, from + x * 4, 4);
        }

        return WriteBitmapStream(destination, int32(width), int32(height), int32(rowBytes),
                                 h.AlphaBits() == 8 ? B_RGBA32 : B_RGB32, rows);
    }
};

} // namespace

std::unique_ptr<Translator> MakeTgaTranslator()
{
    return std::make_unique<TgaTranslator>();
}

} // namespace platform
