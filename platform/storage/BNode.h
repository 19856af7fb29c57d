// BNode: a file-system object with attributes. Attributes are extended attributes in the
// "user." namespace; a plain node works by path, a BFile through its open descriptor.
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
    std::string fPath;
    status_t fStatus = B_NO_INIT;
    // The node's stat as SetTo found it: an icon asked for right after needs no second look.
    struct stat fSetStat {};
};
