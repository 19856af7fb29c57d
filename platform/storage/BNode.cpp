#include "platform/storage/BNode.h"

#include "platform/storage/AttributeKey.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

#include <sys/xattr.h>
#include <unistd.h>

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

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BNode::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    int result = fFd >= 0 ? fstat(fFd, st) : lstat(fPath.c_str(), st);
    return result == 0 ? B_OK : errno_status();
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (offset != 0)
        return B_BAD_VALUE;
    std::string key = platform::AttributeKey(name);
    ssize_t result = fFd >= 0 ? fgetxattr(fFd, key.c_str(), buffer, size)
                              : lgetxattr(fPath.c_str(), key.c_str(), buffer, size);
    return result < 0 ? platform::AttributeStatus() : result;
}

ssize_t BNode::WriteAttr(const char* name, type_code, off_t offset, const void* buffer,
                         size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (offset != 0)
        return B_BAD_VALUE;
    std::string key = platform::AttributeKey(name);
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
