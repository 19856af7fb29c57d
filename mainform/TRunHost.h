// TRunHost: what a generation run asks of the one who started it.
//
// The window answers the inputs from its text controls and uses the hooks for its own steps of a
// run (the progress view, the refresh after each entry, the end-of-run steps); the command line
// answers from its arguments and uses the hooks to show progress and failures.
#pragma once

#include "platform/support/BString.h"

#include <vector>

enum class TRunInput {
    Source,          // the folder whose tree is published
    Target,          // the folder that receives the pages
    IndexName,       // the root page's file name
    Title,           // the root page's title
    BackgroundColor, // the body's colour, when o1 is on
    BackgroundImage, // the body's background picture, when o3 is on
};

struct TWriteFailure {
    BString path;
    status_t status;
    BString reason;
};

// A folder or file of the tree that the run could not read: a folder's page then lists
// nothing of it, a file gets no row.
struct TReadFailure {
    BString path;
    status_t status;
    BString reason;
    bool folder;
};

// Why a run wrote nothing at all. `what` names the source or the target as given; `status`
// is the reason (B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_NOT_A_DIRECTORY, B_READ_ONLY_DEVICE,
// B_DEVICE_FULL, B_NAME_TOO_LONG, B_FILE_EXISTS ...; B_BUSY: another run is writing into the
// target and the host chose not to wait).
enum class TRunRefusal {
    None,
    Source, // the source folder is empty, missing, no folder or cannot be read
    Target, // the target folder cannot be made or written
    Busy,   // another run holds the target
};

// What a run has done so far.
struct TRunReport {
    int32 pages = 0;
    int32 pictures = 0;
    // Of those, the ones actually written: the rest held the very same bytes already.
    int32 pagesWritten = 0;
    int32 picturesWritten = 0;
    // Pages and pictures earlier runs wrote that this one did not make: left (stale) or
    // removed on request (pruned).
    int32 stale = 0;
    int32 pruned = 0;
    int32 folders = 0;
    int32 files = 0;
    std::vector<TWriteFailure> failures;
    std::vector<TReadFailure> readFailures;
    int32 unreadFolders = 0;
    int32 unreadFiles = 0;
    // Folders that keep their row but are not walked: kernel file systems, and with
    // "one file system" every other file system.
    std::vector<BString> skipped;
    // Files of the published tree that a page would have replaced; the page got another name.
    std::vector<BString> kept;
    TRunRefusal refusal = TRunRefusal::None;
    BString refusedPath;
    status_t refusedStatus = B_OK;
    // Why, when the status alone does not say it; empty else.
    BString refusedReason;
};

class TRunHost {
public:
    virtual ~TRunHost() = default;

    // The current text of an input; read each time it is needed.
    virtual BString RunInput(TRunInput which) = 0;

    // Before the walk begins (the window shows its progress view).
    virtual void RunStarted() {}
    // A folder's walk begins (the root folder first).
    virtual void FolderStarted(const char* /*path*/, const TRunReport& /*soFar*/) {}
    // After each entry that the run refreshes for (the window repaints), and now and then
    // while the run waits for its last files to be written.
    virtual void EntryDone(const TRunReport& /*soFar*/) {}
    // Asked once per entry: true ends the run there. The folders the walk is in still get
    // their pages, each written whole, with the rows read so far; nothing more is read.
    virtual bool StopRequested() { return false; }
    // A page has been written whole, at this path.
    virtual void PageWritten(const char* /*path*/) {}
    // A page or picture could not be written.
    virtual void WriteFailed(const TWriteFailure& /*failure*/) {}
    // A folder or file of the tree could not be read.
    virtual void ReadFailed(const TReadFailure& /*failure*/) {}
    // A folder keeps its row but is not walked; `why` says of what kind it is ("proc",
    // "another file system").
    virtual void FolderSkipped(const char* /*path*/, const char* /*why*/) {}
    // A file of the tree at `path` keeps its place: the page meant for that name is written
    // as `pageName` in the target instead, or not at all when `pageName` is empty (in the tree
    // layout a folder's page has one place only).
    virtual void FileKept(const char* /*path*/, const char* /*pageName*/) {}
    // Another run is writing into the target. True to wait until it is done; false to give
    // up, and the run writes nothing (its report says TRunRefusal::Busy).
    virtual bool WaitForTarget(const char* /*target*/) { return true; }
    // The walk is over and every page is written (the window's end-of-run steps); also when
    // the run was refused and wrote nothing (report.refusal says why).
    virtual void RunEnded(const TRunReport& /*report*/) {}
};
