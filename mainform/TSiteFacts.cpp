// The target's record (TSiteTarget), its facts of what runs read: the source files they
// probed for archive descriptions, and what each page was made from (its memo). Read with the
// record, on a thread of their own, and kept up by the run's looks and pages.
#include "mainform/TSiteTarget.h"

#include "mainform/RecordText.h"

#include <mutex>
#include <string>
#include <sys/stat.h>

using namespace record_text;

// Takes one line of the record, its kind already split off, and files what it says under the maps
// KnownSource looks in. False means the line could not be used; keys of a plain line that were
// read before the bad one stay known.
bool TSiteTarget::ParseSourceLine(std::string_view kind, std::string_view fields)
{
    // Gives a new key the next index in fKnownKeys, the index under which KnownSource later marks
    // it in fSourceMet. A key met before keeps its first index and yields false.
    auto known = [&](uint64_t key) {
        if (!fKnownSourceKeys.try_emplace(key, fKnownKeys.size()).second)
            return false;
        fKnownKeys.push_back(key);
        return true;
    };
    if (kind == kPlainKind) {
        while (!fields.empty()) {
            size_t blank = fields.find(' ');
            uint64_t key;
            if (!parse_number(fields.substr(0, blank), 16, &key))
                return false;
            // A repeated key on a plain line is passed over, whereas a repeated archive line below
            // is refused.
            known(key);
            fields = blank == std::string_view::npos ? std::string_view() : fields.substr(blank + 1);
        }
        return true;
    }
    std::string name;
    if (!unescape(next_field(&fields), &name))
        return false;
    // The picture folder's name must be set before this line is read, since a line about a folder
    // of another name is refused.
    if (kind == kFolderKind) {
        FolderStat folder{true};
        if (name != fPictureFolder || !parse_number(next_field(&fields), 10, &folder.mtime) ||
            !parse_number(next_field(&fields), 10, &folder.ctime) ||
            !parse_number(next_field(&fields), 10, &folder.inode))
            return false;
        fPicturesKept = folder;
        return true;
    }
    Source source;
    source.path = std::move(name);
    std::string_view letterCase;
    // The conditions run from left to right and each takes the next field, so their order is the
    // order of the line: size, mtime, ctime, inode, letter case, description.
    if (!parse_number(next_field(&fields), 10, &source.size) ||
        !parse_number(next_field(&fields), 10, &source.mtime) ||
        !parse_number(next_field(&fields), 10, &source.ctime) ||
        !parse_number(next_field(&fields), 10, &source.inode) ||
        ((letterCase = next_field(&fields)) != "exact" && letterCase != "any") ||
        !unescape(next_field(&fields), &source.description))
        return false;
    source.anyCase = letterCase == "any";
    // The key is worked out from the line's facts, by the same function that KnownSource uses for
    // a file on disk. This has to come before the source is moved into the map.
    uint64_t key = SourceKey(source.path, source.size, source.mtime, source.ctime, source.inode,
                             source.anyCase);
    if (!known(key))
        return false;
    fKnownArchives.emplace(key, std::move(source));
    return true;
}

// Chains the digests: the path's digest seeds that of the size, whose result seeds the next fact,
// and so on. A change in one fact or in their order therefore carries through to the key. Keys are
// kept in the record, so changing this makes the recorded ones match nothing.
uint64_t TSiteTarget::SourceKey(std::string_view path, int64_t size, int64_t mtime, int64_t ctime,
                                uint64_t inode, bool anyCase)
{
    uint64_t key = Digest(path.data(), path.size());
    const int64_t facts[] = {size, mtime, ctime, int64_t(inode), anyCase ? 1 : 0};
    for (int64_t fact : facts) {
        uint8_t bytes[8];
        // Lowest byte first whatever the machine's own order: a size of 258 (0x0102) becomes 02 01
        // and six zeros. The cast to unsigned makes the shift well defined for negative times too.
        for (int i = 0; i < 8; i++)
            bytes[i] = uint8_t(uint64_t(fact) >> (8 * i));
        key = Digest(bytes, sizeof(bytes), key);
    }
    return key;
}

uint64_t TSiteTarget::SourceKey(const std::string& path, const struct stat& st, bool anyCase)
{
    return SourceKey(path, int64_t(st.st_size), mtime_of(st), ctime_of(st), uint64_t(st.st_ino),
                     anyCase);
}

