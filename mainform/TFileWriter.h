// TFileWriter: writes pictures and pages on a thread of its own, in the order they were made.
//
// With icons on, every row writes a small picture file, and every folder writes a page; creating
// tens of thousands of files costs more than the rest of the walk. The walk hands each file over
// and goes on; the writer keeps the walk's order, so pages still appear deepest first and where
// two entries share a picture name the later one is what stays, as when the walk writes itself.
// What became of each file is collected for the walk to report, pages in their order.
// Pages have a thread of their own and pictures share out over one or two more, each name
// always to the same one. Names made in one folder take turns at its lock: a lane may have its
// links made on a thread of their own (TLinkQueue) while it goes on with its next names, and
// settles each picture when its link is made, in their order.
// Pictures are handed over in small batches, and a writer takes all that is queued at once, so
// the walk and the writer meet at the lock once per batch and not once per picture. Many
// entries share a picture name and most of them the picture too: a picture whose name this run
// wrote already with the very same bytes is not written again while its file is still there.
// Pictures alike under different names (most files show one of a few icons) share one file, as
// hard links: a new name costs the file system far less than a new file. No existing file is
// ever written into: a name that gets another picture gets a file of its own, put in place as
// a page is, so a link planted at a name is replaced and never followed.
// Given the run's target, the writer leaves a page or picture alone whose bytes the target's
// record holds for its name while the file there is still as written (see TSiteTarget), and
// notes in the record what it wrote and what it found unchanged, from its own threads.
// What a name holds once the run is over is all that counts: a picture whose name the record
// holds with other bytes waits until the next flush, and is dropped when a later picture of
// the name comes meanwhile. So where two entries share a picture name (a folder and a file of
// one name) and the later one's picture is in place from the last run, nothing is written,
// where writing each in turn would write both on every run.
// Within one flush a name the writer wrote or found in place is taken to be so still; a flush
// looks at each again.
#pragma once

#include "mainform/TLinkQueue.h"
#include "mainform/TRunHost.h"

#include <cstdint>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Writes one picture as a new file in `folder` (made first when missing) that takes the name,
// replacing whatever held it whole; the old file, or what a link at the name led to, is never
// written into. B_OK or why it could not be written (the name is then as it was); `written`,
// when given, gets the stat of the file put in place.
status_t write_picture_file(const char* path, const char* folder, const void* data, size_t size,
                            struct stat* written = nullptr);
// A page's text in pieces of about a megabyte at most, so a page of many thousands of rows
// never needs a block twice its size while it grows.
using TPageText = std::vector<std::string>;

// Writes one page whole (or leaves the old one), with the file type "text/html".
// `type` is the file type it takes ("text/html" for a page); `written`, when given, gets the
// stat of the file put in place.
status_t write_page_file(const char* path, const TPageText& text,
                         const char* type = "text/html", struct stat* written = nullptr);

class TSiteTarget;

class TFileWriter {
public:
    enum Kind { kPicture, kPage };
    struct Outcome {
        Kind kind;
        std::string path;
        status_t status;
        // False when the file was left as it was: it held these very bytes already.
        bool written = true;
    };

