// TSiteTarget: the folder one run writes into, made and checked before the walk, held for the
// run alone, and the record of what runs wrote there.
//
// A run that finds its target missing makes it; one that cannot write there says so once,
// before anything is written, instead of failing once per page. Two runs writing into one
// target at the same time would each replace the other's files half-way, so a run holds a lock
// on the target for its whole length; the lock also makes it safe to remove the temporary
// files of a run that was killed. The record (the manifest) lists the pages and pictures that
// runs wrote, so a run knows which files in the target are its own to replace and which are
// somebody else's to leave alone.
// The record also keeps, per file, a digest of the bytes written and what lstat(2) showed of the
// file right after: a later run that makes the same bytes, and finds the file as it left it,
// does not write it again, so its time and attributes stay and a run over an unchanged tree
// writes nothing. What the record lists and this run did not make is stale: left alone, or
// removed on request, and only while the file is still the one the record names.
//
// The lock is an flock(2) on a file of ours in the target: it conflicts between processes and
// between two objects of one process alike, and goes with the object (or the process).
//
// A run over an unchanged tree should cost little more than looking at the tree, so the record
// spares the two things a run would otherwise do per entry:
// - Source files probed for an archive's description: each is kept with its size, times and
//   inode (archives with their description, every other file as a digest of those facts), and
//   one that is still so is not opened again.
// - Pictures: the picture folder's own times and inode are kept when every picture the record
//   names was found at its name as recorded. A name is bound to another file, or removed, only
//   by a change to the folder, which moves its times; so while the folder is as recorded each
//   name still holds its recorded file, and only each distinct file (pictures alike share one)
//   is looked at, for changes made in place. A run that changes the folder checks every name
//   before it keeps the folder's times, and keeps them only once the clock has passed them, so
//   a change in the same clock tick as the last one of the run still moves them.
// - Pages: each page is kept with a digest of what it was made from (its folder's entries as
//   stat(2) showed them, the rows of its sub-folders, its place in the site) and of the
//   pictures its files' rows showed. A page whose inputs are the same, with its file still as
//   written and its pictures still in place, is the same page: it is not made again, and the
//   icons of its files are not looked at again.
#pragma once

#include "mainform/TFolderReader.h"
#include "mainform/TNameTable.h"
#include "platform/support/SpinningMutex.h"
#include "platform/support/SupportDefs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <cstring>
#include <unordered_map>
#include <vector>

class TSiteTarget : public TKnownSources {
public:
    // The names of our own files in the target, relative to it.
    static constexpr char kLockName[] = ".murvatek-lock";
    static constexpr char kRecordName[] = ".murvatek-manifest";
    // The picture folder of the flat layout, and of the tree layout, where it stands among
    // the user's own folders and needs a name no one takes for theirs.
    static constexpr char kPictureFolder[] = "pic";
    static constexpr char kTreePictureFolder[] = "murvatek-pic";
    // The record's first line: the format's name and its version.
    static constexpr char kRecordHeader[] = "murvatek-manifest 4";

    TSiteTarget() = default;
    // Lets go of the lock.
    ~TSiteTarget();

    TSiteTarget(const TSiteTarget&) = delete;
    TSiteTarget& operator=(const TSiteTarget&) = delete;

    // Makes the target with every missing folder on the way (0777 less the umask) and its
    // picture folder, and checks that both are folders this process may write in. B_OK, or
    // why not: B_NOT_A_DIRECTORY (a file in the way, or a picture folder that is a link),
    // B_READ_ONLY_DEVICE, B_PERMISSION_DENIED, B_ENTRY_NOT_FOUND, B_NAME_TOO_LONG ...; then
    // FailedPath() names the folder at fault, and the folders this call made are gone again.
    // `pictureFolder` names the picture folder in the target.
    status_t Prepare(const char* target, const char* pictureFolder = kPictureFolder);
    const std::string& PictureFolder() const { return fPictureFolder; }
    // The target as given to Prepare, and a descriptor of it (-1 before a good Prepare).
    const std::string& Path() const { return fPath; }
    int Fd() const { return fFd; }
    const std::string& FailedPath() const { return fFailedPath; }

    // Takes the target's lock for this object: B_OK, B_BUSY while another run (another
    // process, or another object of this one) holds it, or why the lock could not be made.
    status_t TryLock();
    // The same, but waits for the other run to let go.
    status_t Lock();
    bool Locked() const { return fLockFd >= 0; }

    // Removes the temporary files a killed run left in the target and its picture folder (our
    // temporary names only, files and links, never folders). Only under the lock; how many.
    // `pictures`: the picture folder is looked through too.
    int32 RemoveLeftovers(bool pictures = true);

