// Writing the target's record (TSiteTarget) after a run: every name with what the writer
// noted of its file, the pages' memos, the source files met, and the picture folder's stat
// when every picture is as recorded. Piece by piece into a new file, compared with the record
// as read on the way, so a record that comes out the same is left as it is.
#include "mainform/TSiteTarget.h"

#include "mainform/RecordText.h"

#include "platform/storage/BAtomicFile.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <tuple>
#include <unistd.h>

using namespace record_text;

namespace
{

// The clock file times are taken from, in nanoseconds: a change made now gets a time no
// earlier than this.
int64_t coarse_now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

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
    int pictures =
        openat(fFd, fPictureFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
        auto [file, fresh] = files.try_emplace(facts.inode, int64_t(-1), int64_t(-1));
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

namespace
{

// The record as it is written: piece by piece into a new file, each piece compared with the
// record as read, so a record of a million lines is never one string, and one that comes out
// as it was read is left as it is.
class RecordOut
{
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
        fMemoSettings == fMemoSettingsAtLoad && fSourcesMet.load() == fKnownKeys.size() &&
        RecordStillAsRead()) {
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
            return std::tie(a->path, a->anyCase, a->inode) <
                   std::tie(b->path, b->anyCase, b->inode);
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
