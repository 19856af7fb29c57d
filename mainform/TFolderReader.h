// TFolderReader: what a run reads of one folder, by descriptor.
//
// The walk holds each folder it is in open and reaches everything below it relative to that
// descriptor (openat, fstatat), so no path is ever longer than one name: a tree deeper than the
// system's longest path is read whole, and a link swapped in mid-walk cannot redirect a call.
// The workers that read ahead of the walk use the same functions on paths they open themselves
// (short ones only). Nothing here formats text or writes a file.
#pragma once

#include "platform/support/BString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

// What a row of a regular file needs to know of it.
struct TEntryLook {
    // Given by whoever asks for the look: the kind the folder's listing gave the entry (0
    // when it gave none, or a link's).
    mode_t listedKind = 0;
    // Given too: the listing found a regular file there (a link's followed, when it had one).
    bool listedFile = false;
    status_t statStatus = B_NO_INIT; // of the entry, links followed
    struct stat st {};
    status_t readStatus = B_NO_INIT; // of opening it for the archive probe (B_OK: read or not tried)
    BString description;             // FILE_ID.DIZ, cut as for a row
    int32 iconSide = 0;              // 0: no icon was asked for
    bool iconTracker = false;        // the desktop's icon rather than the entry's own
    bool iconTransparent = false;    // a picture that keeps its transparency (PNG)
    status_t iconStatus = B_NO_INIT; // of opening the entry for its icon
    status_t encodeStatus = B_NO_INIT;
    // The icon as a JPEG picture; files that show the same icon share one.
    std::shared_ptr<const std::vector<uint8>> picture;
};

// What a listing keeps of an entry's stat: enough to tell a folder, to find it again and to
// give its row (a folder of a million files keeps a million of them).
struct TListedStat {
    mode_t st_mode = 0;
    dev_t st_dev = 0;
    ino_t st_ino = 0;
    int64_t mtime = 0; // nanoseconds since the epoch

    TListedStat() = default;
    explicit TListedStat(const struct stat& st)
        : st_mode(st.st_mode), st_dev(st.st_dev), st_ino(st.st_ino),
          mtime(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
    {
    }
    // As a stat, its other fields zero.
    struct stat Full() const
    {
        struct stat st {};
        st.st_mode = st_mode;
        st.st_dev = st_dev;
        st.st_ino = st_ino;
        int64_t seconds = mtime / 1000000000, nanoseconds = mtime % 1000000000;
        if (nanoseconds < 0)
            seconds--, nanoseconds += 1000000000;
        st.st_mtim.tv_sec = time_t(seconds);
        st.st_mtim.tv_nsec = long(nanoseconds);
        return st;
    }
};

// A value few entries of a listing have, held apart: a folder of a million entries holds one
// pointer for each, and a copy of the entry copies the value.
template <typename T>
class THeldApart {
public:
    THeldApart() = default;
    THeldApart(const THeldApart& other) { *this = other; }
    THeldApart(THeldApart&&) noexcept = default;
    THeldApart& operator=(const THeldApart& other)
    {
        fValue = other.fValue ? std::make_unique<T>(*other.fValue) : nullptr;
        return *this;
    }
    THeldApart& operator=(THeldApart&&) noexcept = default;

protected:
    std::unique_ptr<T> fValue;
};

// An entry's stat as its listing took it: only of entries that may be folders. Reads as all
// zero while none was taken.
class TEntryStat : public THeldApart<TListedStat> {
public:
    TEntryStat& operator=(const TListedStat& st)
    {
        fValue = std::make_unique<TListedStat>(st);
        return *this;
    }
    const TListedStat* operator->() const { return fValue ? fValue.get() : &None(); }
    const TListedStat& operator*() const { return fValue ? *fValue : None(); }

private:
    static const TListedStat& None()
    {
        static const TListedStat kNone;
        return kNone;
    }
};

// A link's path: few entries are links.
class TLinkPath : public THeldApart<std::string> {
public:
    TLinkPath() = default;
    explicit TLinkPath(std::string path) { *this = std::move(path); }
    TLinkPath& operator=(std::string path)
    {
        fValue = path.empty() ? nullptr : std::make_unique<std::string>(std::move(path));
        return *this;
    }
    bool empty() const { return !fValue; }
    size_t size() const { return fValue ? fValue->size() : 0; }
    const std::string& str() const
    {
        static const std::string kNone;
        return fValue ? *fValue : kNone;
    }
    operator const std::string&() const { return str(); }
};

// One entry of a folder's listing.
struct TListedEntry {
    std::string name;                // as the folder holds it
    // Where a link leads (its canonical path when it leads somewhere); empty for any other
    // entry, whose path is its folder's and its name (entry_path), so a listing deep down
    // does not hold its folder's long path once per entry.
    TLinkPath path;
    mode_t kind = 0;                 // from the listing: 0 when unknown or a link
    status_t statStatus = B_NO_INIT; // of its stat (links followed), taken when it may be a folder
    TEntryStat st;

