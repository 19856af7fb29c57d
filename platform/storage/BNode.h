// BNode: a file-system object with attributes. Attributes are extended attributes in the
// "user." namespace; a plain node works by path, a BFile through its open descriptor, and a
// node set by its folder's descriptor relative to that folder (or through a descriptor its
// caller holds open), so a walk that looks at every file reads each attribute with one call
// that walks no path.
#pragma once

#include "platform/storage/BStatable.h"
#include "platform/support/TypeConstants.h"

#include <string>

class BEntry;

class BNode : public BStatable {
public:
    BNode() = default;
    explicit BNode(const char* path);
    explicit BNode(const BEntry* entry);
    ~BNode() override;

    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    virtual status_t SetTo(const char* path);
    virtual status_t SetTo(const BEntry* entry);
    // The node `name` of the folder open at `dirfd` (or AT_FDCWD and a full path), links
    // followed, whose stat the caller has just taken (`st`): nothing is asked of the disk now.
    // Its attributes are read through `fd` when the caller holds the node open there, else
    // relative to the folder. Both descriptors stay the caller's, open while the node is used.
    // `path` names the node for what is found by path (its own icon, a guess by its name).
    status_t SetTo(int dirfd, const char* name, const char* path, const struct stat& st,
                   int fd = -1);
    virtual void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t GetStat(struct stat* st) const override;

    // The attribute's bytes (up to `size`), or a negative status.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t size) const;
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                      size_t size);
    status_t RemoveAttr(const char* name);

    const char* NodePath() const { return fPath.c_str(); }

protected:
    friend class BNodeInfo;
    // The open descriptor of a file, or -1.
    int fFd = -1;
    // A node set by its folder: the folder's descriptor, its name there and a descriptor of
    // the node itself, when the caller holds one (-1 otherwise); none of them is ours.
    int fFolderFd = -1;
    std::string fName;
    int fOpenFd = -1;
    std::string fPath;
    status_t fStatus = B_NO_INIT;
    // The node's stat as SetTo found it: an icon asked for right after needs no second look.
    struct stat fSetStat {};
};
