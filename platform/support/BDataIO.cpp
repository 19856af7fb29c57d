/*
 * Builds sequential reading and writing on top of positioned access, and implements that access
 * over a growing byte vector. Read and Write ask for the position, move bytes at it, then seek
 * past what was moved; ReadAt and WriteAt leave the position alone.
 */
#include "platform/support/BDataIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    off_t at = Position();
    ssize_t done = ReadAt(at, buffer, size);
    // After an error or at the end of the data the position stays where it was.
    if (done > 0)
        Seek(at + done, SEEK_SET);
    return done;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    off_t at = Position();
    ssize_t done = WriteAt(at, buffer, size);
    if (done > 0)
        Seek(at + done, SEEK_SET);
    return done;
}

status_t BPositionIO::WriteExactly(const void* buffer, size_t size)
{
    const uint8* bytes = static_cast<const uint8*>(buffer);
    while (size > 0) {
        ssize_t done = Write(bytes, size);
        if (done < 0)
            return status_t(done);
        // Without this a stream that takes nothing would keep the loop running forever. Parts
        // written before a failure stay written, with the position after them.
        if (done == 0)
            return B_IO_ERROR;
        bytes += done;
        size -= size_t(done);
    }
    return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return B_BAD_VALUE;
    // Must come before the subtraction below, which would wrap for a position past the end.
    if (size_t(position) >= fData.size())
        return 0;
    // With 10 bytes stored, asking for 4 at position 8 gives 2.
    size_t count = std::min(size, fData.size() - size_t(position));
    std::memcpy(buffer, fData.data() + position, count);
    return ssize_t(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0)
        return B_BAD_VALUE;
    // A gap is filled with zeros: 2 bytes written at 6 into a 4-byte stream make it 8 long, with
    // bytes 4 and 5 zero.
    if (size_t(position) + size > fData.size())
        fData.resize(size_t(position) + size);
    std::memcpy(fData.data() + position, buffer, size);
    return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == SEEK_CUR ? fPosition : seekMode == SEEK_END ? off_t(fData.size()) : 0;
    if (base + position < 0)
        return B_BAD_VALUE;
    // A position past the end is accepted; the data grows only when something is written there.
    fPosition = base + position;
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return B_BAD_VALUE;
    fData.resize(size_t(size));
    return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
    *size = off_t(fData.size());
    return B_OK;
}
