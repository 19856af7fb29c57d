// TPictureWriter: writes icon pictures on a thread of its own, in the order they were made.
//
// With icons on, every row writes a small picture file, and creating tens of thousands of files
// costs more than the rest of the walk. The walk hands each picture over and goes on; the writer
// keeps the walk's order, so where two entries share a picture name the later one is what stays,
// as when the walk writes itself. Failures are collected for the walk to report.
#pragma once

#include "mainform/TRunHost.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes one picture: the file is made in `folder` (made first when missing), or its old
// content replaced. B_OK or why it could not be written.
status_t write_picture_file(const char* path, const char* folder, const void* data, size_t size);

class TPictureWriter {
public:
    TPictureWriter();
    // Writes what is still queued, then stops.
    ~TPictureWriter();

    TPictureWriter(const TPictureWriter&) = delete;
    TPictureWriter& operator=(const TPictureWriter&) = delete;

    // Queues a picture; waits while many are queued already.
    void Write(std::string path, std::string folder, std::vector<uint8> data);
    // Waits until everything queued is written.
    void Flush();
    // The failures since the last call, and how many pictures were written meanwhile.
    std::vector<TWriteFailure> TakeFailures(int32* written);

private:
    struct Job {
        std::string path;
        std::string folder;
        std::vector<uint8> data;
    };

    void Work();

    static constexpr size_t kMostQueued = 1024;

    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<Job> fQueue;
    bool fBusy = false;
    bool fQuit = false;
    std::vector<TWriteFailure> fFailures;
    int32 fWritten = 0;
    std::thread fThread;
};
