// TTreeWatcher: tells when something under a folder tree changes, by inotify.
//
// inotify watches one folder at a time, so the watcher holds one watch for every real folder
// under the root, adds watches for folders that appear (and everything already in them, since
// a folder may fill before its watch is in place) and drops those of folders that go. Links
// are not followed: a link to a folder is noted, not watched, and whoever needs to know of
// changes behind it looks again on its own (LinksToFolders()).
//
// It knows nothing of what the changes are for: a caller says which paths do not count (its
// own output, say), and reads what changed as a set of folders. Waiting is one poll() on the
// inotify descriptor, so a caller with more to wait for polls Descriptor() itself and calls
// ReadEvents() when it is readable.
#pragma once

#include "platform/support/SupportDefs.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

// What the events read since the last TakeChanges() say.
struct TTreeChanges {
    // Distinct paths that changed (created, removed, written, moved, attributes).
    int32 changes = 0;
    // The folders those paths lie in (the root itself for its own attributes), by path.
    std::set<std::string> folders;
    // The kernel's queue ran over: events were lost, so anything may have changed. The
    // watches have been made again from the tree as it is now.
    bool overflowed = false;
    // The root itself was removed, moved away or unmounted; nothing under it is watched.
    bool rootGone = false;

    bool Any() const { return changes > 0 || overflowed || rootGone; }
};

class TTreeWatcher {
public:
    // How far the watches reach.
    enum class Coverage {
        Full,      // every folder under the root is watched
        Partial,   // some are not: the system's limit on watches was reached, or a path
                   // was too long to watch
        NoEvents,  // the root lies on a file system whose changes made elsewhere send no
                   // events (NFS, SMB, FUSE ...); local changes still do
        None,      // no watch at all (no inotify instance to spare, or the root is gone)
    };

    // paths that are ignored: their events do not count, and a folder at such a path is not
    // watched. `folder` says whether the path is (or was) a folder, when known.
    using Ignore = std::function<bool(const std::string& path, bool folder)>;

    TTreeWatcher();
    ~TTreeWatcher();
    TTreeWatcher(const TTreeWatcher&) = delete;
    TTreeWatcher& operator=(const TTreeWatcher&) = delete;

    // Watches the tree at root (an absolute path, links resolved, as events name paths below
    // it by it). B_OK when every folder is watched; otherwise Reach() and Why() say what is
    // missing and why, the status is the first reason (B_DEVICE_FULL: out of watches,
    // B_FROM_POSIX_ERROR(EMFILE): out of inotify instances, B_UNSUPPORTED: a file system that
    // sends no events, B_ENTRY_NOT_FOUND ...), and the watches that could be made stay.
    status_t Start(const std::string& root, Ignore ignore = nullptr);
    // Drops every watch and makes them again from the tree as it is now (after the queue ran
    // over, or once a root that was gone is back).
    status_t Restart();

    Coverage Reach() const { return fCoverage; }
    // Why the reach is not full, in words ("the system's limit of inotify watches was
    // reached", "nfs sends no events of changes made on other machines").
    const std::string& Why() const { return fWhy; }
    // Links found in the tree that lead to folders outside the watched part of it.
    int32 LinksToFolders() const { return int32(fLinks.size()); }
    // How many folders are watched.
    size_t Watches() const { return fPaths.size(); }

    // The descriptor to poll for events; -1 without an inotify instance.
    int Descriptor() const { return fFd; }
    // Reads the events that are waiting, without blocking, and adds them to the changes; true
    // when one of them counts (a path written again counts again, though not as another
    // change).
    bool ReadEvents();
    // Waits for events until the deadline, and reads them; true when some count.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    // What changed since the last call, and starts afresh.
    TTreeChanges TakeChanges();

private:
    // Watches the folder at path and every real folder below it.
    void WatchTree(const std::string& path);
    // Drops the watches of the folder at path and of every folder below it.
    void Forget(const std::string& path);
    void Changed(const std::string& path, const std::string& folder);
    void NoteLink(const std::string& path);
    bool Ignored(const std::string& path, bool folder) const;
    void Limited(Coverage coverage, status_t status, std::string why);

    int fFd = -1;
    std::string fRoot;
    int fRootWatch = -1;
    Ignore fIgnore;
    Coverage fCoverage = Coverage::None;
    std::string fWhy;
    status_t fStatus = B_OK;
    // Links to folders that no watch covers, by path.
    std::set<std::string> fLinks;
    // Each watch's folder, and back: paths sorted, so a folder's sub-tree is one range.
    std::unordered_map<int, std::string> fPaths;
    std::map<std::string, int> fWatches;
    TTreeChanges fChanges;
    std::set<std::string> fChangedPaths;
    bool fCounted = false;
};
