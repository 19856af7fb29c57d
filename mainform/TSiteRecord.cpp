// The target's record (TSiteTarget): what runs wrote there, with a digest and what lstat(2)
// showed of each file, and the facts of the source files they looked into; read before a
// run, kept up by the writer's threads, written whole after it.
#include "mainform/TSiteTarget.h"

#include "mainform/RecordText.h"

#include "platform/storage/BAtomicFile.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <tuple>
#include <unistd.h>

using namespace record_text;

namespace {

// A record larger than this was not written by a run: a tree of a million files makes some
// tens of megabytes.
constexpr off_t kMostRecordBytes = off_t(256) << 20;

// The clock file times are taken from, in nanoseconds: a change made now gets a time no
// earlier than this.
int64_t coarse_now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

TSiteTarget::~TSiteTarget()
{
    if (fLockFd >= 0)
        close(fLockFd);
    if (fFd >= 0)
        close(fFd);
}

void TSiteTarget::ForgetTables()
{
    // Emptied by swapping with empty tables, which hold nothing of the pool, before the pool
    // goes.
    {
        decltype(fKnownSourceKeys) keys(&fSourceMemory);
        fKnownSourceKeys.swap(keys);
    }
    fEntries.Clear();
    fSourceMemory.release();
    std::vector<FileFacts>().swap(fFacts);
    decltype(fFactsIndex)().swap(fFactsIndex);
}

uint32_t TSiteTarget::FactsIndex(const FileFacts& facts)
{
    auto [found, fresh] = fFactsIndex.emplace(facts, uint32_t(fFacts.size()));
    if (fresh)
        fFacts.push_back(facts);
    return found->second;
}

status_t TSiteTarget::LoadRecord()
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    ForgetTables();
    fUnknownLines.clear();
    fPicturesKept = FolderStat();
    fPicturesAtLoad = FolderStat();
    fPicturesInPlace = false;
    fPictureFiles.clear();
    fKnownSourceKeys.clear();
    fKnownKeys.clear();
    fKnownArchives.clear();
    fSourceMet.reset();
    fProbedSources.clear();
    TakeProbedPlain(0); // and dropped
    fLoadedSize = SIZE_MAX;
    fLoadedCurrent = false;
    fOlderDigests = false;
    fChanged = false;
    fSourcesMet = 0;
    fMemos.clear();
    fMemoByFolder.clear();
    fNewMemos.clear();
    fKeptLines.clear();
    fMemosKept = 0;
    fMemoSettingsAtLoad = 0;
    fPagesAtLoad.clear();
    fPagesInPlace.clear();
    if (fFd < 0)
        return B_NO_INIT;
    // The picture folder as it is before this run changes anything in it.
    struct stat folder;
    if (fstatat(fFd, fPictureFolder.c_str(), &folder, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(folder.st_mode))
        fPicturesAtLoad = FolderStat{true, mtime_of(folder), ctime_of(folder),
                                     uint64_t(folder.st_ino)};
    int fd = openat(fFd, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return B_OK;
        return errno == ELOOP ? B_BAD_TYPE : errno_status();
    }
    struct stat st;
    status_t status = fstat(fd, &st) == 0 ? B_OK : errno_status();
    if (status == B_OK && !S_ISREG(st.st_mode))
        status = B_BAD_TYPE;
    if (status == B_OK && st.st_size > kMostRecordBytes)
        status = B_BAD_DATA;
    if (status != B_OK) {
        close(fd);
        return status;
    }

    // The record is read a piece of whole lines at a time, and its lines are gone through where
    // they lie in the piece: a record of a million names is never held whole, nor a table of
    // its lines. Each reader below reads it for itself (pread), at its own pace, so the one
    // whose lines come last (the facts, after the names) need not wait for the other.
    // `header` gets the first line; `take` every other line, until it says no. B_OK, or why not.
    auto each_line = [fd](std::string* header, size_t* total, auto&& take) -> status_t {
        constexpr size_t kPiece = size_t(4) << 20;
        std::string piece, carried;
        off_t at = 0;
        bool first = true;
        for (;;) {
            piece.swap(carried);
            carried.clear();
            size_t start = piece.size();
            piece.resize(start + kPiece);
            size_t done = start;
            while (done < piece.size()) {
                ssize_t got = pread(fd, piece.data() + done, piece.size() - done, at);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return errno_status();
                if (got == 0)
                    break;
                done += size_t(got);
                at += got;
            }
            bool last = done < piece.size();
            piece.resize(done);
            if (at > kMostRecordBytes)
                return B_BAD_DATA;
            // Whole lines only: what follows the last line break waits for the next piece (a
            // line longer than a piece, for as many pieces as it takes).
            if (!last) {
                size_t end = piece.rfind('\n');
                if (end == std::string::npos) {
                    carried.swap(piece);
                    continue;
                }
                carried.assign(piece, end + 1, std::string::npos);
                piece.resize(end + 1);
            }
            std::string_view rest(piece);
            for (; !rest.empty(); first = false) {
                size_t end = rest.find('\n');
                std::string_view line = rest.substr(0, end);
                if (first) {
                    if (header)
                        header->assign(line);
                } else if (!take(line)) {
                    return B_OK;
                }
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            }
            if (last) {
                if (total)
                    *total = size_t(at);
                return first ? B_BAD_DATA : B_OK; // an empty record is no record
            }
        }
    };
    // A rough count of the names, so the table is made about its size at once.
    fEntries.Reserve(size_t(st.st_size) / 96 + 1);
    std::string name;
    auto damaged = [&] {
        fPagesAtLoad.clear();
        fKeptLines.clear();
        fEntries.Clear();
        fFacts.clear();
        fFactsIndex.clear();
        fUnknownLines.clear();
        fKnownSourceKeys.clear();
        fKnownKeys.clear();
        fKnownArchives.clear();
        fPicturesKept = FolderStat();
        fMemos.clear();
        fMemoByFolder.clear();
        fMemoSettingsAtLoad = 0;
        return B_BAD_DATA;
    };
    // What earlier runs found of the source and of each page's inputs is read on a thread of
    // its own, beside the names of what they wrote: the two fill tables of their own.
    auto kind_of = [](std::string_view line, size_t* tab) {
        *tab = line.find('\t');
        return *tab == std::string_view::npos ? std::string_view() : line.substr(0, *tab);
    };
    auto read_facts = [&] {
        each_line(nullptr, nullptr, [&](std::string_view line) {
            size_t tab;
            std::string_view kind = kind_of(line, &tab);
            // Facts that do not read are only facts lost: the files are looked at again, the
            // page is made again.
            if (kind == kArchiveKind || kind == kPlainKind || kind == kFolderKind)
                ParseSourceLine(kind, line.substr(tab + 1));
            else if (kind == kMemoKind)
                ParseMemoLine(line.substr(tab + 1));
            else if (kind == kMemoSettingsKind)
                parse_number(line.substr(tab + 1), 16, &fMemoSettingsAtLoad);
            return true;
        });
    };
    bool bad = false;
    bool olderDigests = false; // once the header is read
    auto read_names = [&](std::string_view line) {
        size_t tab;
        std::string_view kind = kind_of(line, &tab);
        if (kind == kArchiveKind || kind == kPlainKind || kind == kFolderKind ||
            kind == kMemoKind || kind == kMemoSettingsKind)
            return true;
        if (kind != kPageKind && kind != kPictureKind) {
            fUnknownLines.emplace_back(line);
            return true;
        }
        std::string_view fields = line.substr(tab + 1);
        std::string_view field = next_field(&fields);
        if (!unescape(field, &name) || !stays_inside(name)) {
            bad = true;
            return false;
        }
        Entry entry;
        entry.picture = kind == kPictureKind;
        entry.olderDigest = olderDigests;
        // The digest, size, time and inode since version 2; a name without them all (a record
        // of version 1, or fields that do not read) is written again by the next run.
        std::string_view digest = next_field(&fields), size = next_field(&fields),
                         mtime = next_field(&fields), inode = next_field(&fields);
        FileFacts read;
        bool known = parse_number(digest, 16, &read.digest) && parse_number(size, 10, &read.size) &&
                     parse_number(mtime, 10, &read.mtime) && parse_number(inode, 10, &read.inode);
        if (known)
            entry.facts = FactsIndex(read);
        // The line itself is kept only when it holds more than these fields can write again
        // (fields a later version added): a record of many thousand names is held once.
        if (!known || !fields.empty()) {
            entry.kept = true;
            fKeptLines.insert_or_assign(name, std::string(line));
        }
        if (known && kind == kPageKind)
            fPagesAtLoad.insert_or_assign(name, read);
        SetEntry(name, entry);
        return true;
    };
    // The names are read here while the facts are read beside them; the header says first
    // whether this is a record at all.
    std::string header;
    size_t total = 0;
    bool checked = false;
    auto read_names_checked = [&](std::string_view line) {
        if (!checked) {
            checked = true;
            if (!known_header(header)) {
                status = B_BAD_DATA;
                return false;
            }
            olderDigests = record_version(header) < record_version(kRecordHeader);
        }
        return read_names(line);
    };
    std::thread facts;
    try {
        facts = std::thread(read_facts);
    } catch (const std::system_error&) {
        // No thread to spare: the facts are read after the names.
    }
    status_t read = each_line(&header, &total, read_names_checked);
    if (status == B_OK)
        status = read;
    if (status == B_OK && !checked && !known_header(header))
        status = B_BAD_DATA; // a record of its header alone
    if (facts.joinable())
        facts.join();
    else if (status == B_OK && !bad)
        read_facts();
    close(fd);
    if (status != B_OK) {
        damaged();
        return status;
    }
    if (bad)
        return damaged();
    fSourceMet = std::make_unique<std::atomic<bool>[]>(fKnownKeys.size());
    fPicturesInPlace = fPicturesKept.known && fPicturesAtLoad.known &&
                       fPicturesKept.mtime == fPicturesAtLoad.mtime &&
                       fPicturesKept.ctime == fPicturesAtLoad.ctime &&
                       fPicturesKept.inode == fPicturesAtLoad.inode;
    fLoadedSize = total;
    fLoadedInode = uint64_t(st.st_ino);
    fLoadedCurrent = header == kRecordHeader;
    fOlderDigests = olderDigests;
    fLoadedMtime = mtime_of(st);
    return B_OK;
}

bool TSiteTarget::Recorded(std::string_view relativeName) const
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    return FindEntry(relativeName) != nullptr;
}

