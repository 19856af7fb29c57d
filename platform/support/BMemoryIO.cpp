/*
 * Runs the positioned stream operations over a caller's fixed buffer. The capacity is set once by
 * the constructor, while the length, which bounds reads, moves between zero and it through SetSize
 * and WriteAt. A null writable pointer marks the stream read-only, and both changing calls test it
 * first.
 */
#include "platform/support/BMemoryIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Null data gives a capacity of 0, whatever length is passed, so nothing is ever copied through
// the null pointer.
BMemoryIO::BMemoryIO(void* data, size_t length)
    : fWritable(static_cast<uint8*>(data)), fData(fWritable), fCapacity(data ? length : 0),
      fLength(fCapacity)
{
}

BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fWritable(nullptr), fData(static_cast<const uint8*>(data)), fCapacity(data ? length : 0),
      fLength(fCapacity)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || (!buffer && size > 0))
        return B_BAD_VALUE;
    if (uint64(position) >= fLength)
        return 0;
    size_t count = std::min(size, fLength - size_t(position));
    std::memcpy(buffer, fData + position, count);
    return ssize_t(count);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (!fWritable)
        return B_NOT_ALLOWED;
    if (position < 0 || (!buffer && size > 0))
        return B_BAD_VALUE;
    // At the end of the buffer an empty write still succeeds; one with bytes reports a full
    // device.
    if (uint64(position) >= fCapacity)
        return size == 0 ? 0 : B_DEVICE_FULL;
    // With a capacity of 10, writing 4 bytes at 8 stores 2 and returns 2.
    size_t count = std::min(size, fCapacity - size_t(position));
    std::memcpy(fWritable + position, buffer, count);
    // Writing past a shrunk length raises it again; writing below it leaves it alone.
    fLength = std::max(fLength, size_t(position) + count);
    return ssize_t(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == SEEK_CUR ? fPosition : seekMode == SEEK_END ? off_t(fLength) : 0;
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
    if (!fWritable)
        return B_NOT_ALLOWED;
    if (size < 0 || uint64(size) > fCapacity)
        return B_BAD_VALUE;
    // Only the length moves; the bytes beyond it stay in the buffer.
    fLength = size_t(size);
    return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    *size = off_t(fLength);
    return B_OK;
}
