// BFile: a regular file opened for reading and/or writing.
#pragma once

#include "platform/storage/BNode.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/BDataIO.h"

class BFile : public BNode, public BPositionIO {
public:
    BFile() = default;
    BFile(const char* path, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // Closes the file and tells whether everything written reached the file system.
    status_t Close();

private:
    using BNode::SetTo;
    uint32 fMode = 0;
    off_t fPosition = 0;
};