bool TSiteTarget::RecordsAny(std::string_view prefix) const
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    return fEntries.Any([&](TNameTable::Ref ref) {
        return fEntries.NameAt(ref).compare(0, prefix.size(), prefix) == 0;
    });
}

bool TSiteTarget::IsPicture(std::string_view relativeName) const
{
    std::string_view folder = fPictureFolder;
    return relativeName.size() > folder.size() &&
           relativeName.compare(0, folder.size(), folder) == 0 &&
           relativeName[folder.size()] == '/';
}


void TSiteTarget::Record(std::string relativeName)
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    const Entry* found = FindEntry(relativeName);
    // What the writer noted this run holds; what an earlier run noted no longer does once
    // this run wrote the file.
    if (found && found->produced)
        return;
    AddProduced(relativeName);
}

void TSiteTarget::AddProduced(std::string_view relativeName)
{
    Entry entry;
    entry.picture = IsPicture(relativeName);
    entry.produced = true;
    SetEntry(relativeName, entry);
    fChanged = true;
}

bool TSiteTarget::Unchanged(std::string_view relativeName, uint64_t digest, uint64_t olderDigest)
{
    if (fFd < 0)
        return false;
    std::unique_lock<SpinningMutex> guard(fRecordLock);
    Entry* found = FindEntry(relativeName);
    if (!found || !found->Known())
        return false;
    bool older = found->olderDigest;
    if (FactsOf(*found).digest != (older ? olderDigest : digest))
        return false;
    const FileFacts& facts = FactsOf(*found);
    const int64_t size = facts.size, mtime = facts.mtime;
    const uint64_t inode = facts.inode;
    auto made = [&](Entry* entry) {
        if (older)
            entry->facts = FactsIndex(FileFacts{digest, size, mtime, inode});
        entry->olderDigest = false;
        entry->produced = true;
        return true;
    };
    // In a picture folder as the record kept it, the name holds its recorded file: only each
    // distinct file is looked at, once, for a change made in place.
    bool bound = fPicturesInPlace && IsPicture(relativeName);
    if (bound) {
        auto file = fPictureFiles.find(inode);
        if (file != fPictureFiles.end()) {
            if (file->second.first != size || file->second.second != mtime)
                return false;
            return made(found);
        }
    }
    guard.unlock();
    // The file is looked at outside the lock: the other lanes go on meanwhile. A lane is the
    // only one to write its names, so the entry cannot change in between.
    struct stat st;
    std::string name(relativeName);
    bool looked = fstatat(fFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool same = looked && S_ISREG(st.st_mode) && int64_t(st.st_size) == size &&
                mtime_of(st) == mtime && uint64_t(st.st_ino) == inode;
    guard.lock();
    if (bound && looked && uint64_t(st.st_ino) == inode) {
        fPictureFiles.emplace(inode, S_ISREG(st.st_mode)
                                         ? std::make_pair(int64_t(st.st_size), mtime_of(st))
                                         : std::make_pair(int64_t(-1), int64_t(-1)));
    }
    if (!same)
        return false;
    found = FindEntry(relativeName);
    return found && made(found);
}

void TSiteTarget::Wrote(std::string relativeName, uint64_t digest, const struct stat& written)
{
    Entry entry;
    entry.picture = IsPicture(relativeName);
    entry.produced = true;
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    entry.facts = FactsIndex(FileFacts{digest, int64_t(written.st_size), mtime_of(written),
                                       uint64_t(written.st_ino)});
    SetEntry(relativeName, entry);
    fChanged = true;
}

void TSiteTarget::Produced(std::string relativeName)
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    if (Entry* found = FindEntry(relativeName)) {
        found->produced = true;
        return;
    }
    AddProduced(relativeName);
}