    // Without a target every file is written. With one, `targetPath` is the target's folder
    // as the paths handed over begin with it; files outside it are always written.
    TFileWriter();
    // `pictureLanes`: threads that write pictures (at most kPictureLanes). Names are linked
    // into one folder, whose lock the lanes meet at: a small machine is better off with one.
    // `linkers`: each lane has its links made on a thread of its own.
    TFileWriter(TSiteTarget* target, std::string targetPath, size_t pictureLanes = kPictureLanes,
                bool linkers = false);
    // Writes what is still queued, then stops.
    ~TFileWriter();

    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Queue a file; both wait while many are queued already.
    void WritePicture(std::string path, std::string folder,
                      std::shared_ptr<const std::vector<uint8>> data);
    void WritePicture(std::string path, std::string folder, std::vector<uint8> data);
    // A picture a page found in place shows: the name in the picture folder, the record's
    // digest of the bytes the page showed there, and the entry the picture is of.
    struct PictureClaim {
        std::string name;
        uint64_t digest = 0;
        std::string source;
        // The name's hash, which picks its lane (NameHash): made where the claim is.
        size_t hash = 0;
    };
    static size_t NameHash(std::string_view name) { return std::hash<std::string_view>()(name); }
    // Makes an entry's picture again, on the writer's threads; null when it cannot.
    using Remaker = std::function<std::shared_ptr<const std::vector<uint8>>(const std::string& source)>;
    void SetRemaker(Remaker remaker) { fRemaker = std::move(remaker); }
    // How many names a picture lane remembers what it wrote at (kMostRemembered unless told,
    // before the first picture): past that, only the names that lend their files to names
    // alike; a name forgotten is found in place through the target's record.
    static constexpr size_t kMostRemembered = size_t(1) << 16;
    void SetMostRemembered(size_t most);
    // The pictures of a page found in place, in `folder` (the picture folder), each taking its
    // turn as a picture of its name would: one held back for the name before is dropped. A
    // picture in place as recorded is left as it is and counted (TakeClaimed); one whose name
    // the record holds with other bytes (a later entry of the name gave them in the last run)
    // stays so while a later picture of the name comes before the next flush, and is made
    // again at the flush otherwise; any other is made again now. Only with a target.
    // Claims come in groups by their names' hashes, one a picture lane, so whoever made them
    // hands each over whole, and the lane that settles them lets go of them.
    static constexpr size_t kClaimGroups = 2;
    using ClaimGroups = std::array<std::vector<PictureClaim>, kClaimGroups>;
    static size_t GroupOf(const PictureClaim& claim) { return claim.hash % kClaimGroups; }
    void ClaimPictures(const std::string& folder, ClaimGroups claims);
    // How many claimed pictures were found in place since the last call.
    int32 TakeClaimed();
    // A page, or another document beside it of the given file type (a folder's JSON).
    void WritePage(std::string path, TPageText text, const char* type = "text/html");
    void WritePage(std::string path, std::string text);
    // A page written while it is made, for a folder of many rows: its pieces come in their
    // order after BeginPage, and EndPage puts the file in place whole, or leaves the one there
    // when it holds these very bytes already, as WritePage does. Never 0.
    uint64_t BeginPage(std::string path, const char* type = "text/html");
    void ContinuePage(uint64_t page, std::string piece);
    void EndPage(uint64_t page);
    // Waits until everything queued is written; `waiting`, when given, is called about every
    // `every` while it waits (a window keeps its progress moving).
    void Flush(const std::function<void()>& waiting = {},
               std::chrono::milliseconds every = std::chrono::milliseconds(20));
    // What became of the files written since the last call, in their order.
    std::vector<Outcome> TakeOutcomes();

private:
    struct Job {
        Kind kind;
        std::string path;
        std::string folder;
        std::shared_ptr<const std::vector<uint8>> data;
        TPageText text;
        const char* type = "text/html"; // a page's file type: a literal, never freed
        // Not a file: the lane writes the pictures it holds back, and begins a new flush.
        bool flush = false;
        // Not a file: pictures found in place, in `folder`.
        std::vector<PictureClaim> claims{};
        // A part of a page written while it is made (0: a whole file).
        uint64_t stream = 0;
        enum Part : uint8_t { kWhole, kBegin, kMore, kEnd } part = kWhole;

        // What the job holds, a picture shared with others included.
        size_t Bytes() const
        {
            size_t bytes = path.size() + folder.size() + (data ? data->size() : 0);
            for (const std::string& piece : text)
                bytes += piece.size();
            for (const PictureClaim& claim : claims)
                bytes += claim.name.size() + claim.source.size();
            return bytes;
        }
    };

    // A path as a lane's table of written names keys it: two unrelated hashes of it, so a
    // table of a million names holds no path (two paths would have to agree in both).
    struct PathKey {
        uint64_t first;
        uint64_t second;
        bool operator==(const PathKey& other) const
        {
            return first == other.first && second == other.second;
        }
    };
    struct PathKeyHash {
        size_t operator()(const PathKey& key) const noexcept { return size_t(key.first); }
    };
    using Remembered =
        std::unordered_map<PathKey, std::pair<const std::string*, uint64_t>, PathKeyHash>;
    static PathKey KeyOf(std::string_view path);

