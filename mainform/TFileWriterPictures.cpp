// The writer's picture lanes: each distinct picture written once, the names alike linked to
// it, pictures found in place claimed, and the names of a later run's pictures settled.
#include "mainform/TFileWriter.h"

#include "mainform/TSiteTarget.h"

#include "platform/storage/BAtomicFile.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

status_t write_picture_file(const char* path, const char* folder, const void* data, size_t size,
                            struct stat* written)
{
    // A picture is always a new file that takes the name, as a page does: a name that exists
    // is never opened for writing, so a link planted at it is replaced and not followed, and
    // a file that other names share (pictures alike are one file, or one outside the target)
    // is never written into. A free name costs one unnamed file linked to it.
    auto write = [&] {
        BAtomicFile file(path);
        status_t status = file.Write(data, size);
        return status == B_OK ? file.Commit(written) : status;
    };
    status_t status = write();
    // The picture folder is made when it is missing: the first picture of a run, or again
    // after somebody removed it. Trying the file first spares a look per picture.
    if (status == B_ENTRY_NOT_FOUND && folder && *folder) {
        BEntry folderEntry(folder);
        if (!folderEntry.Exists()) {
            BDirectory creator;
            creator.CreateDirectory(folder, nullptr);
        }
        // Another lane may have made the folder meanwhile.
        status = write();
    }
    return status;
}