bool TSiteTarget::RecordedOtherwise(std::string_view relativeName, uint64_t digest) const
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    const Entry* found = FindEntry(relativeName);
    return found && found->Known() && FactsOf(*found).digest != digest;
}

bool TSiteTarget::PageInPlace(const std::string& relativeName)
{
    // Read only since the record was read, and by the walk alone: no lock needed.
    auto found = fPagesAtLoad.find(relativeName);
    if (found == fPagesAtLoad.end() || fFd < 0)
        return false;
    const FileFacts& facts = found->second;
    struct stat st;
    if (fstatat(fFd, relativeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        int64_t(st.st_size) != facts.size || mtime_of(st) != facts.mtime ||
        uint64_t(st.st_ino) != facts.inode)
        return false;
    fPagesInPlace.push_back(relativeName);
    return true;
}

void TSiteTarget::PagesInPlaceMade()
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    for (const std::string& name : fPagesInPlace) {
        // Written by this run meanwhile, the page is what the writer noted.
        if (Entry* found = FindEntry(name))
            found->produced = true;
    }
    fPagesInPlace.clear();
}

int32 TSiteTarget::Stale() const
{
    std::lock_guard<SpinningMutex> guard(fRecordLock);
    int32 stale = 0;
    fEntries.ForEach([&](TNameTable::Ref ref) { stale += EntryAt(ref).produced ? 0 : 1; });
    return stale;
}


