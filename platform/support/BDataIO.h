// BDataIO, BPositionIO and BMallocIO: byte streams the translators read from and write to.
#pragma once

#include "platform/support/SupportDefs.h"

#include <vector>

class BDataIO {
public:
    virtual ~BDataIO() = default;
    // Both return the byte count moved, or a negative status.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

class BPositionIO : public BDataIO {
public:
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size) = 0;
    virtual status_t GetSize(off_t* size) const = 0;

    // Writes all of the buffer or fails: a short write is reported as an error.
    status_t WriteExactly(const void* buffer, size_t size);
};

// An in-memory stream that grows as it is written.
class BMallocIO : public BPositionIO {
public:
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    const void* Buffer() const { return fData.data(); }
    size_t BufferLength() const { return fData.size(); }

private:
    std::vector<uint8> fData;
    off_t fPosition = 0;
};
