#include "platform/storage/BAtomicFile.h"

#include "platform/storage/PathText.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

mode_t created_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

} // namespace

BAtomicFile::BAtomicFile(const char* path)
{
    if (!path || !*path) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fPath = path;
    std::string_view leaf = platform::LeafOf(fPath);
    if (leaf.empty()) {
        fStatus = B_IS_A_DIRECTORY;
        return;
    }
    if (leaf.size() > NAME_MAX) {
        fStatus = B_NAME_TOO_LONG;
        return;
    }
    std::string folder = platform::ParentOf(fPath);
    if (folder.empty())
        folder.assign(1, '.');
    // A short name of our own, so a destination name near the length limit still fits.
    std::string pattern = platform::JoinPath(folder, ".murvatek-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    fFd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fFd < 0) {
        fStatus = errno_status();
        return;
    }
    fTempPath = buffer.data();
    fStatus = B_OK;
}

BAtomicFile::~BAtomicFile()
{
    Discard();
}

void BAtomicFile::Discard()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    if (!fTempPath.empty())
        unlink(fTempPath.c_str());
    fTempPath.clear();
}

status_t BAtomicFile::Write(const void* data, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t done = write(fFd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            fStatus = done < 0 ? errno_status() : B_IO_ERROR;
            Discard();
            return fStatus;
        }
        bytes += done;
        size -= size_t(done);
    }
    return B_OK;
}

status_t BAtomicFile::Commit()
{
    if (fStatus != B_OK)
        return fStatus;
    status_t status = B_OK;
    if (fchmod(fFd, created_file_mode()) != 0)
        status = errno_status();
    int fd = fFd;
    fFd = -1;
    if (close(fd) != 0 && status == B_OK)
        status = errno_status();
    if (status == B_OK && rename(fTempPath.c_str(), fPath.c_str()) != 0)
        status = errno_status();
    if (status != B_OK) {
        Discard();
        return fStatus = status;
    }
    fTempPath.clear();
    fStatus = B_NO_INIT;
    return B_OK;
}
