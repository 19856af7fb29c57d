// The writer: the last step of a run, pictures and pages into files, on threads of its own.
// Its lanes, queues and pages are here; what a picture lane does with a picture is in
// TFileWriterPictures.cpp.
#include "mainform/TFileWriter.h"

#include "mainform/TSiteTarget.h"

#include "platform/storage/BAtomicFile.h"
#include "platform/storage/Mime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

status_t write_page_file(const char* path, const TPageText& text, const char* type,
                         struct stat* written)
{
    BAtomicFile file(path);
    status_t status = file.InitCheck();
    for (const std::string& piece : text) {
        if (status == B_OK)
            status = file.Write(piece.data(), piece.size());
    }
    if (status != B_OK)
        return status;
    // The page has its file type when it appears, so it is not opened again for it; a file
    // system without attributes simply keeps none.
    file.WriteAttr(B_MIME_TYPE_ATTRIBUTE, type, std::strlen(type));
    return file.Commit(written);
}

TFileWriter::TFileWriter() : TFileWriter(nullptr, std::string())
{
}

TFileWriter::TFileWriter(TSiteTarget* target, std::string targetPath, size_t pictureLanes,
                         bool linkers)
{
    pictureLanes = std::clamp(pictureLanes, size_t(1), kPictureLanes);
    while (!targetPath.empty() && targetPath.back() == '/')
        targetPath.pop_back();
    targetPath += '/';
    for (size_t i = 0; i < 1 + pictureLanes; i++) {
        fLanes.push_back(std::make_unique<Lane>());
        Lane& lane = *fLanes.back();
        lane.target = target;
        lane.targetPrefix = targetPath;
        lane.remaker = &fRemaker;
        try {
            if (i > 0 && linkers)
                lane.linker = std::make_unique<TLinkQueue>();
        } catch (const std::system_error&) {
            // No thread to spare: the lane makes its links itself.
        }
        try {
            // Named for whoever watches the process (top -H, a profiler).
            const char* name = i == 0 ? "murvatek pages" : "murvatek pics";
            lane.thread = std::thread([&lane, name] {
                pthread_setname_np(pthread_self(), name);
                Work(lane);
            });
        } catch (...) {
            fLanes.pop_back();
            if (fLanes.empty())
                throw;
            break;
        }
    }
}

TFileWriter::~TFileWriter()
{
    for (auto& lane : fLanes)
        HandOver(*lane);
    for (auto& lane : fLanes) {
        {
            std::lock_guard<std::mutex> lock(lane->lock);
            lane->quit = true;
        }
        lane->changed.notify_all();
    }
    for (auto& lane : fLanes)
        lane->thread.join();
}

void TFileWriter::WritePicture(std::string path, std::string folder,
                               std::shared_ptr<const std::vector<uint8>> data)
{
    if (!data)
        data = std::make_shared<const std::vector<uint8>>();
    std::string_view view(path);
    Lane& lane = PictureLane(view.substr(view.rfind('/') + 1));
    Queue(lane, Job{kPicture, std::move(path), std::move(folder), std::move(data), {}},
          kPictureBatch);
}

TFileWriter::Lane& TFileWriter::PictureLane(std::string_view name)
{
    return *fLanes[LaneOfHash(NameHash(name))];
}

size_t TFileWriter::LaneOfHash(size_t hash) const
{
    // The same name always takes the same lane, so the later picture of a name is the one
    // that stays.
    size_t pictureLanes = fLanes.size() > 1 ? fLanes.size() - 1 : 1;
    return fLanes.size() > 1 ? 1 + hash % pictureLanes : 0;
}

