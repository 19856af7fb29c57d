#include "mainform/TPictureWriter.h"

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"

#include <unistd.h>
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

TPictureWriter::TPictureWriter() : fThread([this] { Work(); }) {}

TPictureWriter::~TPictureWriter()
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQuit = true;
    }
    fChanged.notify_all();
    fThread.join();
}

void TPictureWriter::Write(std::string path, std::string folder, std::vector<uint8> data)
{
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [&] { return fQueue.size() < kMostQueued; });
    fQueue.push_back(Job{std::move(path), std::move(folder), std::move(data)});
    if (fQueue.size() == 1)
        fChanged.notify_all();
}

void TPictureWriter::Flush()
{
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [&] { return fQueue.empty() && !fBusy; });
}

std::vector<TWriteFailure> TPictureWriter::TakeFailures(int32* written)
{
    std::lock_guard<std::mutex> lock(fLock);
    *written = std::exchange(fWritten, 0);
    return std::exchange(fFailures, {});
}

void TPictureWriter::Work()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fChanged.wait(lock, [&] { return fQuit || !fQueue.empty(); });
        if (fQueue.empty())
            return;
        Job job = std::move(fQueue.front());
        fQueue.pop_front();
        fBusy = true;
        bool wasFull = fQueue.size() + 1 == kMostQueued;
        lock.unlock();
        if (wasFull)
            fChanged.notify_all();
        status_t status =
            write_picture_file(job.path.c_str(), job.folder.c_str(), job.data.data(), job.data.size());
        lock.lock();
        fBusy = false;
        if (status == B_OK)
            fWritten++;
        else
            fFailures.push_back(TWriteFailure{job.path.c_str(), status, strerror_status(status)});
        if (fQueue.empty())
            fChanged.notify_all();
    }
}