namespace {

// The part of `path` after `folder`'s descriptor's path and a slash, when that is a name in
// the folder; null else.
const char* name_in(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1 ||
        path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return nullptr;
    const char* name = path.c_str() + folder.size() + 1;
    return std::strchr(name, '/') ? nullptr : name;
}

// Whether the picture written before under the name `source` (`from` in the folder open at
// `folder`, when both names are in it) still holds its `size` bytes: a link planted at the
// lender's name is never taken for the picture.
bool lender_holds(int folder, const char* from, const std::string& source, size_t size)
{
    struct stat st;
    return fstatat(from ? folder : AT_FDCWD, from ? from : source.c_str(), &st,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_size == off_t(size);
}

// Gives `path` the file of `source` the whole way, whatever `path` holds. A file system that
// keeps no hard links turns `linking` off.
status_t link_over(const std::string& source, const std::string& path, bool* linking)
{
    status_t status = link_file_over(source.c_str(), path.c_str());
    if (status == B_NOT_ALLOWED || status == B_UNSUPPORTED || status == B_FROM_POSIX_ERROR(EXDEV) ||
        status == B_FROM_POSIX_ERROR(EOPNOTSUPP))
        *linking = false;
    return status;
}

// Gives `path` the file of a picture written before under the name `source`, when that still
// holds the picture's `size` bytes (`found`: it was found so in this batch of work already).
// Both names in the folder open at `folder` are reached through it.
status_t link_picture(int folder, const std::string& folderPath, const std::string& source,
                      const std::string& path, size_t size, bool found, bool* linking)
{
    const char* from = folder >= 0 ? name_in(source, folderPath) : nullptr;
    const char* to = from ? name_in(path, folderPath) : nullptr;
    if (!found && !lender_holds(folder, to ? from : nullptr, source, size))
        return B_ENTRY_NOT_FOUND;
    // A free name takes the link through the folder; any other case takes the whole way.
    if (to && linkat(folder, from, folder, to, 0) == 0)
        return B_OK;
    return link_over(source, path, linking);
}

} // namespace

void TFileWriter::Remake(Lane& lane, const std::string& path, const std::string& folder,
                         const std::string& source, bool mayWait, std::vector<Outcome>* outcomes)
{
    std::shared_ptr<const std::vector<uint8>> data = lane.remaker && *lane.remaker
                                                         ? (*lane.remaker)(source)
                                                         : nullptr;
    if (!data) {
        // No picture to be had: the old file stays, as for a picture that could not be written.
        outcomes->push_back(Outcome{kPicture, path, B_ERROR, false});
        return;
    }
    Job job{kPicture, path, folder, std::move(data), {}};
    bool wrote = true;
    bool held = false;
    status_t status = WritePicture(lane, job, &wrote, mayWait, &held);
    if (!held)
        outcomes->push_back(Outcome{kPicture, path, status, wrote});
}

void TFileWriter::Claim(Lane& lane, Job& job, std::vector<Outcome>* outcomes)
{
    for (PictureClaim& claim : job.claims) {
        std::string path = job.folder + "/" + claim.name;
        // A picture of the name held back, or claimed before, is settled by this later one.
        if (!lane.deferred.empty()) {
            auto waiting = lane.deferred.find(path);
            if (waiting != lane.deferred.end()) {
                outcomes->push_back(Outcome{kPicture, path, B_OK, false});
                lane.deferred.erase(waiting);
            }
        }
        if (!lane.overridden.empty())
            lane.overridden.erase(path);
        std::string name = RelativeName(lane, path);
        if (name.empty())
            continue;
        if (lane.target->Unchanged(name, claim.digest)) {
            lane.claimedNow++;
            continue;
        }
        if (lane.target->RecordedOtherwise(name, claim.digest)) {
            // Counted now; made at the flush unless a later picture of the name comes.
            lane.claimedNow++;
            lane.overridden.insert_or_assign(std::move(path),
                                             std::make_pair(std::move(claim.source), job.folder));
            continue;
        }
        Remake(lane, path, job.folder, claim.source, true, outcomes);
    }
}

void TFileWriter::RemakeOverridden(Lane& lane, std::vector<Outcome>* outcomes)
{
    if (lane.overridden.empty())
        return;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> left(
        lane.overridden.begin(), lane.overridden.end());
    lane.overridden.clear();
    std::sort(left.begin(), left.end());
    for (const auto& [path, entry] : left) {
        // It was counted as claimed: its writing counts it now.
        lane.claimedNow--;
        Remake(lane, path, entry.second, entry.first, false, outcomes);
    }
}

void TFileWriter::SetMostRemembered(size_t most)
{
    for (auto& lane : fLanes) {
        std::lock_guard<std::mutex> lock(lane->lock);
        lane->mostRemembered = most;
    }
}

void TFileWriter::Remember(Lane& lane, Remembered::iterator known, const PathKey& key,
                           const std::string* picture, const std::string& path)
{
    // A name that lends its file is always remembered: when it gets other bytes, the names
    // alike must borrow from it no more.
    auto lends = [&] {
        auto holder = lane.holders.find(picture);
        return holder != lane.holders.end() && holder->second == path;
    };
    if (known != lane.written.end())
        known->second = std::make_pair(picture, lane.epoch);
    else if (lane.written.size() < lane.mostRemembered || lends())
        lane.written.emplace(key, std::make_pair(picture, lane.epoch));
}

TFileWriter::PathKey TFileWriter::KeyOf(std::string_view path)
{
    return PathKey{uint64_t(std::hash<std::string_view>()(path)),
                   TSiteTarget::Digest(path.data(), path.size())};
}

TFileWriter::OpenFolder::~OpenFolder()
{
    if (fd >= 0)
        close(fd);
}

const TFileWriter::OpenFolder& TFileWriter::FolderOf(Lane& lane, const std::string& folder)
{
    // Opened without following a link: the folder the names are made in stays the one
    // opened, whatever is put at its path meanwhile.
    if (lane.folder.fd < 0 || lane.folder.path != folder) {
        // The links asked for in the folder open now are made through its descriptor.
        if (lane.linker)
            lane.linker->WaitFor(lane.linker->Waiting());
        lane.folder = OpenFolder();
        lane.folder.fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        lane.folder.path = folder;
    }
    return lane.folder;
}

void TFileWriter::StopLending(Lane& lane, const std::string* picture, const std::string& path)
{
    auto lent = lane.holders.find(picture);
    if (lent != lane.holders.end() && lent->second == path) {
        lane.holders.erase(lent);
        lane.holderFound.erase(picture);
    }
}

status_t TFileWriter::WritePicture(Lane& lane, Job& job, bool* written, bool mayWait, bool* held,
                                   std::vector<Outcome>* later)
{
    const PathKey key = KeyOf(job.path);
    // The bytes are kept once per distinct picture, so a tree of thousands of rows holds a few
    // hundred of them, and a name is matched by the address of its picture.
    const std::vector<uint8>& bytes = *job.data;
    const std::string* picture = nullptr;
    bool added = false;
    auto seen = lane.byAddress.find(&bytes);
    if (seen != lane.byAddress.end()) {
        picture = seen->second.second;
    } else {
        auto [content, fresh] = lane.contents.emplace(bytes.begin(), bytes.end());
        picture = &*content;
        added = fresh;
        // Pictures of their own may differ for every file: what is held stays bounded.
        constexpr size_t kMostAddresses = 4096;
        if (lane.byAddress.size() < kMostAddresses)
            lane.byAddress.emplace(&bytes, std::make_pair(job.data, picture));
    }
    auto found = lane.written.find(key);
    const std::string* before = found != lane.written.end() ? found->second.first : nullptr;
    if (!added && before == picture) {
        // Written or found in place since the last flush: so it is still.
        if (found->second.second == lane.epoch) {
            *written = false;
            return B_OK;
        }
        // A file that is gone, or is no longer as long as its picture, was touched by
        // somebody else: it is written again. A link planted at the name is not the picture,
        // whatever it leads to.
        struct stat st;
        if (lstat(job.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            off_t(picture->size()) == st.st_size) {
            found->second.second = lane.epoch;
            *written = false;
            return B_OK;
        }
    }
    // A name an earlier run left with these bytes keeps its file, and may lend it on.
    std::string name = RelativeName(lane, job.path);
    uint64_t digest = 0;
    if (!name.empty()) {
        auto [known, fresh] = lane.digests.try_emplace(picture, 0, 0);
        if (fresh) {
            known->second.first = TSiteTarget::Digest(picture->data(), picture->size());
            if (lane.target->OlderDigests())
                known->second.second = TSiteTarget::OlderDigest(picture->data(), picture->size());
        }
        digest = known->second.first;
        if (lane.target->Unchanged(name, digest, known->second.second)) {
            if (before && before != picture)
                StopLending(lane, before, job.path);
            if (lane.holders.try_emplace(picture, job.path).second)
                lane.holderFound.erase(picture);
            Remember(lane, found, key, picture, job.path);
            *written = false;
            return B_OK;
        }
        if (mayWait && (before ? before != picture : lane.target->Recorded(name))) {
            // The name holds other bytes, from this run or from the record: a later picture
            // of the name may be those, so this one waits for the flush. Held back in its
            // turn: while pictures are not settled, it takes its turn after them.
            if (later && !lane.asked.empty()) {
                Lane::Asked after;
                after.turn = Lane::Asked::kAfter;
                after.key = key;
                after.job = std::move(job);
                *held = true;
                Unsettled(lane, std::move(after), later);
                return B_OK;
            }
            if (!lane.deferred.count(job.path))
                lane.deferredOrder.push_back(job.path);
            // The name is this run's, and what the record knows of its file stays for the
            // later picture to find, whatever is said of this one meanwhile.
            lane.target->Produced(name);
            std::string path = job.path;
            lane.deferred.insert_or_assign(std::move(path), std::move(job));
            *held = true;
            return B_OK;
        }
    }
    // A name whose file links asked for are to take keeps it until they are made (a name
    // that lends is always one written before, so remembered).
    if (before && !lane.asked.empty())
        WaitForLinksFrom(lane, job.path);
    // Pictures alike share one file: the first name of this lane that got these bytes lends
    // its file to the next, which costs the file system a name instead of a new file.
    bool linked = false;
    auto holder = lane.linking ? lane.holders.find(picture) : lane.holders.end();
    if (holder != lane.holders.end() && holder->second != job.path) {
        // What somebody else did to the lender before this batch began keeps it from
        // lending; it is looked at once a batch.
        auto checked = lane.holderFound.find(picture);
        bool whole = checked != lane.holderFound.end() && checked->second == lane.batches;
        const OpenFolder& folder = FolderOf(lane, job.folder);
        const char* from = later && lane.linker && !before && folder.fd >= 0
                               ? name_in(holder->second, folder.path)
                               : nullptr;
        const char* to = from ? name_in(job.path, folder.path) : nullptr;
        // A lender found no longer the picture is not looked at twice: the file is written.
        bool holds =
            to && (whole || lender_holds(folder.fd, from, holder->second, picture->size()));
        if (holds) {
            // A name new to this run is asked for, and settled when it is made.
            if (!whole)
                lane.holderFound.insert_or_assign(picture, lane.batches);
            auto lent = lane.holderStats.find(picture);
            lane.linker->Ask(folder.fd, from, to);
            Lane::Asked asked;
            asked.turn = Lane::Asked::kLinked;
            asked.key = key;
            asked.picture = picture;
            asked.lender = holder->second;
            asked.name = std::move(name);
            asked.digest = digest;
            asked.lent = lent != lane.holderStats.end();
            if (asked.lent)
                asked.lenderStat = lent->second;
            asked.job = std::move(job);
            *held = true;
            Unsettled(lane, std::move(asked), later);
            return B_OK;
        }
        if (!to)
            linked = link_picture(folder.fd, folder.path, holder->second, job.path, picture->size(),
                                  whole, &lane.linking) == B_OK;
        if (linked && !whole)
            lane.holderFound.insert_or_assign(picture, lane.batches);
    }
    auto lent = linked ? lane.holderStats.find(picture) : lane.holderStats.end();
    return AfterLink(lane, job, picture, before, std::move(name), digest, key, linked,
                     lent != lane.holderStats.end() ? &lent->second : nullptr);
}

status_t TFileWriter::AfterLink(Lane& lane, Job& job, const std::string* picture,
                                const std::string* before, std::string name, uint64_t digest,
                                const PathKey& key, bool linked, const struct stat* lent)
{
    struct stat made;
    status_t status = linked ? B_OK
                             : write_picture_file(job.path.c_str(), job.folder.c_str(),
                                                  job.data->data(), job.data->size(), &made);
    // A name that no longer holds what it lent, lends it no more.
    if (before && before != picture)
        StopLending(lane, before, job.path);
    if (status != B_OK)
        StopLending(lane, picture, job.path);
    if (status != B_OK && !name.empty())
        lane.target->Produced(name); // as for a page
    auto found = lane.written.find(key);
    if (status == B_OK) {
        if (!name.empty()) {
            const struct stat* known = lent;
            if (!linked) {
                // A file just written lends itself with what it is.
                known = &made;
                lane.holderStats.insert_or_assign(picture, made);
            }
            NoteWritten(lane, std::move(name), job.path, digest, known);
        }
        if (!linked) {
            lane.holders.insert_or_assign(picture, job.path);
            lane.holderFound.insert_or_assign(picture, lane.batches);
        }
        Remember(lane, found, key, picture, job.path);
    } else if (found != lane.written.end()) {
        lane.written.erase(found);
    }
    return status;
}

void TFileWriter::TakePicture(Lane& lane, Job& job, std::vector<Outcome>* outcomes, bool mayAsk)
{
    mayAsk = mayAsk && lane.linker;
    // A picture whose name waits for its link takes its turn once that one is settled: what
    // it finds hangs on it.
    if (mayAsk && !lane.asked.empty()) {
        const PathKey key = KeyOf(job.path);
        if (lane.askedNames[key.first % lane.askedNames.size()] &&
            std::any_of(lane.asked.begin(), lane.asked.end(), [&](const Lane::Asked& asked) {
                return asked.turn != Lane::Asked::kDone && asked.key == key;
            })) {
            Lane::Asked after;
            after.turn = Lane::Asked::kAfter;
            after.job = std::move(job);
            after.key = key;
            Unsettled(lane, std::move(after), outcomes);
            return;
        }
    }
    auto tell = [&](Outcome outcome) {
        if (mayAsk)
            Tell(lane, std::move(outcome), outcomes);
        else
            outcomes->push_back(std::move(outcome));
    };
    if (!lane.overridden.empty())
        lane.overridden.erase(job.path);
    // A picture held back for its name is settled by this later one: it was not written, and
    // what this one finds decides.
    if (!lane.deferred.empty()) {
        auto waiting = lane.deferred.find(job.path);
        if (waiting != lane.deferred.end()) {
            tell(Outcome{kPicture, job.path, B_OK, false});
            lane.deferred.erase(waiting);
        }
    }
    bool wrote = true;
    bool held = false;
    status_t status = WritePicture(lane, job, &wrote, true, &held, mayAsk ? outcomes : nullptr);
    // A picture held back has its outcome when it is written, or when a later one of its name
    // settles it; one whose link was asked for, when it is made.
    if (!held)
        tell(Outcome{kPicture, std::move(job.path), status, wrote});
    else if (mayAsk)
        SettleReady(lane, outcomes);
}

void TFileWriter::WaitForLinksFrom(Lane& lane, const std::string& path)
{
    size_t links = 0;
    size_t awaited = 0;
    for (const Lane::Asked& asked : lane.asked) {
        if (asked.turn != Lane::Asked::kLinked)
            continue;
        links++;
        if (asked.lender == path)
            awaited = links;
    }
    if (awaited)
        lane.linker->WaitFor(awaited);
}

void TFileWriter::Unsettled(Lane& lane, Lane::Asked asked, std::vector<Outcome>* outcomes)
{
    if (asked.turn != Lane::Asked::kDone)
        lane.askedNames[asked.key.first % lane.askedNames.size()]++;
    lane.asked.push_back(std::move(asked));
    if (lane.asked.size() >= kMostAsked)
        Settle(lane, outcomes, kMostAsked / 2);
}

void TFileWriter::Tell(Lane& lane, Outcome outcome, std::vector<Outcome>* outcomes)
{
    if (lane.asked.empty()) {
        outcomes->push_back(std::move(outcome));
        return;
    }
    Lane::Asked done;
    done.outcome = std::move(outcome);
    Unsettled(lane, std::move(done), outcomes);
}

void TFileWriter::Settle(Lane& lane, std::vector<Outcome>* outcomes, size_t count)
{
    count = std::min(count, lane.asked.size());
    if (count == 0)
        return;
    size_t links = 0;
    for (size_t i = 0; i < count; i++)
        links += lane.asked[i].turn == Lane::Asked::kLinked;
    if (links)
        lane.linker->WaitFor(links);
    while (count-- > 0) {
        Lane::Asked asked = std::move(lane.asked.front());
        lane.asked.pop_front();
        if (asked.turn != Lane::Asked::kDone)
            lane.askedNames[asked.key.first % lane.askedNames.size()]--;
        Job& job = asked.job;
        switch (asked.turn) {
        case Lane::Asked::kDone:
            outcomes->push_back(std::move(asked.outcome));
            break;
        case Lane::Asked::kAfter:
            TakePicture(lane, job, outcomes, false);
            break;
        case Lane::Asked::kLinked: {
            bool linked = lane.linker->Take() == 0;
            // A name taken meanwhile (or any other fault) takes the whole way, as it would.
            if (!linked)
                linked = link_over(asked.lender, job.path, &lane.linking) == B_OK;
            status_t status =
                AfterLink(lane, job, asked.picture, nullptr, std::move(asked.name), asked.digest,
                          asked.key, linked, asked.lent ? &asked.lenderStat : nullptr);
            outcomes->push_back(Outcome{kPicture, std::move(job.path), status, true});
            break;
        }
        }
    }
}

void TFileWriter::SettleReady(Lane& lane, std::vector<Outcome>* outcomes)
{
    while (!lane.asked.empty() &&
           (lane.asked.front().turn != Lane::Asked::kLinked || lane.linker->Ready()))
        Settle(lane, outcomes, 1);
}

void TFileWriter::WriteHeld(Lane& lane, std::vector<Outcome>* outcomes)
{
    // In the order they came; a name held back and then settled by a later picture of it is
    // in the order still, with nothing held.
    std::vector<std::string> order;
    order.swap(lane.deferredOrder);
    for (std::string& path : order) {
        auto waiting = lane.deferred.find(path);
        if (waiting == lane.deferred.end())
            continue;
        Job job = std::move(waiting->second);
        lane.deferred.erase(waiting);
        bool wrote = true;
        status_t status = WritePicture(lane, job, &wrote);
        outcomes->push_back(Outcome{job.kind, std::move(job.path), status, wrote});
    }
    lane.deferred.clear();
}