void TFileWriter::ClaimPictures(const std::string& folder, ClaimGroups claims)
{
    std::vector<std::vector<PictureClaim>> byLane(fLanes.size());
    if (fLanes.size() == 1 + kClaimGroups) {
        for (size_t group = 0; group < kClaimGroups; group++)
            byLane[1 + group] = std::move(claims[group]);
    } else {
        // Fewer lanes than groups: the names are shared out again.
        for (auto& group : claims) {
            for (PictureClaim& claim : group)
                byLane[LaneOfHash(claim.hash)].push_back(std::move(claim));
        }
    }
    for (size_t i = 0; i < fLanes.size(); i++) {
        if (byLane[i].empty())
            continue;
        Job job{kPicture, {}, folder, {}, {}};
        job.claims = std::move(byLane[i]);
        // A batch stands for a page's pictures: handed over with the next pictures of its
        // lane, so a lane that settles them quickly is not woken for every page.
        Queue(*fLanes[i], std::move(job), kPictureBatch);
    }
}

int32 TFileWriter::TakeClaimed()
{
    int32 claimed = 0;
    for (auto& lane : fLanes) {
        std::lock_guard<std::mutex> lock(lane->lock);
        claimed += lane->claimed;
        lane->claimed = 0;
    }
    return claimed;
}

void TFileWriter::WritePicture(std::string path, std::string folder, std::vector<uint8> data)
{
    WritePicture(std::move(path), std::move(folder),
                 std::make_shared<const std::vector<uint8>>(std::move(data)));
}

void TFileWriter::WritePage(std::string path, std::string text)
{
    TPageText pieces;
    pieces.push_back(std::move(text));
    WritePage(std::move(path), std::move(pieces));
}

void TFileWriter::WritePage(std::string path, TPageText text, const char* type)
{
    // A wake of the lane costs two system calls, most pages a few kilobytes: they go over a
    // few at a time, a big one at once.
    Queue(*fLanes[0], Job{kPage, std::move(path), {}, {}, std::move(text), type}, kPageBatch);
}

uint64_t TFileWriter::BeginPage(std::string path, const char* type)
{
    Job job{kPage, std::move(path), {}, {}, {}, type};
    job.stream = ++fLastPage;
    job.part = Job::kBegin;
    Queue(*fLanes[0], std::move(job), 1);
    return fLastPage;
}

void TFileWriter::ContinuePage(uint64_t page, std::string piece)
{
    Job job{kPage, {}, {}, {}, {}};
    job.text.push_back(std::move(piece));
    job.stream = page;
    job.part = Job::kMore;
    Queue(*fLanes[0], std::move(job), 1);
}

void TFileWriter::EndPage(uint64_t page)
{
    Job job{kPage, {}, {}, {}, {}};
    job.stream = page;
    job.part = Job::kEnd;
    Queue(*fLanes[0], std::move(job), 1);
}

void TFileWriter::Queue(Lane& lane, Job job, size_t batch)
{
    lane.pendingBytes += job.Bytes();
    lane.pending.push_back(std::move(job));
    if (lane.pending.size() >= batch || lane.pendingBytes >= kPageBatchBytes)
        HandOver(lane);
}

void TFileWriter::HandOver(Lane& lane)
{
    if (lane.pending.empty())
        return;
    std::deque<Job> written; // let go of once the lock is left
    std::unique_lock<std::mutex> lock(lane.lock);
    written.swap(lane.done);
    // Pages can be megabytes each: what waits for the writer is bounded in bytes as well.
    lane.changed.wait(lock, [&] {
        return lane.queue.size() < kMostQueued && (lane.bytes < kMostQueuedBytes || lane.bytes == 0);
    });
    bool wasIdle = lane.queue.empty();
    for (Job& job : lane.pending) {
        lane.bytes += job.Bytes();
        lane.queue.push_back(std::move(job));
    }
    lane.pending.clear();
    lane.pendingBytes = 0;
    // The writer is woken once the lock is left, so it does not wake only to wait for it.
    lock.unlock();
    if (wasIdle)
        lane.changed.notify_all();
}

