/*
 * Opens a regular file and reads or writes it at explicit offsets. SetTo drops the previous file,
 * opens the new one and stores the descriptor in BNode's fFd, so the inherited stat and attribute
 * calls work through it as well. The position is kept here and not in the kernel: Seek changes it,
 * while ReadAt and WriteAt neither use nor move it.
 */
#include "platform/storage/BFile.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

#include <unistd.h>

namespace {

int posix_flags(uint32 mode)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The two low bits choose the access; a value that is neither write-only nor read-write opens
    // for reading.
    switch (mode & 3) {
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (mode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (mode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (mode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL;
    if (mode & B_OPEN_AT_END)
        flags |= O_APPEND;
    return flags;
}

} // namespace

BFile::BFile(const char* path, uint32 openMode)
{
    SetTo(path, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
    SetTo(entry, openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Unset();
    if (!path || !*path)
        return fStatus = B_BAD_VALUE;
    int fd = open(path, posix_flags(openMode), 0666);
    if (fd < 0)
        return fStatus = errno_status();
    // A file this open created is a regular file; anything else may be a folder or a device.
    bool created = (openMode & B_CREATE_FILE) && (openMode & B_FAIL_IF_EXISTS);
    struct stat st;
    // Only create together with fail-if-exists proves the file is new and spares the fstat. A
    // folder opened for reading gets this far and is refused here.
    if (!created && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return fStatus = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // O_NONBLOCK only kept a FIFO from hanging the open; it does nothing to a regular file.
    fFd = fd;
    fPath = path;
    fMode = openMode;
    fPosition = 0;
    return fStatus = B_OK;
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    BPath path;
    if (!entry || entry->GetPath(&path) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    // The local BPath owns the text, and it lives until the open is done.
    return SetTo(path.Path(), openMode);
}

void BFile::Unset()
{
    BNode::Unset();
    fMode = 0;
    fPosition = 0;
}

bool BFile::IsReadable() const
{
    return fStatus == B_OK && (fMode & 3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
    return fStatus == B_OK && (fMode & 3) != B_READ_ONLY;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    ssize_t done;
    do {
        done = pread(fFd, buffer, size, position);
    } while (done < 0 && errno == EINTR);
    return done < 0 ? errno_status() : done;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    ssize_t done;
    do {
        // On a file opened with B_OPEN_AT_END, Linux appends the bytes whatever `position` says.
        done = pwrite(fFd, buffer, size, position);
    } while (done < 0 && errno == EINTR);
    return done < 0 ? errno_status() : done;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
    if (fStatus != B_OK)
        return fStatus;
    off_t base = 0;
    if (seekMode == SEEK_CUR)
        base = fPosition;
    else if (seekMode == SEEK_END) {
        off_t size;
        if (GetSize(&size) != B_OK)
            return B_ERROR;
        base = size;
    }
    // With 100 bytes, SEEK_END and -10 give 90; -101 is refused and the old position stays. A
    // target past the end is allowed.
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

off_t BFile::Position() const
{
    return fStatus == B_OK ? fPosition : fStatus;
}

status_t BFile::SetSize(off_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    return ftruncate(fFd, size) == 0 ? B_OK : errno_status();
}

status_t BFile::GetSize(off_t* size) const
{
    // Naming the base makes the call non-virtual, so it does not come back to this override.
    return BStatable::GetSize(size);
}

status_t BFile::Close()
{
    if (fStatus != B_OK)
        return fStatus;
    int result = close(fFd);
    status_t status = result == 0 ? B_OK : errno_status();
    // Linux releases the descriptor even when close reports an error. Clearing it keeps Unset from
    // closing the same number again, which another open may hold by then.
    fFd = -1;
    Unset();
    return status;
}