    // A folder held open by its path, for names made in it.
    struct OpenFolder {
        std::string path;
        int fd = -1;
        OpenFolder() = default;
        OpenFolder(const OpenFolder&) = delete;
        OpenFolder& operator=(const OpenFolder&) = delete;
        OpenFolder& operator=(OpenFolder&& other) noexcept
        {
            std::swap(path, other.path);
            std::swap(fd, other.fd);
            return *this;
        }
        ~OpenFolder();
    };
    // One thread and its queue.
    struct Lane {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<Job> queue;
        size_t bytes = 0; // of the queue and of the batch being written
        bool busy = false;
        bool quit = false;
        std::vector<Outcome> outcomes;
        std::thread thread;
        // Jobs the walk made but has not handed over yet, and their bytes; only the walk
        // touches them.
        std::vector<Job> pending;
        size_t pendingBytes = 0;
        // Jobs written, to be let go of by the walk's thread, which made them: memory freed
        // on another thread than made it waits for that thread's lock on it.
        std::deque<Job> done;
        // Only the lane's thread touches these: each distinct picture it wrote, once, and
        // which of them each name holds since it was written without fault.
        std::unordered_set<std::string> contents;
        // Each name's picture, and the flush it was last written or found in place in.
        Remembered written;
        size_t mostRemembered = kMostRemembered;
        uint64_t epoch = 0;
        // Distinct pictures by the address of the bytes handed over: most rows share the very
        // same bytes, which then need no copy to be found. The bytes are held, so an address
        // is never taken by other bytes.
        std::unordered_map<const std::vector<uint8>*,
                           std::pair<std::shared_ptr<const std::vector<uint8>>, const std::string*>>
            byAddress;
        // Pictures held back until the next flush, by name, in the order they came.
        std::unordered_map<std::string, Job> deferred;
        std::vector<std::string> deferredOrder;
        // For each distinct picture, the name whose file it lends to the next name alike.
        std::unordered_map<const std::string*, std::string> holders;
        // The record's digest of each distinct picture, made once; and the older one, where
        // the record read keeps those.
        std::unordered_map<const std::string*, std::pair<uint64_t, uint64_t>> digests;
        // The stat of the file each distinct picture's holder wrote, for the names it lends to.
        std::unordered_map<const std::string*, struct stat> holderStats;
        // The batch of work each holder's file was last found whole in (or written in): it is
        // looked at once a batch, not before every name it lends to.
        std::unordered_map<const std::string*, uint64_t> holderFound;
        // The picture folder, for the links made in it.
        OpenFolder folder;
        // Where the lane's links are made, when not on its own thread.
        std::unique_ptr<TLinkQueue> linker;
        // The pictures not settled yet, in their order, while links are asked for: one whose
        // link was asked for, one whose name such a picture has (it takes its turn after it),
        // or one done whose outcome waits for theirs.
        struct Asked {
            enum Turn : uint8_t { kLinked, kAfter, kDone } turn = kDone;
            Job job{};
            Outcome outcome{};
            PathKey key{};
            // Of a link asked for: its picture, the name whose file it takes, the name's
            // books, and the stat of that file when known.
            const std::string* picture = nullptr;
            std::string lender;
            std::string name;
            uint64_t digest = 0;
            bool lent = false;
            struct stat lenderStat {
            };
        };
        std::deque<Asked> asked;
        // How many of them have a name of each hash's place here (not the outcomes done): a
        // picture whose place has none needs no look through them for its name.
        std::array<uint16_t, 1024> askedNames{};
        uint64_t batches = 0;
        bool linking = true;
        // The run's target and its folder's text ending in '/'; none without a target.
        TSiteTarget* target = nullptr;
        std::string targetPrefix;
        // Claimed pictures whose names a later entry held in the last run, by path: the entry
        // each is of, and its folder.
        std::unordered_map<std::string, std::pair<std::string, std::string>> overridden;
        // Claims found in place, not yet taken (under the lock), and those of the batch being
        // written (the lane's thread only).
        int32 claimed = 0;
        int32 claimedNow = 0;
        const Remaker* remaker = nullptr;
        // Pages being written while they are made (the page lane's thread only).
        struct OpenPage;
        std::unordered_map<uint64_t, std::unique_ptr<OpenPage>> openPages;
    };

