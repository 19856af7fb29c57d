// The tree watcher: one inotify watch per real folder under the root.
//
// A folder's watch is added before the folder is listed, so an entry made while it is listed
// is either listed or sends an event. Folders that appear (made, or moved in) are watched with
// everything below them; folders that go (removed, or moved away) lose their watches with
// everything below them, and a folder moved inside the tree is one that goes and one that
// appears. When the kernel's queue runs over, events were lost and the map of watches may be
// wrong: it is made again from the tree.
#include "mainform/TTreeWatcher.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// File systems whose changes made on other machines (or by a user-space server) reach no
// inotify watch here, by the magic numbers statfs gives them.
struct RemoteSystem {
    uint32 magic;
    const char* name;
};

constexpr RemoteSystem kRemoteSystems[] = {
    {0x6969, "nfs"},          {0x517b, "smb"},        {0xff534d42, "cifs"},
    {0xfe534d42, "smb2"},     {0x65735546, "fuse"},   {0x01021997, "9p"},
    {0x73757245, "coda"},     {0x5346414f, "afs"},    {0x6b414653, "afs"},
    {0x00c36400, "ceph"},     {0x01161970, "gfs2"},   {0x7461636f, "ocfs2"},
    {0x0bd00bd0, "lustre"},   {0x786f4256, "vboxsf"},
};

const char* remote_file_system(const std::string& path)
{
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0)
        return nullptr;
    uint32 magic = uint32(static_cast<unsigned long>(fs.f_type));
    for (const RemoteSystem& system : kRemoteSystems) {
        if (magic == system.magic)
            return system.name;
    }
    return nullptr;
}

std::string parent_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string child_of(const std::string& folder, const char* name)
{
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// Whether path is folder or lies below it.
bool within(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

const std::string& key_of(const std::string& key)
{
    return key;
}

template <typename Value>
const std::string& key_of(const std::pair<const std::string, Value>& item)
{
    return item.first;
}

// The keys of a sorted map or set that are `path` or lie below it: the key itself, then the
// range of keys starting with "path/" (which ends before "path0", '0' following '/').
template <typename Map, typename Visit>
void for_each_within(Map& map, const std::string& path, Visit visit)
{
    std::vector<typename Map::iterator> found;
    auto exact = map.find(path);
    if (exact != map.end())
        found.push_back(exact);
    std::string below = path == "/" ? path : path + "/";
    std::string after = below;
    after.back() = '/' + 1;
    for (auto it = map.lower_bound(below); it != map.end() && key_of(*it) < after; ++it)
        found.push_back(it);
    for (auto it : found)
        visit(it);
}

// Whether an event is about a file made with O_TMPFILE that has no name yet: the kernel names
// it "#" and its inode number. Such a file is no entry of its folder until it is linked in,
// and that sends an event of its own.
bool is_unnamed(const std::string& path, const char* name, uint32_t mask)
{
    if (name[0] != '#' || name[1] == 0 || (mask & ~(IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)))
        return false;
    for (const char* c = name + 1; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
    }
    struct stat st;
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace

TTreeWatcher::TTreeWatcher() = default;

TTreeWatcher::~TTreeWatcher()
{
    if (fFd >= 0)
        close(fFd);
}

status_t TTreeWatcher::Start(const std::string& root, Ignore ignore)
{
    fRoot = root;
    fIgnore = std::move(ignore);
    return Restart();
}

status_t TTreeWatcher::Restart()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fPaths.clear();
    fWatches.clear();
    fLinks.clear();
    fRootWatch = -1;
    fCoverage = Coverage::Full;
    fWhy.clear();
    fStatus = B_OK;

    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd < 0) {
        status_t status = errno_status();
        Limited(Coverage::None, status,
                errno == EMFILE ? "the system's limit of inotify instances "
                                  "(fs.inotify.max_user_instances) was reached"
                                : std::string("inotify is not available: ") +
                                      std::strerror(errno));
        return fStatus;
    }
    WatchTree(fRoot);
    if (fRootWatch < 0) {
        if (fCoverage == Coverage::Full)
            Limited(Coverage::None, B_ENTRY_NOT_FOUND, "the folder cannot be watched");
        fCoverage = Coverage::None;
        return fStatus;
    }
    if (const char* remote = remote_file_system(fRoot))
        Limited(Coverage::NoEvents, B_UNSUPPORTED,
                std::string(remote) + " sends no events of changes made elsewhere");
    return fStatus;
}

void TTreeWatcher::Limited(Coverage coverage, status_t status, std::string why)
{
    // The first reason is the one worth telling; a worse reach still counts.
    if (fWhy.empty()) {
        fWhy = std::move(why);
        fStatus = status;
    }
    if (int(coverage) > int(fCoverage))
        fCoverage = coverage;
}

bool TTreeWatcher::Ignored(const std::string& path, bool folder) const
{
    return path != fRoot && fIgnore && fIgnore(path, folder);
}

void TTreeWatcher::WatchTree(const std::string& top)
{
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        if (Ignored(path, true))
            continue;
        if (path.size() >= PATH_MAX) {
            Limited(Coverage::Partial, B_NAME_TOO_LONG, "a folder's path is too long to watch");
            continue;
        }
        int wd = inotify_add_watch(fFd, path.c_str(), kFolderMask);
        if (wd < 0) {
            if (errno == ENOSPC) {
                // Every further watch would fail alike.
                Limited(Coverage::Partial, B_DEVICE_FULL,
                        "the system's limit of inotify watches (fs.inotify.max_user_watches) "
                        "was reached");
                return;
            }
            if (errno == ENOMEM) {
                Limited(Coverage::Partial, B_NO_MEMORY, "no memory for more inotify watches");
                return;
            }
            // Gone already, no folder, or not ours to read: the run cannot see into it
            // either.
            continue;
        }
        // The same watch for another path: the folder was moved, and its old path is gone.
        auto known = fPaths.find(wd);
        if (known != fPaths.end() && known->second != path)
            fWatches.erase(known->second);
        fPaths[wd] = path;
        fWatches[path] = wd;
        if (path == fRoot)
            fRootWatch = wd;

        DIR* dir = opendir(path.c_str());
        if (!dir)
            continue;
        while (dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            unsigned char type = entry->d_type;
            std::string child = child_of(path, name);
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (lstat(child.c_str(), &st) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR)
                pending.push_back(std::move(child));
            else if (type == DT_LNK)
                NoteLink(child);
        }
        closedir(dir);
    }
}

