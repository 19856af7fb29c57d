/*
 * Gives a bitmap the form of a byte stream: a fixed-size header followed by the rows of pixels.
 * Whether fBitmap is set decides how the stream behaves. With a bitmap, reads are served from the
 * encoded header and the bitmap's own bits, and writes are refused; without one, fWritten collects
 * what is written and reads return it. DetachBitmap ends either state, first decoding the
 * collected bytes into a bitmap when there is none yet.
 */
#include "platform/translation/BBitmapStream.h"

#include "platform/interface/BBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Stores the highest byte first by shifting, so the stream is the same whatever the machine's byte
// order: 0x01020304 becomes 01 02 03 04.
void put32(uint8* p, uint32 v)
{
    p[0] = uint8(v >> 24), p[1] = uint8(v >> 16), p[2] = uint8(v >> 8), p[3] = uint8(v);
}

uint32 get32(const uint8* p)
{
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

void putFloat(uint8* p, float f)
{
    uint32 v;
    // Copying the bytes keeps the float's exact bit pattern without reading it through a pointer
    // of another type, which C++ does not allow. 1.0f is stored as 3f 80 00 00.
    std::memcpy(&v, &f, 4);
    put32(p, v);
}

float getFloat(const uint8* p)
{
    uint32 v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

status_t WriteBitmapStream(BPositionIO* destination, int32 width, int32 height, int32 rowBytes,
                           color_space space, const std::vector<uint8>& rows)
{
    // The rectangle's edges are inclusive, so a picture 100 pixels wide has its right edge at 99.
    TranslatorBitmap header{B_TRANSLATOR_BITMAP,
                            BRect(0, 0, float(width - 1), float(height - 1)), uint32(rowBytes),
                            space, uint32(rows.size())};
    uint8 encoded[kTranslatorBitmapHeaderSize];
    EncodeBitmapHeader(header, encoded);
    if (status_t status = destination->WriteExactly(encoded, sizeof(encoded)); status != B_OK)
        return status;
    return destination->WriteExactly(rows.data(), rows.size());
}

void EncodeBitmapHeader(const TranslatorBitmap& h, uint8 out[kTranslatorBitmapHeaderSize])
{
    put32(out, h.magic);
    putFloat(out + 4, h.bounds.left);
    putFloat(out + 8, h.bounds.top);
    putFloat(out + 12, h.bounds.right);
    putFloat(out + 16, h.bounds.bottom);
    put32(out + 20, h.rowBytes);
    put32(out + 24, uint32(h.colors));
    put32(out + 28, h.dataSize);
}

// `in` must hold a whole header, so callers compare the length first. `h` is filled in even when
// the result is false, and the result covers only the magic number and the rectangle; row length
// and data size are for the caller to judge.
bool DecodeBitmapHeader(const uint8 in[kTranslatorBitmapHeaderSize], TranslatorBitmap* h)
{
    h->magic = get32(in);
    h->bounds = BRect(getFloat(in + 4), getFloat(in + 8), getFloat(in + 12), getFloat(in + 16));
    h->rowBytes = get32(in + 20);
    h->colors = color_space(get32(in + 24));
    h->dataSize = get32(in + 28);
    return h->magic == B_TRANSLATOR_BITMAP && h->bounds.IsValid();
}

} // namespace platform

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap)
{
    if (fBitmap && fBitmap->InitCheck() == B_OK) {
        TranslatorBitmap header{B_TRANSLATOR_BITMAP, fBitmap->Bounds(),
                                uint32(fBitmap->BytesPerRow()), fBitmap->ColorSpace(),
                                uint32(fBitmap->BitsLength())};
        platform::EncodeBitmapHeader(header, fHeader);
    }
}