// True when the file at this path has the same facts as in the record; the description is then set
// without opening the file. A changed size, time, inode or letter-case choice gives another key,
// and so false.
bool TSiteTarget::KnownSource(const std::string& path, const struct stat& st, bool anyCase,
                              BString* description)
{
    // Read only since the record was read: no lock needed.
    if (!fSourceMet)
        return false;
    auto found = fKnownSourceKeys.find(SourceKey(path, st, anyCase));
    if (found == fKnownSourceKeys.end())
        return false;
    auto archive = fKnownArchives.find(found->first);
    if (archive != fKnownArchives.end()) {
        const Source& source = archive->second;
        // The key is a digest: the facts themselves settle it for an archive.
        if (source.path != path || source.size != int64_t(st.st_size) ||
            source.mtime != mtime_of(st) || source.ctime != ctime_of(st) ||
            source.inode != uint64_t(st.st_ino) || source.anyCase != anyCase)
            return false;
        description->SetTo(source.description.data(), int32(source.description.size()));
    } else {
        // A key without an archive beside it stands for a file that was probed and had no
        // description, so the answer is an empty text and still true.
        description->SetTo("");
    }
    // The exchange returns the old mark, so a source looked at twice, even by two threads at once,
    // adds one to fSourcesMet.
    if (!fSourceMet[found->second].exchange(true, std::memory_order_relaxed))
        fSourcesMet.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void TSiteTarget::ProbedSource(const std::string& path, const struct stat& st, bool anyCase,
                               const BString& description)
{
    // A file without a description is kept as its key alone: most files are such, and a
    // tree of a million files must not hold every path twice.
    if (description.Length() == 0) {
        uint64_t key = SourceKey(path, st, anyCase);
        // The key's remainder picks the shard, so threads that probe different files seldom wait
        // for the same lock.
        PlainShard& shard = fProbedPlain[key % kPlainShards];
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.keys.push_back(key);
        return;
    }
    // Built before the lock is taken, so the copying of the strings holds up no other thread.
    Source source{path, int64_t(st.st_size), mtime_of(st), ctime_of(st), uint64_t(st.st_ino),
                  anyCase, std::string(description.String(), size_t(description.Length()))};
    std::lock_guard<std::mutex> guard(fSourceLock);
    fProbedSources.push_back(std::move(source));
}

// Locks one shard at a time and stops at the first that holds a key. While other threads still
// probe, a false may be out of date by the time it is returned.
bool TSiteTarget::ProbedAnyPlain()
{
    for (PlainShard& shard : fProbedPlain) {
        std::lock_guard<std::mutex> guard(shard.lock);
        if (!shard.keys.empty())
            return true;
    }
    return false;
}

// Moves the plain keys of this run out of the shards, in shard order, neither sorted nor freed of
// duplicates. `more` is spare room for the caller: with 90 keys held and `more` at 10, space for
// 100 is reserved, and adding those 10 moves nothing.
std::vector<uint64_t> TSiteTarget::TakeProbedPlain(size_t more)
{
    size_t total = more;
    for (PlainShard& shard : fProbedPlain) {
        std::lock_guard<std::mutex> guard(shard.lock);
        total += shard.keys.size();
    }
    // Each shard goes once it is copied: a million keys are held twice an eighth at most.
    std::vector<uint64_t> keys;
    keys.reserve(total);
    for (PlainShard& shard : fProbedPlain) {
        std::lock_guard<std::mutex> guard(shard.lock);
        keys.insert(keys.end(), shard.keys.begin(), shard.keys.end());
        // Swapping with an empty vector gives the shard's memory back; clear() would keep its
        // capacity.
        std::vector<uint64_t>().swap(shard.keys);
    }
    return keys;
}

// Reads a page's memo: page, inputs, files, folder, the rows' picture indexes, then pairs of
// picture name and digest up to the end of the line. Nothing is stored until the whole line has
// proved good.
bool TSiteTarget::ParseMemoLine(std::string_view fields)
{
    std::string page;
    PageMemo memo;
    if (!unescape(next_field(&fields), &page) || !parse_number(next_field(&fields), 16, &memo.inputs) ||
        !parse_number(next_field(&fields), 16, &memo.files) ||
        !unescape(next_field(&fields), &memo.folder))
        return false;
    std::string_view rows = next_field(&fields);
    while (!rows.empty()) {
        size_t blank = rows.find(' ');
        std::string_view index = rows.substr(0, blank);
        int32_t value = -1;
        // A "-" leaves the value at -1, a row without a picture; a negative number written out is
        // refused. So "0 - 1" gives 0, -1, 1.
        if (index != "-" && (!parse_number(index, 10, &value) || value < 0))
            return false;
        memo.rows.push_back(value);
        rows = blank == std::string_view::npos ? std::string_view() : rows.substr(blank + 1);
    }
    while (!fields.empty()) {
        std::string name;
        uint64_t digest;
        if (!unescape(next_field(&fields), &name) || !parse_number(next_field(&fields), 16, &digest))
            return false;
        memo.pictures.emplace_back(std::move(name), digest);
    }
    // Checked last because the pictures follow the rows on the line. With rows 0, -1, 1 there must
    // be at least two pictures.
    for (int32_t index : memo.rows) {
        if (index >= int32_t(memo.pictures.size()))
            return false;
    }
    // The false beside the memo means not yet kept by this run; KeepMemo turns it. A later line
    // for the same page replaces the earlier memo.
    auto [at, fresh] = fMemos.insert_or_assign(std::move(page), std::make_pair(std::move(memo), false));
    if (!at->second.first.folder.empty())
        fMemoByFolder[at->second.first.folder] = &at->second.first;
    return true;
}

const TSiteTarget::PageMemo* TSiteTarget::MemoOfFolder(const std::string& path) const
{
    auto found = fMemoByFolder.find(path);
    return found == fMemoByFolder.end() ? nullptr : found->second;
}

// Looks in fMemos alone: a memo that this run put into fNewMemos is not found here. Null when the
// page has none.
const TSiteTarget::PageMemo* TSiteTarget::Memo(std::string_view page) const
{
    auto found = fMemos.find(page);
    return found == fMemos.end() ? nullptr : &found->second.first;
}

// Marks the page's recorded memo as still valid and counts it once, however often it is called. A
// page without a recorded memo is left alone.
void TSiteTarget::KeepMemo(const std::string& page)
{
    auto found = fMemos.find(page);
    if (found != fMemos.end() && !found->second.second) {
        found->second.second = true;
        fMemosKept++;
    }
}

void TSiteTarget::KeepMemo(const std::string& page, PageMemo memo)
{
    auto found = fMemos.find(page);
    if (found != fMemos.end() && found->second.first == memo) {
        // An earlier call may have stored a different memo for this page; it has to go, or the
        // page would have both a kept and a new one.
        fNewMemos.erase(page);
        KeepMemo(page);
        return;
    }
    fNewMemos.insert_or_assign(page, std::move(memo));
}