void TTreeWatcher::NoteLink(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A link into the watched part of the tree leads to folders whose changes are seen.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) && within(resolved, fRoot) &&
        !Ignored(resolved, true))
        return;
    fLinks.insert(path);
}

void TTreeWatcher::Forget(const std::string& path)
{
    for_each_within(fWatches, path, [&](auto it) {
        inotify_rm_watch(fFd, it->second);
        fPaths.erase(it->second);
        if (it->second == fRootWatch)
            fRootWatch = -1;
        fWatches.erase(it);
    });
    for_each_within(fLinks, path, [&](auto it) { fLinks.erase(it); });
}

void TTreeWatcher::Changed(const std::string& path, const std::string& folder)
{
    fCounted = true;
    if (fChangedPaths.insert(path).second)
        fChanges.changes++;
    fChanges.folders.insert(folder);
}

bool TTreeWatcher::ReadEvents()
{
    fCounted = false;
    if (fFd < 0)
        return false;
    alignas(inotify_event) char buffer[64 * 1024];
    bool overflowed = false;
    for (;;) {
        ssize_t got = read(fFd, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: nothing more is waiting
        }
        if (got == 0)
            break;
        for (char* at = buffer; at < buffer + got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            auto watch = fPaths.find(event->wd);
            if (watch == fPaths.end())
                continue; // a watch already dropped
            const std::string folder = watch->second;
            uint32_t mask = event->mask;
            if (mask & IN_IGNORED) {
                fWatches.erase(folder);
                fPaths.erase(watch);
                if (event->wd == fRootWatch)
                    fRootWatch = -1;
                continue;
            }
            if (event->len == 0 || event->name[0] == 0) {
                // The folder itself.
                if (event->wd == fRootWatch && (mask & (IN_DELETE_SELF | IN_MOVE_SELF |
                                                        IN_UNMOUNT))) {
                    fChanges.rootGone = true;
                    Changed(folder, folder);
                } else if (mask & IN_UNMOUNT) {
                    Changed(folder, parent_of(folder));
                    Forget(folder);
                } else if ((mask & IN_ATTRIB) && event->wd == fRootWatch) {
                    // Any other folder's own changes come by name from the folder above.
                    Changed(folder, folder);
                }
                // Removed or moved: the folder above tells, by name.
                continue;
            }
            bool isFolder = mask & IN_ISDIR;
            std::string path = child_of(folder, event->name);
            if (Ignored(path, isFolder) || is_unnamed(path, event->name, mask & ~IN_ISDIR))
                continue;
            Changed(path, folder);
            if (isFolder) {
                if (mask & (IN_DELETE | IN_MOVED_FROM))
                    Forget(path);
                if (mask & (IN_CREATE | IN_MOVED_TO)) {
                    Forget(path);
                    WatchTree(path);
                }
            } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
                fLinks.erase(path);
            } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
                struct stat st;
                if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                    NoteLink(path);
            }
        }
    }
    if (overflowed) {
        fChanges.overflowed = true;
        fCounted = true;
        Restart();
    }
    return fCounted;
}

bool TTreeWatcher::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        ReadEvents();
        if (fChanges.Any())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fFd < 0)
            return false;
        pollfd waiting{fFd, POLLIN, 0};
        // Rounded up, so the wait does not end a moment before the deadline and spin.
        poll(&waiting, 1, int(std::min<long long>(left.count() + 1, INT_MAX)));
    }
}

TTreeChanges TTreeWatcher::TakeChanges()
{
    TTreeChanges changes = std::move(fChanges);
    fChanges = TTreeChanges();
    fChangedPaths.clear();
    return changes;
}