BBitmapStream::~BBitmapStream()
{
    delete fBitmap;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return B_BAD_VALUE;
    if (!fBitmap) {
        // This test has to come before the subtraction below, which is unsigned and would wrap for
        // a position past the end.
        if (size_t(position) >= fWritten.size())
            return 0;
        size_t count = std::min(size, fWritten.size() - size_t(position));
        std::memcpy(buffer, fWritten.data() + position, count);
        return ssize_t(count);
    }
    off_t total;
    GetSize(&total);
    if (position >= total)
        return 0;
    size_t count = std::min(size, size_t(total - position));
    uint8* out = static_cast<uint8*>(buffer);
    size_t done = 0;
    // Takes at most two passes, one for each part the range touches. A read of 100 bytes that
    // starts 10 bytes before the header's end copies 10 from fHeader, then 90 from the start of
    // the bits.
    while (done < count) {
        off_t at = position + off_t(done);
        if (at < off_t(kTranslatorBitmapHeaderSize)) {
            size_t n = std::min(count - done, size_t(kTranslatorBitmapHeaderSize - at));
            std::memcpy(out + done, fHeader + at, n);
            done += n;
        } else {
            size_t n = count - done;
            const uint8* bits = static_cast<const uint8*>(fBitmap->Bits());
            std::memcpy(out + done, bits + (at - off_t(kTranslatorBitmapHeaderSize)), n);
            done += n;
        }
    }
    return ssize_t(count);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
    // A stream that wraps a bitmap is read-only; an empty one collects a bitmap being written.
    if (fBitmap)
        return B_NOT_ALLOWED;
    if (position < 0)
        return B_BAD_VALUE;
    // Writing past the end fills the gap with zeros: 4 bytes at position 10 of an empty stream
    // make it 14 bytes long. A write inside the data overwrites it and leaves the size alone.
    if (size_t(position) + size > fWritten.size())
        fWritten.resize(size_t(position) + size);
    std::memcpy(fWritten.data() + position, buffer, size);
    return ssize_t(size);
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
    off_t size;
    GetSize(&size);
    // Any mode other than SEEK_CUR and SEEK_END counts from the start. A position past the end is
    // accepted, while a negative result leaves fPosition as it was.
    off_t base = seekMode == SEEK_CUR ? fPosition : seekMode == SEEK_END ? size : 0;
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t BBitmapStream::SetSize(off_t size)
{
    if (fBitmap)
        return B_NOT_ALLOWED;
    fWritten.resize(size_t(size));
    return B_OK;
}

status_t BBitmapStream::GetSize(off_t* size) const
{
    if (fBitmap)
        *size = off_t(kTranslatorBitmapHeaderSize) + fBitmap->BitsLength();
    else
        *size = off_t(fWritten.size());
    return B_OK;
}

// On failure fBitmap stays null and fWritten is kept, so DetachBitmap reports B_ERROR and may be
// called again once more has been written.
void BBitmapStream::BuildFromWritten()
{
    TranslatorBitmap header;
    if (fWritten.size() < kTranslatorBitmapHeaderSize ||
        !platform::DecodeBitmapHeader(fWritten.data(), &header))
        return;
    auto* bitmap = new BBitmap(header.bounds, header.colors);
    if (bitmap->InitCheck() != B_OK) {
        delete bitmap;
        return;
    }
    // Rows may be padded differently in the stream than in the bitmap.
    size_t available = fWritten.size() - kTranslatorBitmapHeaderSize;
    const uint8* rows = fWritten.data() + kTranslatorBitmapHeaderSize;
    // Copies only what both rows have: with 300 bytes a row in the stream and 304 in the bitmap,
    // 300 are copied and each side still advances by its own row length.
    size_t copy = std::min<size_t>(size_t(bitmap->BytesPerRow()), header.rowBytes);
    for (int32 y = 0; y < bitmap->Height(); y++) {
        size_t from = size_t(y) * header.rowBytes;
        // Stops at the first row the stream does not hold in full; the bitmap is still handed out
        // with the rows before it.
        if (from + copy > available)
            break;
        std::memcpy(static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow()),
                    rows + from, copy);
    }
    // fHeader is not encoded for this bitmap, because DetachBitmap, the only caller, gives it away
    // at once.
    fBitmap = bitmap;
    fWritten.clear();
}

status_t BBitmapStream::DetachBitmap(BBitmap** bitmap)
{
    if (!bitmap)
        return B_BAD_VALUE;
    if (!fBitmap)
        BuildFromWritten();
    if (!fBitmap)
        return B_ERROR;
    *bitmap = fBitmap;
    // Ownership has passed to the caller, so the destructor must no longer find the bitmap. The
    // stream is now empty and can be written again.
    fBitmap = nullptr;
    return B_OK;
}