    // Reads the record an earlier run left. B_OK (also when there is none); else the record
    // is taken as empty and the status says why: B_BAD_DATA for a damaged or foreign file,
    // B_BAD_TYPE for a record that is a link or no plain file (it is never read), or the
    // reading's own error.
    status_t LoadRecord();
    // Whether an earlier run or this one wrote the file, named relative to the target
    // ("index.html", "pic/a.txt_m.jpg"). Safe from any thread.
    bool Recorded(std::string_view relativeName) const;
    // Whether the record names any file whose name begins with `prefix` ("murvatek-pic/").
    bool RecordsAny(std::string_view prefix) const;
    // This run wrote the file: a picture when it lies in the picture folder, else a page.
    // What Wrote or Unchanged noted of it this run stays; else the record knows the name
    // only, and the next run writes the file again. Safe from any thread.
    void Record(std::string relativeName);

    // The digest the record keeps of a file's bytes and of what a page is made from: XXH3 of
    // 64 bits, the same on every machine and in every run. `seed` chains one digest into the
    // next (kDigestSeed to begin); bytes that come in pieces go through a ByteDigest, which
    // gives the same whatever the pieces.
    static constexpr uint64_t kDigestSeed = 0;
    static uint64_t Digest(const void* data, size_t size, uint64_t seed = kDigestSeed);
    // The digest records of version 3 and older kept of a file's bytes: FNV-1a of 64 bits,
    // the same fed whole or in pieces.
    static constexpr uint64_t kOlderDigestSeed = 0xcbf29ce484222325ull;
    static uint64_t OlderDigest(const void* data, size_t size, uint64_t seed = kOlderDigestSeed);
    // Whether the record read keeps the older digests: then the bytes of pages and pictures
    // are digested both ways (ByteDigest(true)), and Unchanged is given both.
    bool OlderDigests() const { return fOlderDigests; }
    class ByteDigest
    {
    public:
        // `older`: the older digest is made beside.
        explicit ByteDigest(bool older = false);
        ~ByteDigest();
        ByteDigest(const ByteDigest&) = delete;
        ByteDigest& operator=(const ByteDigest&) = delete;
        void Add(const void* data, size_t size);
        uint64_t Value() const;
        uint64_t Older() const { return fOlder; }

    private:
        struct State;
        std::unique_ptr<State> fState;
        uint64_t fOlder;
        bool fWithOlder;
    };
    // Whether the record holds the name with these bytes' digest and the file at the name is
    // still as it was written then: a plain file (never a link) of the recorded size,
    // modification time and inode. Then the name counts as made by this run. Safe from any
    // thread. Where the record read keeps older digests, `olderDigest` is the bytes' older
    // one: a name found so keeps `digest` from now on.
    bool Unchanged(std::string_view relativeName, uint64_t digest, uint64_t olderDigest = 0);
    // This run wrote the file with these bytes; `written` is lstat(2) of it right after.
    // Safe from any thread.
    void Wrote(std::string relativeName, uint64_t digest, const struct stat& written);
    // The name counts as made by this run, whatever wrote it. Safe from any thread.
    void Produced(std::string relativeName);

    // Names the record holds from earlier runs that this run neither wrote nor found unchanged:
    // a folder removed or renamed, a file gone.
    int32 Stale() const;
    // Removes the stale files that are still the ones the record names: a plain file, never
    // a link nor a folder, with the recorded inode and size (a name known from a record
    // without them: any plain file). A stale name whose file is gone, or that holds a file
    // somebody else put there, leaves the record, the file staying as it is. How many files
    // were removed. Only under the lock. `emptyFolders`: a folder below the target (never the
    // picture folder) left empty by a removal goes too.
    int32 Prune(bool emptyFolders = false);
    // Writes the record whole: what earlier runs wrote and what this one did, what the source
    // files probed this run gave, and the picture folder's stat when every picture is as
    // recorded. A record that would come out as it was read is left as it is.
    status_t SaveRecord();

