// BBitmapStream: a bitmap seen as a stream in the bitmap interchange form. The stream owns the
// bitmap it was given and deletes it, unless DetachBitmap takes it back first.
#pragma once

#include "platform/support/BDataIO.h"
#include "platform/translation/TranslatorFormats.h"

class BBitmap;

class BBitmapStream : public BPositionIO {
public:
    explicit BBitmapStream(BBitmap* bitmap = nullptr);
    ~BBitmapStream() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // Hands the bitmap to the caller; a stream that was written builds it from what it holds.
    status_t DetachBitmap(BBitmap** bitmap);

private:
    void BuildFromWritten();

    BBitmap* fBitmap = nullptr;
    uint8 fHeader[kTranslatorBitmapHeaderSize] = {};
    std::vector<uint8> fWritten;
    off_t fPosition = 0;
};
