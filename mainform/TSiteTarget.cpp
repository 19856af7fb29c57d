// The target of a run: made and checked before the walk, locked for it, cleared of what a
// killed run left, and pruned. Its record of what runs wrote is in TSiteRecord.cpp.
#include "mainform/TSiteTarget.h"

#include "platform/storage/BAtomicFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <tuple>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// The folder a path names, without the slashes at its end; "" for the working folder.
std::string parent_of(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

std::string TSiteTarget::Child(std::string_view name) const
{
    std::string path = fPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

status_t TSiteTarget::Fail(status_t status, std::string path)
{
    fFailedPath = std::move(path);
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    return status;
}

status_t TSiteTarget::Prepare(const char* target, const char* pictureFolder)
{
    fPictureFolder = pictureFolder;
    if (fLockFd >= 0)
        close(fLockFd);
    fLockFd = -1;
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fFailedPath.clear();
    fPath = target ? target : "";
    if (fPath.empty())
        return Fail(B_BAD_VALUE, fPath);

    // The folders this call made, outermost first, so a failure takes them away again.
    std::vector<std::string> made;
    auto failed = [&](status_t status, std::string path) {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
        return Fail(status, std::move(path));
    };

    // From the target up to the first folder that exists, then down again making each.
    std::vector<std::string> missing;
    for (std::string path = fPath; !path.empty();) {
        if (mkdir(path.c_str(), 0777) == 0) {
            made.push_back(path);
            break;
        }
        if (errno == EEXIST)
            break;
        if (errno != ENOENT)
            return failed(errno_status(), path);
        missing.push_back(path);
        std::string parent = parent_of(path);
        if (parent == path)
            break;
        path = std::move(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0777) == 0)
            made.push_back(*it);
        else if (errno != EEXIST)
            return failed(errno_status(), *it);
    }

    fFd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFd < 0)
        return failed(errno_status(), fPath);
    // Asked of the folder itself, so a read-only file system and missing rights both show.
    if (faccessat(fFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return failed(errno_status(), fPath);

    std::string pictures = Child(fPictureFolder.c_str());
    if (mkdirat(fFd, fPictureFolder.c_str(), 0777) == 0)
        made.push_back(pictures);
    else if (errno != EEXIST)
        return failed(errno_status(), pictures);
    // Pictures are written by path: a link here would lead them anywhere.
    struct stat st;
    if (fstatat(fFd, fPictureFolder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno_status(), pictures);
    if (!S_ISDIR(st.st_mode))
        return failed(B_NOT_A_DIRECTORY, pictures);
    if (faccessat(fFd, fPictureFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return failed(errno_status(), pictures);
    return B_OK;
}

status_t TSiteTarget::TryLock()
{
    return TakeLock(false);
}

status_t TSiteTarget::Lock()
{
    return TakeLock(true);
}

status_t TSiteTarget::TakeLock(bool wait)
{
    if (fFd < 0)
        return B_NO_INIT;
    if (fLockFd >= 0)
        return B_OK;
    // The lock file is never removed, or two runs could each lock a file of that name. What
    // is planted at the name (a link, a pipe) is not ours and makes way for a file of ours;
    // a link is never followed.
    int fd = -1;
    for (int tries = 0; tries < 2 && fd < 0; tries++) {
        fd = openat(fFd, kLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != ELOOP)
            return errno_status();
        struct stat st;
        if (fd >= 0) {
            if (fstat(fd, &st) != 0) {
                status_t status = errno_status();
                close(fd);
                return status;
            }
            if (S_ISREG(st.st_mode))
                break;
            close(fd);
            fd = -1;
        }
        if (unlinkat(fFd, kLockName, 0) != 0 && errno != ENOENT)
            return errno_status();
    }
    if (fd < 0)
        return B_BAD_TYPE;
    int result;
    do
        result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        status_t status = errno == EWOULDBLOCK ? B_BUSY : errno_status();
        close(fd);
        return status;
    }
    fLockFd = fd;
    return B_OK;
}

int32 TSiteTarget::RemoveLeftovers(bool picturesToo)
{
    // Without the lock a temporary file may be another run's, on its way to its name.
    if (fLockFd < 0)
        return 0;
    int32 removed = RemoveLeftoversIn(fFd);
    if (!picturesToo)
        return removed;
    int pictures = openat(fFd, fPictureFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pictures >= 0) {
        removed += RemoveLeftoversIn(pictures);
        close(pictures);
    }
    return removed;
}

int32 TSiteTarget::RemoveLeftoversIn(int folder)
{
    int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return 0;
    DIR* dir = fdopendir(listed);
    if (!dir) {
        close(listed);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (is_atomic_temporary_name(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    int32 removed = 0;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && unlinkat(folder, name.c_str(), 0) == 0)
            removed++;
    }
    return removed;
}

int32 TSiteTarget::Prune(bool emptyFolders)
{
    // Without the lock another run may be making the very files this one finds stale.
    if (fLockFd < 0)
        return 0;
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    int32 removed = 0;
    fEntries.ForEach([&](TNameTable::Ref ref) {
        const Entry& entry = EntryAt(ref);
        if (entry.produced)
            return;
        const std::string_view fullName = fEntries.NameAt(ref);
        // Each folder on the way is opened without following a link, so a link planted in
        // place of a folder never leads the removal out of the target.
        std::string_view name = fullName;
        int folder = fFd;
        bool reached = true;
        for (size_t slash; reached && (slash = name.find('/')) != std::string_view::npos;) {
            std::string part(name.substr(0, slash));
            int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder != fFd)
                close(folder);
            folder = next;
            reached = folder >= 0;
            name.remove_prefix(slash + 1);
        }
        struct stat st;
        std::string leaf(name);
        bool gone = !reached || fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
        bool ours = !gone && S_ISREG(st.st_mode) &&
                    (!entry.Known() || (uint64_t(st.st_ino) == FactsOf(entry).inode &&
                                        int64_t(st.st_size) == FactsOf(entry).size));
        bool keep = false;
        bool gone_now = false;
        if (ours) {
            if (unlinkat(folder, leaf.c_str(), 0) == 0)
                removed++, gone_now = true;
            else
                keep = errno != ENOENT; // tried again by a later run
        }
        if (reached && folder != fFd)
            close(folder);
        // The folders the page lay in, deepest first, while the removal left them empty; a
        // folder that holds anything stays, and so does every folder above it.
        for (std::string_view dir = fullName; gone_now && emptyFolders;) {
            size_t slash = dir.rfind('/');
            if (slash == std::string_view::npos)
                break;
            dir = dir.substr(0, slash);
            if (dir == fPictureFolder || unlinkat(fFd, std::string(dir).c_str(), AT_REMOVEDIR) != 0)
                break;
        }
        // A file gone, or one somebody else put at the name, is no longer the record's.
        if (!keep)
            fEntries.Remove(fullName);
        fChanged = fChanged || !keep;
    });
    return removed;
}

bool TSiteTarget::IsOurs(std::string_view name)
{
    return name == kLockName || name == kRecordName || is_atomic_temporary_name(name);
}