    // What a page was made from: `inputs`, a digest of everything its bytes follow from;
    // `files`, the part of it its files' facts make (as stat showed them), and `folder`, the
    // folder's path, so whoever reads the folder ahead of the walk can tell its files are as
    // they were; and the picture of each of its files' rows in the order the walk met them:
    // an index into `pictures` (the distinct ones: a name, "" where the row's own name gives
    // it, and the digest of its bytes), or -1 for a row without one.
    struct PageMemo {
        uint64_t inputs = 0;
        uint64_t files = 0;
        std::string folder;
        std::vector<int32_t> rows;
        std::vector<std::pair<std::string, uint64_t>> pictures;
        bool operator==(const PageMemo& other) const = default;
    };
    // The memo an earlier run kept for the page, or null. For the walk's thread only.
    const PageMemo* Memo(std::string_view page) const;
    // The memo an earlier run kept for the page of the folder at `path`, or null. Safe from
    // any thread: the memos read are not changed by a run.
    const PageMemo* MemoOfFolder(const std::string& path) const;
    // This run made the page from these inputs; or found it as the kept memo says.
    void KeepMemo(const std::string& page, PageMemo memo);
    void KeepMemo(const std::string& page);
    // A digest of the run's settings that the memos were made with; 0 before any.
    uint64_t MemoSettings() const { return fMemoSettingsAtLoad; }
    void SetMemoSettings(uint64_t digest) { fMemoSettings = digest; }
    // Whether the record holds the name with bytes of another digest.
    bool RecordedOtherwise(std::string_view relativeName, uint64_t digest) const;
    // The same for a page, from the walk's thread alone and without the record's lock, which
    // the writer's threads are busy with: the page counts as made once the walk is over
    // (PagesInPlaceMade).
    bool PageInPlace(const std::string& relativeName);
    void PagesInPlaceMade();

    // Whether the picture folder was as the record kept it when it was read: then each name in
    // it still holds its recorded file.
    bool PicturesInPlace() const { return fPicturesInPlace; }

    // TKnownSources: what earlier runs probed, for this run's look at the source. Known files
    // count as probed by this run too, so the record keeps them.
    bool KnownSource(const std::string& path, const struct stat& st, bool anyCase,
                     BString* description) override;
    bool KnowsAny() const override { return fSourceMet && !fKnownKeys.empty(); }
    void ProbedSource(const std::string& path, const struct stat& st, bool anyCase,
                      const BString& description) override;

    // Whether a name in the target is one of our own files there (the lock, the record, a
    // temporary file), never to be listed as a row.
    static bool IsOurs(std::string_view name);

private:
    // What the record knows of a file as written.
    struct FileFacts {
        uint64_t digest = 0;
        int64_t size = 0;
        int64_t mtime = 0; // nanoseconds since the epoch
        uint64_t inode = 0;
        bool operator==(const FileFacts& other) const
        {
            return digest == other.digest && size == other.size && mtime == other.mtime &&
                   inode == other.inode;
        }
    };
    struct FactsHash {
        size_t operator()(const FileFacts& facts) const noexcept
        {
            return size_t(facts.digest ^ (facts.inode * 0x9e3779b97f4a7c15ull) ^
                          uint64_t(facts.mtime));
        }
    };
    static constexpr uint32_t kNoFacts = UINT32_MAX;
    // Packed: read in place where the name table lays it, before the name.
    struct [[gnu::packed]] Entry {
        // What the record knows of the file as written, in fFacts; kNoFacts for a name alone.
        uint32_t facts = kNoFacts;
        // A picture (in the picture folder) or a page.
        bool picture : 1 = false;
        // The line as an earlier run wrote it is kept (fKeptLines), when it holds fields this
        // version does not know (a later version's) or lacks some it does; not when this run
        // wrote the file. A record of a million names holds them once, in the table.
        bool kept : 1 = false;
        // This run wrote the file or found it unchanged.
        bool produced : 1 = false;
        // The facts' digest is the older kind, as a record of version 3 or older kept it.
        bool olderDigest : 1 = false;
        bool Known() const { return facts != kNoFacts; }
    };
    // The facts of the files the record knows, each distinct one once: the names that share
    // a file (pictures alike, a million of them maybe) share its facts.
    std::vector<FileFacts> fFacts;
    std::unordered_map<FileFacts, uint32_t, FactsHash> fFactsIndex;
    uint32_t FactsIndex(const FileFacts& facts);
    const FileFacts& FactsOf(const Entry& entry) const { return fFacts[entry.facts]; }
    bool IsPicture(std::string_view relativeName) const;
    // The name as this run made it, with nothing known of its file yet (under fRecordLock).
    void AddProduced(std::string_view relativeName);
    // Entry::kept's lines, by name.
    std::unordered_map<std::string, std::string> fKeptLines;

    // A source file as it was probed.
    struct Source {
        std::string path;
        int64_t size = 0;
        int64_t mtime = 0; // nanoseconds since the epoch
        int64_t ctime = 0;
        uint64_t inode = 0;
        bool anyCase = false;
        std::string description; // "" for a file without one
    };
    static uint64_t SourceKey(std::string_view path, int64_t size, int64_t mtime, int64_t ctime,
                              uint64_t inode, bool anyCase);
    static uint64_t SourceKey(const std::string& path, const struct stat& st, bool anyCase);
    bool ParseSourceLine(std::string_view kind, std::string_view fields);
    // Whether every picture the record knows lies at its name as recorded.
    bool PicturesAsRecorded() const;
    // The picture folder's stat, to keep in the record, when every picture is as recorded.
    bool PictureFolderToKeep(struct stat* folder);

