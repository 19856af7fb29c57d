// Bitmap to JPEG, on libjpeg-turbo.
//
// Icons repeat: a tree of thousands of files shows a handful of distinct pictures. The translator
// keeps the last few encodings and hands back the same bytes for the same pixels, which spares
// the encoder without changing a single byte of the output.
#include "platform/support/BDataIO.h"
#include "platform/translation/BitmapPixels.h"
#include "platform/translation/Translator.h"
#include "platform/translation/TranslatorFormats.h"

#include <turbojpeg.h>

#include <list>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr int kQuality = 90;
// The bound counts entries, not bytes: each entry keeps a whole source stream beside its JPEG.
constexpr size_t kRememberedEncodings = 32;

// The source is the key and is compared byte for byte, header included, so equal pixels under a
// different header are encoded again.
struct Encoding {
    std::vector<uint8> source;
    std::vector<uint8> jpeg;
};

class JpegTranslator : public Translator {
public:
    ~JpegTranslator() override
    {
        if (fHandle)
            tjDestroy(fHandle);
    }

    const char* Name() const override { return "JPEG images"; }
    const char* OutputMIME() const override { return "image/jpeg"; }

    uint32 Identify(const uint8* head, size_t length) const override
    {
        TranslatorBitmap header;
        if (length >= kTranslatorBitmapHeaderSize && DecodeBitmapHeader(head, &header))
            return B_TRANSLATOR_BITMAP;
        return 0;
    }

    bool CanWrite(uint32 inType, uint32 outType) const override
    {
        return inType == B_TRANSLATOR_BITMAP && outType == B_JPEG_FORMAT;
    }

    status_t Translate(BPositionIO* source, uint32, BPositionIO* destination, uint32) override
    {
        std::vector<uint8> input;
        status_t status = ReadAll(source, &input);
        if (status != B_OK)
            return status;

        // The lock covers lookup, encoding and the write, because fHandle and fRemembered are
        // shared between calls. Reading the source needs neither and stays outside.
        std::lock_guard<std::mutex> lock(fLock);
        for (auto it = fRemembered.begin(); it != fRemembered.end(); ++it) {
            if (it->source == input) {
                // Splicing relinks the node without copying it, so `it` stays valid for the write
                // below. The front is the most recently used entry.
                fRemembered.splice(fRemembered.begin(), fRemembered, it);
                return destination->WriteExactly(it->jpeg.data(), it->jpeg.size());
            }
        }
        std::vector<uint8> jpeg;
        status = Encode(input, &jpeg);
        if (status != B_OK)
            return status;
        // The write must come before the move, which empties `jpeg`. A failed write still leaves
        // the encoding remembered, and its status is returned at the end.
        status = destination->WriteExactly(jpeg.data(), jpeg.size());
        fRemembered.push_front(Encoding{std::move(input), std::move(jpeg)});
        // A miss adds one entry, so dropping one is enough: the 33rd pushes out the least recently
        // used.
        if (fRemembered.size() > kRememberedEncodings)
            fRemembered.pop_back();
        return status;
    }

private:
    // Reads on from the source's current position. The size is tested after each append, so `out`
    // can pass 1 GiB by up to one chunk before the refusal.
    static status_t ReadAll(BPositionIO* source, std::vector<uint8>* out)
    {
        uint8 chunk[8192];
        for (;;) {
            ssize_t n = source->Read(chunk, sizeof(chunk));
            if (n < 0)
                return status_t(n);
            if (n == 0)
                return B_OK;
            out->insert(out->end(), chunk, chunk + n);
            if (out->size() > (size_t(1) << 30))
                return B_NO_MEMORY;
        }
    }

    status_t Encode(const std::vector<uint8>& input, std::vector<uint8>* jpeg)
    {
        BitmapPixels pixels;
        if (status_t status = read_bitmap_pixels(input, &pixels); status != B_OK)
            return status;
        int32 width = pixels.width, height = pixels.height;

        // JPEG has no transparency: transparent pixels become white, others are laid on white.
        std::vector<uint8> rgb(pixels.colors.size() * 3);
        for (size_t i = 0; i < pixels.colors.size(); i++) {
            rgb_color c = pixels.colors[i];
            uint8* out = rgb.data() + i * 3;
            // Adding 127 rounds to nearest. Red 100 at alpha 128 gives (12800 + 32385 + 127) / 255
            // = 177; alpha 0 gives 255 and alpha 255 leaves the colour unchanged.
            out[0] = uint8((c.red * c.alpha + 255 * (255 - c.alpha) + 127) / 255);
            out[1] = uint8((c.green * c.alpha + 255 * (255 - c.alpha) + 127) / 255);
            out[2] = uint8((c.blue * c.alpha + 255 * (255 - c.alpha) + 127) / 255);
        }
        // The compressor is made on the first encode and reused until the destructor. After a
        // failure the handle stays null, so the next call tries again.
        if (!fHandle && !(fHandle = tjInitCompress()))
            return B_NO_MEMORY;
        // A null buffer makes tjCompress2 allocate the output itself, which is why tjFree must
        // release it on both paths.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Pitch 0 means rows packed at width * 3 bytes, as `rgb` is laid out.
        if (tjCompress2(fHandle, rgb.data(), width, 0, height, TJPF_RGB, &buffer, &size, TJSAMP_444,
                        kQuality, TJFLAG_ACCURATEDCT) != 0) {
            tjFree(buffer);
            return B_ERROR;
        }
        jpeg->assign(buffer, buffer + size);
        tjFree(buffer);
        return B_OK;
    }

    std::mutex fLock;
    tjhandle fHandle = nullptr;
    std::list<Encoding> fRemembered;
};

} // namespace

std::unique_ptr<Translator> MakeJpegTranslator()
{
    return std::make_unique<JpegTranslator>();
}

} // namespace platform
