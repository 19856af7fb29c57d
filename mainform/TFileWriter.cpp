#include "mainform/TFileWriter.h"

#include "platform/storage/BAtomicFile.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"

#include <unistd.h>
#include <functional>
#include <utility>

status_t write_picture_file(const char* path, const char* folder, const void* data, size_t size)
{
    // The picture folder is made when it is missing: the first picture of a run, or again
    // after somebody removed it. Trying the file first spares a look per picture. A new file
    // is made as such; an existing one is not emptied on opening but cut to the new picture's
    // length after writing: emptying a file makes some file systems write it out at once on
    // closing, which costs a tree of pictures dearly.
    constexpr uint32 kNew = B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS;
    BFile file(path, kNew);
    status_t status = file.InitCheck();
    if (status == B_ENTRY_NOT_FOUND) {
        BEntry folderEntry(folder);
        if (!folderEntry.Exists()) {
            BDirectory creator;
            creator.CreateDirectory(folder, nullptr);
        }
        status = file.SetTo(path, kNew);
    }
    off_t oldSize = 0;
    if (status == B_FILE_EXISTS) {
        status = file.SetTo(path, B_WRITE_ONLY);
        if (status == B_OK)
            status = file.GetSize(&oldSize);
    }
    if (status != B_OK)
        return status;
    status = file.WriteExactly(data, size);
    if (status == B_OK && oldSize > off_t(size))
        status = file.SetSize(off_t(size));
    status_t closed = file.Close();
    if (status == B_OK)
        status = closed;
    // A picture cut short is worse than none: the page shows a missing picture instead.
    if (status != B_OK)
        unlink(path);
    return status;
}

status_t write_page_file(const char* path, const void* data, size_t size)
{
    BAtomicFile file(path);
    status_t status = file.Write(data, size);
    if (status == B_OK)
        status = file.Commit();
    if (status != B_OK)
        return status;
    // The file type; a file system without attributes simply keeps none.
    BFile typed(path, B_READ_WRITE);
    BNodeInfo info(&typed);
    info.SetType("text/html");
    return B_OK;
}

TFileWriter::TFileWriter()
{
    for (size_t i = 0; i < 1 + kPictureLanes; i++) {
        fLanes.push_back(std::make_unique<Lane>());
        Lane& lane = *fLanes.back();
        try {
            lane.thread = std::thread([&lane] { Work(lane); });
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

void TFileWriter::WritePicture(std::string path, std::string folder, std::vector<uint8> data)
{
    // The same name always takes the same lane, so the later picture of a name is the one
    // that stays.
    size_t pictureLanes = fLanes.size() > 1 ? fLanes.size() - 1 : 1;
    size_t index = fLanes.size() > 1 ? 1 + std::hash<std::string>()(path) % pictureLanes : 0;
    Queue(*fLanes[index], Job{kPicture, std::move(path), std::move(folder), std::move(data), {}});
}

void TFileWriter::WritePage(std::string path, std::string text)
{
    Queue(*fLanes[0], Job{kPage, std::move(path), {}, {}, std::move(text)});
}

void TFileWriter::Queue(Lane& lane, Job job)
{
    std::unique_lock<std::mutex> lock(lane.lock);
    lane.changed.wait(lock, [&] { return lane.queue.size() < kMostQueued; });
    lane.queue.push_back(std::move(job));
    bool wasIdle = lane.queue.size() == 1;
    // The writer is woken once the lock is left, so it does not wake only to wait for it.
    lock.unlock();
    if (wasIdle)
        lane.changed.notify_all();
}

void TFileWriter::Flush()
{
    for (auto& lane : fLanes) {
        std::unique_lock<std::mutex> lock(lane->lock);
        lane->changed.wait(lock, [&] { return lane->queue.empty() && !lane->busy; });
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

void TFileWriter::Work(Lane& lane)
{
    std::unique_lock<std::mutex> lock(lane.lock);
    for (;;) {
        lane.changed.wait(lock, [&] { return lane.quit || !lane.queue.empty(); });
        if (lane.queue.empty())
            return;
        Job job = std::move(lane.queue.front());
        lane.queue.pop_front();
        lane.busy = true;
        bool wasFull = lane.queue.size() + 1 == kMostQueued;
        lock.unlock();
        if (wasFull)
            lane.changed.notify_all();
        status_t status = job.kind == kPage
                              ? write_page_file(job.path.c_str(), job.text.data(), job.text.size())
                              : write_picture_file(job.path.c_str(), job.folder.c_str(),
                                                   job.data.data(), job.data.size());
        lock.lock();
        lane.busy = false;
        lane.outcomes.push_back(Outcome{job.kind, std::move(job.path), status});
        if (lane.queue.empty())
            lane.changed.notify_all();
    }
}