bool TSiteTarget::RecordStillAsRead() const
{
    struct stat st;
    return fLoadedSize != SIZE_MAX && fFd >= 0 &&
           fstatat(fFd, kRecordName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           uint64_t(st.st_ino) == fLoadedInode && mtime_of(st) == fLoadedMtime &&
           int64_t(st.st_size) == int64_t(fLoadedSize);
}

bool TSiteTarget::PicturesAsRecorded() const
{
    // The folder's listing binds each name to its file's inode: read through, it shows what a
    // stat of every name would. Each name listed that the record knows as a picture is looked
    // up as it comes (nothing of the listing is held: a folder of a million pictures costs no
    // memory here), the record must have met every picture it knows, and each distinct file
    // (pictures alike share one) is looked at once for its size and time.
    int pictures = openat(fFd, fPictureFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pictures < 0)
        return false;
    size_t known = 0;
    fEntries.ForEach([&](TNameTable::Ref ref) {
        if (EntryAt(ref).Known() && IsPicture(fEntries.NameAt(ref)))
            known++;
    });
    int listing = dup(pictures);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        close(pictures);
        return false;
    }
    std::string name = fPictureFolder + "/";
    const size_t prefix = name.size();
    // Each distinct file: its size and time, or -1 for one that is no plain file.
    std::unordered_map<uint64_t, std::pair<int64_t, int64_t>> files;
    size_t met = 0;
    bool all = true;
    while (dirent* item = readdir(dir)) {
        name.resize(prefix);
        name += item->d_name;
        const Entry* found = FindEntry(name);
        if (!found || !found->Known() || !IsPicture(name))
            continue;
        const FileFacts& facts = FactsOf(*found);
        if ((item->d_type != DT_REG && item->d_type != DT_UNKNOWN) ||
            uint64_t(item->d_ino) != facts.inode) {
            all = false;
            break;
        }
        met++;
        auto [file, fresh] = files.emplace(facts.inode, std::make_pair(int64_t(-1), int64_t(-1)));
        if (fresh || item->d_type == DT_UNKNOWN) {
            struct stat st;
            bool plain = fstatat(pictures, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(st.st_mode) && uint64_t(st.st_ino) == facts.inode;
            file->second = plain ? std::make_pair(int64_t(st.st_size), mtime_of(st))
                                 : std::make_pair(int64_t(-1), int64_t(-1));
        }
        if (file->second.first != facts.size || file->second.second != facts.mtime) {
            all = false;
            break;
        }
    }
    closedir(dir);
    close(pictures);
    return all && met == known;
}

bool TSiteTarget::PictureFolderToKeep(struct stat* folder)
{
    auto look = [&](struct stat* st) {
        return fFd >= 0 && fstatat(fFd, fPictureFolder.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st->st_mode);
    };
    auto same = [](const struct stat& a, const struct stat& b) {
        return mtime_of(a) == mtime_of(b) && ctime_of(a) == ctime_of(b) && a.st_ino == b.st_ino;
    };
    if (!look(folder))
        return false;
    // Nothing changed in the folder since it was found as the record kept it: every name
    // still holds its file.
    if (fPicturesInPlace && mtime_of(*folder) == fPicturesKept.mtime &&
        ctime_of(*folder) == fPicturesKept.ctime && uint64_t(folder->st_ino) == fPicturesKept.inode)
        return true;
    // Else its times are kept only once the clock has gone past them, so that any later
    // change moves them; a run waits a clock tick at most for that.
    for (int waited = 0; std::max(mtime_of(*folder), ctime_of(*folder)) >= coarse_now(); waited++) {
        if (waited == 20)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!look(folder))
            return false;
    }
    struct stat after;
    return PicturesAsRecorded() && look(&after) && same(*folder, after);
}

