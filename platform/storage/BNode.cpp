/*
 * Gives a file-system object its stat and its attributes through whichever handle it was set with:
 * an own descriptor, one the caller lends, a name within an open folder, or a plain path. SetTo
 * chooses the handle, and GetStat and ReadAttr pick the most direct one available. Reads relative
 * to a folder also share two process-wide notes, one that the kernel lacks getxattrat and one of
 * devices without attributes, so that a long walk does not repeat calls bound to fail.
 */
#include "platform/storage/BNode.h"

#include "platform/storage/AttributeKey.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// getxattrat (Linux 6.13) reads an attribute relative to a folder's descriptor. The system's
// headers may be older than the kernel: the call is made by number, and a kernel without it
// (ENOSYS) is noted once and asked by path from then on.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;
#else
// A negative number starts gNoGetXattrAt as true, so the system call is never tried on these
// machines.
constexpr long kGetXattrAt = -1;
#endif

// The argument block the kernel reads: the buffer's address as a 64-bit integer, then its size and
// the flags. Field order and widths are fixed by the kernel's interface.
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

std::atomic<bool> gNoGetXattrAt{kGetXattrAt < 0};

ssize_t get_attribute_at(int dirfd, const char* name, const char* path, const char* key,
                         void* buffer, size_t size)
{
    if (!gNoGetXattrAt.load(std::memory_order_relaxed)) {
        XattrArgs args{uint64_t(reinterpret_cast<uintptr_t>(buffer)), uint32_t(size), 0};
        long result = syscall(kGetXattrAt, dirfd, name, 0u, key, &args, sizeof(args));
        // Any other error is a real answer about this file and goes back with errno intact.
        if (result >= 0 || errno != ENOSYS)
            return ssize_t(result);
        // Relaxed order is enough: a thread that misses the note makes one more failing call and
        // then falls back too.
        gNoGetXattrAt.store(true, std::memory_order_relaxed);
    }
    return getxattr(path, key, buffer, size);
}

// Devices whose file system said it keeps no extended attributes: their other files are not
// asked again. Few devices ever land here, so a short list does.
std::mutex gPlainLock;
std::vector<dev_t> gPlainDevices;
std::atomic<bool> gAnyPlainDevice{false};

bool keeps_no_attributes(dev_t device)
{
    // Until a first device is noted, readers skip the lock. The acquire pairs with the release in
    // note_no_attributes.
    if (!gAnyPlainDevice.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(gPlainLock);
    for (dev_t plain : gPlainDevices) {
        if (plain == device)
            return true;
    }
    return false;
}

void note_no_attributes(dev_t device)
{
    std::lock_guard<std::mutex> guard(gPlainLock);
    gPlainDevices.push_back(device);
    gAnyPlainDevice.store(true, std::memory_order_release);
}

} // namespace

BNode::BNode(const char* path)
{
    SetTo(path);
}

BNode::BNode(const BEntry* entry)
{
    SetTo(entry);
}

BNode::~BNode()
{
    // In a destructor this runs BNode's own Unset even for a derived object; it is what closes a
    // BFile's descriptor.
    Unset();
}

status_t BNode::SetTo(const char* path)
{
    BEntry entry(path);
    return SetTo(&entry);
}

status_t BNode::SetTo(const BEntry* entry)
{
    Unset();
    BPath path;
    if (!entry || (fStatus = entry->GetPath(&path)) != B_OK)
        return fStatus == B_OK ? (fStatus = B_BAD_VALUE) : fStatus;
    fPath = path.Path();
    fStatus = lstat(fPath.c_str(), &fSetStat) == 0 ? B_OK : errno_status();
    return fStatus;
}

status_t BNode::SetTo(int dirfd, const char* name, const char* path, const struct stat& st,
                      int fd)
{
    Unset();
    if (!name || !*name || !path || !*path)
        return fStatus = B_BAD_VALUE;
    // Both descriptors are borrowed, so Unset forgets them without closing them; only fFd is
    // closed. A non-empty fName is what marks a node set by its folder.
    fFolderFd = dirfd;
    fName = name;
    fOpenFd = fd;
    fPath = path;
    fSetStat = st;
    return fStatus = B_OK;
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fFolderFd = -1;
    fOpenFd = -1;
    fName.clear();
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BNode::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    // The flag 0 makes fstatat follow a final link, as this kind of node promises, whereas a node
    // known only by path is looked at with lstat and describes the link itself.
    int result = fFd >= 0       ? fstat(fFd, st)
                 : fOpenFd >= 0 ? fstat(fOpenFd, st)
                 : !fName.empty() ? fstatat(fFolderFd, fName.c_str(), st, 0)
                                  : lstat(fPath.c_str(), st);
    return result == 0 ? B_OK : errno_status();
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const
{
    if (fStatus != B_OK)
        return fStatus;
    // The extended attribute calls have no offset, so a value is read whole from its start. One
    // larger than `size` fails instead of being cut short.
    if (offset != 0)
        return B_BAD_VALUE;
    std::string key = platform::AttributeKey(name);
    if (fFd >= 0 || fName.empty()) {
        ssize_t result = fFd >= 0 ? fgetxattr(fFd, key.c_str(), buffer, size)
                                  : lgetxattr(fPath.c_str(), key.c_str(), buffer, size);
        return result < 0 ? platform::AttributeStatus() : result;
    }
    // The device comes from the stat the caller handed to SetTo, so this check costs no system
    // call.
    if (keeps_no_attributes(fSetStat.st_dev))
        return B_UNSUPPORTED;
    ssize_t result = fOpenFd >= 0
                         ? fgetxattr(fOpenFd, key.c_str(), buffer, size)
                         : get_attribute_at(fFolderFd, fName.c_str(), fPath.c_str(), key.c_str(),
                                            buffer, size);
    if (result >= 0)
        return result;
    status_t status = platform::AttributeStatus();
    // Only an unsupported answer condemns the whole device; a missing attribute says nothing about
    // the other files.
    if (status == B_UNSUPPORTED)
        note_no_attributes(fSetStat.st_dev);
    return status;
}

ssize_t BNode::WriteAttr(const char* name, type_code, off_t offset, const void* buffer,
                         size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (offset != 0)
        return B_BAD_VALUE;
    std::string key = platform::AttributeKey(name);
    // Flags of 0 create the attribute or replace its old value.
    int result = fFd >= 0 ? fsetxattr(fFd, key.c_str(), buffer, size, 0)
                          : lsetxattr(fPath.c_str(), key.c_str(), buffer, size, 0);
    return result < 0 ? platform::AttributeStatus() : ssize_t(size);
}

status_t BNode::RemoveAttr(const char* name)
{
    if (fStatus != B_OK)
        return fStatus;
    std::string key = platform::AttributeKey(name);
    int result = fFd >= 0 ? fremovexattr(fFd, key.c_str()) : lremovexattr(fPath.c_str(), key.c_str());
    return result < 0 ? platform::AttributeStatus() : B_OK;
}