    bool IsFolder() const { return statStatus == B_OK && S_ISDIR(st->st_mode); }
    // Worth a look as a regular file: the listing says so, or the stat it took does.
    bool MayBeFile() const
    {
        return kind == S_IFREG || (kind == 0 && statStatus == B_OK && S_ISREG(st->st_mode));
    }
    // Tells a look at the entry what the listing found.
    void Brief(TEntryLook* look) const
    {
        look->listedKind = kind;
        look->listedFile = MayBeFile();
    }
};

// What whoever listed a folder made of its files for the walk (the generator's own business).
struct TPreparedFiles;

// A folder left open by whoever listed it, for whoever walks it next: that one need not open
// it again. Closed with the listing unless taken; `count`, when given, counts the folders held.
class THeldFolder {
public:
    THeldFolder() = default;
    THeldFolder(int fd, std::shared_ptr<std::atomic<int>> count) : fFd(fd), fCount(std::move(count))
    {
        if (fCount)
            fCount->fetch_add(1, std::memory_order_relaxed);
    }
    THeldFolder(THeldFolder&& other) noexcept
        : fFd(std::exchange(other.fFd, -1)), fCount(std::exchange(other.fCount, nullptr))
    {
    }
    THeldFolder& operator=(THeldFolder&& other) noexcept
    {
        if (this != &other) {
            Reset(Take());
            fFd = std::exchange(other.fFd, -1);
            fCount = std::exchange(other.fCount, nullptr);
        }
        return *this;
    }
    ~THeldFolder() { Reset(Take()); }
    bool Held() const { return fFd >= 0; }
    // The descriptor, the caller's from now on (-1 when none is held).
    int Take()
    {
        if (fCount && fFd >= 0)
            fCount->fetch_sub(1, std::memory_order_relaxed);
        fCount.reset();
        return std::exchange(fFd, -1);
    }

private:
    static void Reset(int fd);
    int fFd = -1;
    std::shared_ptr<std::atomic<int>> fCount;
};

// A folder's entries, sorted by name in byte order, as the walk goes over them.
struct TFolderListing {
    status_t status = B_NO_INIT; // of opening and reading the folder
    std::string path;            // the folder's own path, links followed
    struct stat self {};         // the folder's own stat, once opened
    std::vector<TListedEntry> entries;
    // The folder's own icon, when whoever listed it made that too (iconSide 0 otherwise).
    TEntryLook icon;
    // The looks at the entries that may be files (MayBeFile), in their order, when whoever
    // listed the folder looked at them too; empty otherwise.
    std::vector<TEntryLook> looks;
    bool looked = false;
    std::shared_ptr<TPreparedFiles> prepared;
    // Set before the listing by whoever hands the folder out: the device of the folder it was
    // found in. A folder on that device too lies on no file system of the kernel's.
    std::optional<dev_t> parentDevice;
    // Set before the listing: the folder is left open in `held` once listed, counted there.
    std::shared_ptr<std::atomic<int>> holdCount;
    THeldFolder held;
};

// What earlier runs found when they probed a source file for its archive description. A file
// whose size, times and inode are the ones probed then is not opened again: its description
// (none for a file that is no archive with one) is taken from here. Safe from any thread.
class TKnownSources {
public:
    virtual ~TKnownSources() = default;
    // Whether the file at `path` is as it was probed, with `anyCase` as then; `description`
    // gets what was found.
    virtual bool KnownSource(const std::string& path, const struct stat& st, bool anyCase,
                             BString* description) = 0;
    // The file at `path` was probed now and gave `description` ("" for none).
    virtual void ProbedSource(const std::string& path, const struct stat& st, bool anyCase,
                              const BString& description) = 0;
    // Whether any file is known at all (a first run knows none).
    virtual bool KnowsAny() const = 0;
};

// The icon options of a run, as the workers see them.
struct TLookOptions {
    bool icons = false;
    bool mini = true;
    bool tracker = true;
    // FILE_ID.DIZ in any letter case (the modern page); the classic page takes the exact name.
    bool anyCase = false;
    // Pictures that keep their transparency (PNG, the modern page, shown on light and dark
    // backgrounds); the classic page's are JPEG, laid on white.
    bool transparent = false;
    // What earlier runs probed, when the run keeps a record of it; null probes every file.
    TKnownSources* sources = nullptr;
    // False: a file that `sources` knows, unchanged since, gets no icon (iconSide stays 0).
    // Its page, made from the same inputs, shows the picture it showed then.
    bool iconsOfKnownFiles = true;
};

// The translator format of the pictures the options ask for.
uint32 picture_format(const TLookOptions& options);

// The canonical path of a path the system can take whole; the path itself when it cannot be
// resolved.
std::string canonical_path(const char* path);

// The path of an entry of the folder at `folder`.
std::string entry_path(const std::string& folder, const TListedEntry& item);

// Lists the folder open at `fd`, whose path is `path`. With `lookAtKinds`, every entry that
// may be a folder is looked at now; otherwise that waits for the entry's turn. The descriptor
// stays open and the caller's.
void list_folder_at(int fd, const std::string& path, TFolderListing* listing, bool lookAtKinds);
// Opens the folder at `path` and lists it as above; a folder of the kernel's own file systems
// is not listed (B_NOT_ALLOWED). With `files`, every entry that may be a file is looked at as
// well (look_at_entry), through the folder's descriptor: one pass over a folder where looks
// cost little, or where nobody else would share them out; not in a folder of more than
// `mostLooked` entries, whose looks are better shared out.
constexpr size_t kMostFilesLookedAtOnce = 1024;
void list_folder_path(const std::string& path, TFolderListing* listing, bool lookAtKinds,
                      const TLookOptions* files = nullptr,
                      size_t mostLooked = kMostFilesLookedAtOnce);

// Stats an entry of the folder open at `dirfd` (links followed); AT_FDCWD with a full path
// works as well.
status_t stat_entry(int dirfd, const char* name, struct stat* st);

// Looks at a regular file `name` of the folder open at `dirfd` (or AT_FDCWD and a full
// path): its stat, its FILE_ID.DIZ and, when asked for, its icon as a picture. `path` names
// it for the icon's type.
void look_at_entry(int dirfd, const char* name, const std::string& path,
                   const TLookOptions& options, TEntryLook* look);

// Only the icon part of the look above, for an entry of any kind whose stat `look` holds (its
// type attribute read relative to the folder); a look without a stat (st_mode 0) has the entry
// looked at by `path`.
void look_at_icon(int dirfd, const char* name, const std::string& path,
                  const TLookOptions& options, TEntryLook* look);

// A digest of what the icons of files follow from besides the files themselves: the shared
// MIME database and the icon themes installed (each theme's index file, as stat(2) shows it).
// A package that changes them changes it.
uint64_t icon_sources_stamp();

// The FILE_ID.DIZ of an archive, read from the file open at `fd`; "" for anything else.
BString read_description_at(int fd, bool anyCase = false);
// The same for a descriptor whose stat the caller has just taken.
BString read_description_at(int fd, const struct stat& st, bool anyCase);
// The same for the file at `path`, opened as the walk opens it (never blocking on a pipe).
BString read_description_of(const char* path);

class BBitmap;
// The entry's icon (16 or 32 pixels), or null when the entry cannot be opened.
BBitmap* entry_icon(const std::string& path, bool trackerIcon, bool small);

// A file name made of `stem` and `suffix` that the file system takes: names longer than it
// allows are cut and given a short digest of the whole stem, so the same stem always gives
// the same name and different stems stay apart.
std::string fitted_name(std::string_view stem, std::string_view suffix);

// What a folder's file system is, when it is one of the kernel's own (proc, sysfs, devtmpfs,
// ...): its name; null for every other file system. `fd` is the folder, open.
const char* kernel_file_system(int fd, const struct stat& st);
