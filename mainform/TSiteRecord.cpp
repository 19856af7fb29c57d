// The target's record (TSiteTarget): what runs wrote there, with a digest and what lstat(2)
// showed of each file, and the facts of the source files they looked into; read before a
// run, kept up by the writer's threads (written whole after it: TSiteRecordSave.cpp).
#include "mainform/TSiteTarget.h"

#include "mainform/RecordText.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace record_text;

namespace {

// A record larger than this was not written by a run: a tree of a million files makes some
// tens of megabytes.
constexpr off_t kMostRecordBytes = off_t(256) << 20;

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
    auto [found, fresh] = fFactsIndex.try_emplace(facts, uint32_t(fFacts.size()));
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