    // A name in the target, as a path.
    std::string Child(std::string_view name) const;
    status_t Fail(status_t status, std::string path);
    status_t TakeLock(bool wait);
    int32 RemoveLeftoversIn(int folder);

    std::string fPath;
    std::string fPictureFolder = kPictureFolder;
    std::string fFailedPath;
    int fFd = -1;
    int fLockFd = -1;

    // Looks a name up without copying it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept
        {
            return std::hash<std::string_view>()(name);
        }
    };

    // Taken for every page and picture the writer handles, on several lanes at once.
    mutable SpinningMutex fRecordLock;
    // The names the record holds, a million maybe, with their entries.
    TNameTable fEntries{sizeof(Entry)};
    Entry* FindEntry(std::string_view name) { return reinterpret_cast<Entry*>(fEntries.Find(name)); }
    const Entry* FindEntry(std::string_view name) const
    {
        return reinterpret_cast<const Entry*>(fEntries.Find(name));
    }
    Entry& EntryAt(TNameTable::Ref ref) { return *reinterpret_cast<Entry*>(fEntries.ValueAt(ref)); }
    const Entry& EntryAt(TNameTable::Ref ref) const
    {
        return *reinterpret_cast<const Entry*>(fEntries.ValueAt(ref));
    }
    void SetEntry(std::string_view name, const Entry& entry) { fEntries.Assign(name, &entry); }
    // Empties the tables and lets go of their pool.
    void ForgetTables();
    // Lines of kinds this version does not know, kept as they were.
    std::vector<std::string> fUnknownLines;

    // The picture folder: as the record kept it, as it was when the record was read, and
    // whether the two agreed. Each distinct picture file looked at this run, by inode: its
    // size and time, or -1 for one that was no plain file.
    struct FolderStat {
        bool known = false;
        int64_t mtime = 0;
        int64_t ctime = 0;
        uint64_t inode = 0;
    };
    FolderStat fPicturesKept;
    FolderStat fPicturesAtLoad;
    bool fPicturesInPlace = false;
    std::unordered_map<uint64_t, std::pair<int64_t, int64_t>> fPictureFiles;

    // Source files earlier runs probed, by their key; whether this run met each (so the record
    // keeps it), and what this run probed anew.
    // Read on a thread of its own beside fEntries: a pool of its own.
    std::pmr::monotonic_buffer_resource fSourceMemory{size_t(1) << 20};
    std::pmr::unordered_map<uint64_t, size_t> fKnownSourceKeys{&fSourceMemory};
    std::vector<uint64_t> fKnownKeys;
    std::unordered_map<uint64_t, Source> fKnownArchives;
    std::unique_ptr<std::atomic<bool>[]> fSourceMet;
    std::mutex fSourceLock;
    std::vector<Source> fProbedSources;
    // The keys of files probed anew without a description, a million maybe, made by every
    // read-ahead worker at once: in shards by key, each with its lock, so the workers seldom
    // meet at one.
    struct alignas(64) PlainShard {
        std::mutex lock;
        std::vector<uint64_t> keys;
    };
    static constexpr size_t kPlainShards = 8;
    PlainShard fProbedPlain[kPlainShards];
    bool ProbedAnyPlain();
    // Takes the keys out of the shards, with room for `more`.
    std::vector<uint64_t> TakeProbedPlain(size_t more);
    // The record as read, to leave it alone when a run would write the same.
    size_t fLoadedSize = SIZE_MAX;
    uint64_t fLoadedInode = 0;
    int64_t fLoadedMtime = 0;
    bool fLoadedCurrent = false; // of this version's format
    bool fOlderDigests = false;  // a record of version 3 or older was read
    // This run changed a line of the record (under fRecordLock); how many known sources it met.
    bool fChanged = false;
    std::atomic<size_t> fSourcesMet{0};
    bool RecordStillAsRead() const;

    // The pages' memos as read (whether this run kept each), and those this run made anew.
    bool ParseMemoLine(std::string_view fields);
    std::unordered_map<std::string, std::pair<PageMemo, bool>, NameHash, std::equal_to<>> fMemos;
    std::unordered_map<std::string, const PageMemo*> fMemoByFolder;
    std::unordered_map<std::string, PageMemo> fNewMemos;
    size_t fMemosKept = 0;
    uint64_t fMemoSettingsAtLoad = 0;
    // The pages as the record held them when it was read, and those found so since.
    std::unordered_map<std::string, FileFacts> fPagesAtLoad;
    std::vector<std::string> fPagesInPlace;
    uint64_t fMemoSettings = 0;
};
