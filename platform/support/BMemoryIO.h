// BMemoryIO: a stream over a buffer someone else owns, such as a resource built into the program.
//
// The buffer never grows. A stream made over const memory is read-only; over writable memory it
// may be written anywhere inside the buffer and shrunk back to any size up to the buffer's.
#pragma once

#include "platform/support/BDataIO.h"

class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(void* data, size_t length);
    BMemoryIO(const void* data, size_t length);

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    uint8* fWritable;
    const uint8* fData;
    size_t fCapacity;
    size_t fLength;
    off_t fPosition = 0;
};