namespace {

// The record as it is written: piece by piece into a new file, each piece compared with the
// record as read, so a record of a million lines is never one string, and one that comes out
// as it was read is left as it is.
class RecordOut {
public:
    // `held`: the record as read, open, and its size; -1 when there is none to compare with.
    RecordOut(const std::string& path, int held, size_t heldSize)
        : fFile(path.c_str()), fStatus(fFile.InitCheck()), fHeld(held), fHeldSize(heldSize)
    {
        fText.reserve(kPiece + 4096);
    }
    ~RecordOut()
    {
        if (fHeld >= 0)
            close(fHeld);
    }
    RecordOut(const RecordOut&) = delete;
    RecordOut& operator=(const RecordOut&) = delete;

    std::string& Text() { return fText; }
    // Hands a full piece on.
    void Spill()
    {
        if (fText.size() >= kPiece)
            Flush();
    }
    status_t Finish()
    {
        Flush();
        if (fHeld >= 0 && fOffset == fHeldSize)
            return B_OK; // the same bytes: the new file goes
        return fStatus == B_OK ? fFile.Commit() : fStatus;
    }

private:
    static constexpr size_t kPiece = 1 << 20;
    void Flush()
    {
        if (fHeld >= 0) {
            fCompare.resize(fText.size());
            size_t done = 0;
            while (done < fText.size()) {
                ssize_t got = pread(fHeld, fCompare.data() + done, fText.size() - done,
                                    off_t(fOffset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += size_t(got);
            }
            if (done != fText.size() || fCompare != fText) {
                close(fHeld);
                fHeld = -1;
            }
        }
        if (fStatus == B_OK && !fText.empty())
            fStatus = fFile.Write(fText.data(), fText.size());
        fOffset += fText.size();
        fText.clear();
    }

    BAtomicFile fFile;
    status_t fStatus;
    int fHeld;
    size_t fHeldSize;
    size_t fOffset = 0;
    std::string fText;
    std::string fCompare;
};

} // namespace

status_t TSiteTarget::SaveRecord()
{
    if (fPath.empty())
        return B_NO_INIT;
    if (!fChanged && fLoadedCurrent && fPicturesInPlace && fProbedSources.empty() &&
        !ProbedAnyPlain() && fNewMemos.empty() && fMemosKept == fMemos.size() &&
        fMemoSettings == fMemoSettingsAtLoad &&
        fSourcesMet.load() == fKnownKeys.size() && RecordStillAsRead()) {
        // Nothing this run did changes a line, and the picture folder is as the record keeps
        // it: the record would come out as it was read.
        struct stat folder;
        if (fstatat(fFd, fPictureFolder.c_str(), &folder, AT_SYMLINK_NOFOLLOW) == 0 &&
            mtime_of(folder) == fPicturesKept.mtime && ctime_of(folder) == fPicturesKept.ctime &&
            uint64_t(folder.st_ino) == fPicturesKept.inode)
            return B_OK;
    }
    // Compared with the record as read only where it may come out the same: most runs that
    // change anything change its length.
    int held = -1;
    if (fLoadedSize != SIZE_MAX && RecordStillAsRead())
        held = openat(fFd, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    RecordOut out(Child(kRecordName), held, fLoadedSize);
    std::string& text = out.Text();
    text += kRecordHeader;
    text += '\n';
    {
        std::lock_guard<SpinningMutex> guard(fRecordLock);
        // The picture folder (every name in it, after a run that changed it) is looked at
        // beside the sorting and the writing of the names, which it only reads; its line comes
        // after them. Looking holds nothing of the folder's listing.
        struct stat folder;
        bool keepFolder = false;
        std::jthread looker;
        try {
            looker = std::jthread([&] { keepFolder = PictureFolderToKeep(&folder); });
        } catch (const std::system_error&) {
            keepFolder = PictureFolderToKeep(&folder); // no thread to spare
        }
        // In name order, so two records of one site differ only where the site does.
        std::vector<TNameTable::Ref> sorted = fEntries.Sorted();
        for (TNameTable::Ref ref : sorted) {
            const Entry& e = EntryAt(ref);
            std::string_view name = fEntries.NameAt(ref);
            auto kept = e.kept ? fKeptLines.find(std::string(name)) : fKeptLines.end();
            if (kept != fKeptLines.end()) {
                text += kept->second;
            } else {
                text += e.picture ? kPictureKind : kPageKind;
                text += '\t';
                append_escaped(&text, name);
                if (e.Known()) {
                    const FileFacts& facts = FactsOf(e);
                    text += '\t';
                    append_hex(&text, facts.digest);
                    text += '\t';
                    append_number(&text, facts.size);
                    text += '\t';
                    append_number(&text, facts.mtime);
                    text += '\t';
                    append_number(&text, facts.inode);
                }
            }
            text += '\n';
            out.Spill();
        }
        std::vector<TNameTable::Ref>().swap(sorted);
        for (const std::string& line : fUnknownLines)
            text += line + '\n';
        if (looker.joinable())
            looker.join();
        if (keepFolder) {
            text += std::string(kFolderKind) + '\t' + escaped(fPictureFolder) + '\t' +
                    std::to_string(mtime_of(folder)) + '\t' + std::to_string(ctime_of(folder)) +
                    '\t' + std::to_string(folder.st_ino) + '\n';
        }
    }
    {
        // The memos of the pages this run made or found as their memos say, in page order.
        std::vector<std::pair<const std::string*, const PageMemo*>> memos;
        for (const auto& [page, memo] : fMemos) {
            if (memo.second && !fNewMemos.count(page))
                memos.emplace_back(&page, &memo.first);
        }
        for (const auto& [page, memo] : fNewMemos)
            memos.emplace_back(&page, &memo);
        std::sort(memos.begin(), memos.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        if (!memos.empty() && fMemoSettings != 0)
            text += std::string(kMemoSettingsKind) + '\t' + hex_of(fMemoSettings) + '\n';
        for (const auto& [page, memo] : memos) {
            if (fMemoSettings == 0)
                break;
            text += kMemoKind;
            text += '\t';
            append_escaped(&text, *page);
            text += '\t';
            append_hex(&text, memo->inputs);
            text += '\t';
            append_hex(&text, memo->files);
            text += '\t';
            append_escaped(&text, memo->folder);
            text += '\t';
            for (size_t i = 0; i < memo->rows.size(); i++) {
                if (i > 0)
                    text += ' ';
                if (memo->rows[i] < 0)
                    text += '-';
                else
                    append_number(&text, memo->rows[i]);
            }
            for (const auto& [name, digest] : memo->pictures) {
                text += '\t';
                append_escaped(&text, name);
                text += '\t';
                append_hex(&text, digest);
            }
            text += '\n';
            out.Spill();
        }
    }
    {
        // The source files this run met: those known from before and those probed anew, each
        // once, in path order for the archives and key order for the rest.
        std::lock_guard<std::mutex> guard(fSourceLock);
        std::vector<const Source*> archives;
        // What this run probed anew goes into the record, and is probed anew no more.
        std::vector<uint64_t> plain =
            TakeProbedPlain(fSourceMet ? fSourcesMet.load(std::memory_order_relaxed) : 0);
        for (size_t i = 0; fSourceMet && i < fKnownKeys.size(); i++) {
            if (!fSourceMet[i].load(std::memory_order_relaxed))
                continue;
            auto archive = fKnownArchives.find(fKnownKeys[i]);
            if (archive != fKnownArchives.end())
                archives.push_back(&archive->second);
            else
                plain.push_back(fKnownKeys[i]);
        }
        for (const Source& source : fProbedSources)
            archives.push_back(&source);
        std::sort(archives.begin(), archives.end(), [](const Source* a, const Source* b) {
            return std::tie(a->path, a->anyCase, a->inode) < std::tie(b->path, b->anyCase, b->inode);
        });
        archives.erase(std::unique(archives.begin(), archives.end(),
                                   [](const Source* a, const Source* b) {
                                       return a->path == b->path && a->anyCase == b->anyCase &&
                                              a->inode == b->inode;
                                   }),
                       archives.end());
        for (const Source* source : archives) {
            text += std::string(kArchiveKind) + '\t' + escaped(source->path) + '\t' +
                    std::to_string(source->size) + '\t' + std::to_string(source->mtime) + '\t' +
                    std::to_string(source->ctime) + '\t' + std::to_string(source->inode) + '\t' +
                    (source->anyCase ? "any" : "exact") + '\t' + escaped(source->description) +
                    '\n';
            out.Spill();
        }
        std::sort(plain.begin(), plain.end());
        plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
        for (size_t i = 0; i < plain.size(); i += kPlainPerLine) {
            text += kPlainKind;
            for (size_t j = i; j < plain.size() && j < i + kPlainPerLine; j++) {
                text += j == i ? '\t' : ' ';
                append_hex(&text, plain[j]);
            }
            text += '\n';
            out.Spill();
        }
    }
    // The same record as the one read is left as it is: an unchanged run writes nothing.
    return out.Finish();
}