void TFileWriter::Flush(const std::function<void()>& waiting, std::chrono::milliseconds every)
{
    for (auto& lane : fLanes) {
        Job mark{kPicture, {}, {}, {}, {}};
        mark.flush = true;
        lane->pending.push_back(std::move(mark));
        HandOver(*lane);
    }
    for (auto& lane : fLanes) {
        std::unique_lock<std::mutex> lock(lane->lock);
        auto idle = [&] { return lane->queue.empty() && !lane->busy; };
        while (!lane->changed.wait_for(lock, every, idle)) {
            if (waiting) {
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
    }
}

std::vector<TFileWriter::Outcome> TFileWriter::TakeOutcomes()
{
    std::vector<Outcome> all;
    for (auto& lane : fLanes) {
        std::lock_guard<std::mutex> lock(lane->lock);
        for (Outcome& outcome : lane->outcomes)
            all.push_back(std::move(outcome));
        lane->outcomes.clear();
    }
    return all;
}

std::string TFileWriter::RelativeName(const Lane& lane, const std::string& path)
{
    if (!lane.target || path.compare(0, lane.targetPrefix.size(), lane.targetPrefix) != 0)
        return std::string();
    size_t start = path.find_first_not_of('/', lane.targetPrefix.size());
    return start == std::string::npos ? std::string() : path.substr(start);
}

void TFileWriter::NoteWritten(Lane& lane, const std::string& path, uint64_t digest,
                              const struct stat* known)
{
    NoteWritten(lane, RelativeName(lane, path), path, digest, known);
}

void TFileWriter::NoteWritten(Lane& lane, std::string name, const std::string& path,
                              uint64_t digest, const struct stat* known)
{
    if (name.empty())
        return;
    // What the next run compares with is the file as it lies at the name now: a name linked
    // to a file just written is that file, whose stat is known already.
    struct stat st;
    if (known)
        lane.target->Wrote(std::move(name), digest, *known);
    else if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        lane.target->Wrote(std::move(name), digest, st);
    else
        lane.target->Record(std::move(name));
}

status_t TFileWriter::Write(Lane& lane, Job& job, bool* written)
{
    *written = true;
    if (job.kind == kPicture)
        return WritePicture(lane, job, written);
    std::string name = RelativeName(lane, job.path);
    uint64_t digest = 0;
    if (!name.empty()) {
        TSiteTarget::ByteDigest bytes(lane.target->OlderDigests());
        for (const std::string& piece : job.text)
            bytes.Add(piece.data(), piece.size());
        digest = bytes.Value();
        // The page there is left whole, its time and type attribute with it.
        if (lane.target->Unchanged(name, digest, bytes.Older())) {
            *written = false;
            return B_OK;
        }
    }
    struct stat st;
    status_t status = write_page_file(job.path.c_str(), job.text, job.type, &st);
    if (status == B_OK && !name.empty())
        NoteWritten(lane, job.path, digest, &st);
    else if (!name.empty())
        // The old file stays as it was, and is not stale: this run meant to make it.
        lane.target->Produced(std::move(name));
    return status;
}

struct TFileWriter::Lane::OpenPage {
    explicit OpenPage(bool olderDigests) : digest(olderDigests) {}
    std::string path;
    std::string name; // relative to the target, "" when the record has no say in it
    const char* type;
    std::unique_ptr<BAtomicFile> file;
    status_t status;
    TSiteTarget::ByteDigest digest;
};

bool TFileWriter::WritePart(Lane& lane, Job& job, bool* written, status_t* status)
{
    if (job.part == Job::kBegin) {
        auto page = std::make_unique<Lane::OpenPage>(lane.target && lane.target->OlderDigests());
        page->path = job.path;
        page->name = RelativeName(lane, job.path);
        page->type = job.type;
        page->file = std::make_unique<BAtomicFile>(job.path.c_str());
        page->status = page->file->InitCheck();
        lane.openPages[job.stream] = std::move(page);
        return false;
    }
    auto found = lane.openPages.find(job.stream);
    if (found == lane.openPages.end())
        return false;
    Lane::OpenPage& page = *found->second;
    for (const std::string& piece : job.text) {
        page.digest.Add(piece.data(), piece.size());
        if (page.status == B_OK)
            page.status = page.file->Write(piece.data(), piece.size());
    }
    if (job.part != Job::kEnd)
        return false;
    job.path = page.path;
    *written = true;
    const uint64_t digest = page.digest.Value();
    if (!page.name.empty() && lane.target->Unchanged(page.name, digest, page.digest.Older())) {
        // The page there is left whole; what was written meanwhile goes with the file.
        *written = false;
        *status = B_OK;
    } else {
        struct stat made;
        if (page.status == B_OK) {
            page.file->WriteAttr(B_MIME_TYPE_ATTRIBUTE, page.type, std::strlen(page.type));
            page.status = page.file->Commit(&made);
        }
        *status = page.status;
        if (page.status == B_OK && !page.name.empty())
            NoteWritten(lane, page.path, digest, &made);
        else if (!page.name.empty())
            lane.target->Produced(std::move(page.name));
    }
    lane.openPages.erase(found);
    return true;
}

void TFileWriter::Work(Lane& lane)
{
    std::unique_lock<std::mutex> lock(lane.lock);
    std::deque<Job> batch;
    std::vector<Outcome> outcomes;
    for (;;) {
        lane.changed.wait(lock, [&] { return lane.quit || !lane.queue.empty(); });
        if (lane.queue.empty()) {
            // The end: what was held back is written, for the record.
            lock.unlock();
            std::vector<Outcome> last;
            RemakeOverridden(lane, &last);
            WriteHeld(lane, &last);
            lock.lock();
            for (Outcome& outcome : last)
                lane.outcomes.push_back(std::move(outcome));
            lane.claimed += lane.claimedNow;
            lane.claimedNow = 0;
            return;
        }
        // The whole queue is taken at once, so the lock is met once per batch.
        bool wasFull = lane.queue.size() >= kMostQueued;
        batch.swap(lane.queue);
        lane.batches++;
        lane.busy = true;
        lock.unlock();
        if (wasFull)
            lane.changed.notify_all();
        size_t written = 0;
        for (Job& job : batch) {
            written += job.Bytes();
            // Anything but a picture comes after the pictures not settled yet.
            if (job.kind != kPicture || job.flush || !job.claims.empty())
                Settle(lane, &outcomes);
            if (job.flush) {
                RemakeOverridden(lane, &outcomes);
                WriteHeld(lane, &outcomes);
                lane.epoch++;
                continue;
            }
            if (!job.claims.empty()) {
                Claim(lane, job, &outcomes);
                continue;
            }
            if (job.kind == kPicture) {
                TakePicture(lane, job, &outcomes, true);
                continue;
            }
            bool wrote = true;
            if (job.part != Job::kWhole) {
                status_t status = B_OK;
                if (WritePart(lane, job, &wrote, &status))
                    outcomes.push_back(Outcome{kPage, std::move(job.path), status, wrote});
                continue;
            }
            status_t status = Write(lane, job, &wrote);
            outcomes.push_back(Outcome{job.kind, std::move(job.path), status, wrote});
        }
        lock.lock();
        // Links asked for are settled past the batch while more work is queued: the lane
        // goes on to it without waiting. Nothing is left unsettled once the queue is empty,
        // so a flush finds every outcome told.
        if (!lane.asked.empty() && (lane.queue.empty() || lane.quit)) {
            lock.unlock();
            Settle(lane, &outcomes);
            lock.lock();
        }
        if (lane.done.empty()) {
            lane.done.swap(batch);
        } else {
            for (Job& job : batch)
                lane.done.push_back(std::move(job));
            batch.clear();
        }
        lane.busy = false;
        // The walk may be waiting for room.
        bool wasOver = lane.bytes >= kMostQueuedBytes;
        lane.bytes -= written;
        if (wasOver && lane.bytes < kMostQueuedBytes)
            lane.changed.notify_all();
        for (Outcome& outcome : outcomes)
            lane.outcomes.push_back(std::move(outcome));
        outcomes.clear();
        lane.claimed += lane.claimedNow;
        lane.claimedNow = 0;
        if (lane.queue.empty())
            lane.changed.notify_all();
    }
}