    void Queue(Lane& lane, Job job, size_t batch);
    // The lane of a picture: by its name alone, so a claim needs no whole path to find it.
    Lane& PictureLane(std::string_view name);
    size_t LaneOfHash(size_t hash) const;
    void HandOver(Lane& lane);
    static void Work(Lane& lane);
    static status_t Write(Lane& lane, Job& job, bool* written);
    // Notes what the name at `key` holds now, within the lane's limit (SetMostRemembered);
    // `known` is where the name is in `written`, found beforehand, or its end.
    static void Remember(Lane& lane, Remembered::iterator known, const PathKey& key,
                         const std::string* picture, const std::string& path);
    // A part of a page written while it is made; false while there is no outcome yet.
    static bool WritePart(Lane& lane, Job& job, bool* written, status_t* status);
    // `mayWait`: a picture whose name the record holds with other bytes may be held back;
    // then `held` is set and there is no outcome yet. With `later`, the picture's link may be
    // asked of the lane's linker, and a picture whose name is asked for waits for it: `held`
    // is set too, and the outcome is told to `later` in its turn (Settle).
    static status_t WritePicture(Lane& lane, Job& job, bool* written, bool mayWait = false,
                                 bool* held = nullptr, std::vector<Outcome>* later = nullptr);
    // What follows a picture's link, made or not (then its file is written): its name's books.
    // `lent`: the stat of the file linked to, when known.
    static status_t AfterLink(Lane& lane, Job& job, const std::string* picture,
                              const std::string* before, std::string name, uint64_t digest,
                              const PathKey& key, bool linked, const struct stat* lent);
    // Settles the oldest `count` pictures not settled (all unless told), waiting for their
    // links; SettleReady, those whose turn needs no waiting.
    static void Settle(Lane& lane, std::vector<Outcome>* outcomes, size_t count = SIZE_MAX);
    // A picture in its turn: a picture of its name held back or claimed is settled by it,
    // then it is written. `mayAsk`: its link may be asked for, it waits for a picture of its
    // name that is, and its outcome is told after those not settled yet.
    static void TakePicture(Lane& lane, Job& job, std::vector<Outcome>* outcomes, bool mayAsk);
    static void SettleReady(Lane& lane, std::vector<Outcome>* outcomes);
    // Waits until the links asked for from the name at `path` are made.
    static void WaitForLinksFrom(Lane& lane, const std::string& path);
    // A picture not settled yet takes its place in the order; the lane waits for the oldest
    // half once there are kMostAsked.
    static void Unsettled(Lane& lane, Lane::Asked asked, std::vector<Outcome>* outcomes);
    // An outcome in its turn: after those of the pictures not settled yet.
    static void Tell(Lane& lane, Outcome outcome, std::vector<Outcome>* outcomes);
    static constexpr size_t kMostAsked = 512;
    // Writes the pictures held back, with their outcomes.
    static void WriteHeld(Lane& lane, std::vector<Outcome>* outcomes);
    // Settles a batch of claims in their turn.
    static void Claim(Lane& lane, Job& job, std::vector<Outcome>* outcomes);
    // Makes the claimed pictures no later picture of their name settled.
    static void RemakeOverridden(Lane& lane, std::vector<Outcome>* outcomes);
    // Makes the entry's picture again and writes it at `path`, with its outcome.
    static void Remake(Lane& lane, const std::string& path, const std::string& folder,
                       const std::string& source, bool mayWait, std::vector<Outcome>* outcomes);
    // The job's name relative to the target, or "" when the record has no say in it.
    static std::string RelativeName(const Lane& lane, const std::string& path);
    static const OpenFolder& FolderOf(Lane& lane, const std::string& folder);
    // A name that no longer holds the picture it lent lends it no more.
    static void StopLending(Lane& lane, const std::string* picture, const std::string& path);
    // Notes a file just put in place in the record, with lstat(2) of it.
    // `known`: the file's stat when the caller has it (a name linked to a file just written).
    static void NoteWritten(Lane& lane, const std::string& path, uint64_t digest,
                            const struct stat* known = nullptr);
    // The same, with the path's name relative to the target (RelativeName) known already.
    static void NoteWritten(Lane& lane, std::string name, const std::string& path, uint64_t digest,
                            const struct stat* known);

    static constexpr size_t kMostQueued = 1024;
    static constexpr size_t kMostQueuedBytes = 4 << 20;
    static constexpr size_t kPictureBatch = 128;
    // Pages are handed over a few at a time, or once they hold this much.
    static constexpr size_t kPageBatch = 16;
    static constexpr size_t kPageBatchBytes = 256 << 10;
    static constexpr size_t kPictureLanes = kClaimGroups;

    // The page lane first, then the picture lanes.
    std::vector<std::unique_ptr<Lane>> fLanes;
    Remaker fRemaker;
    uint64_t fLastPage = 0;
};
