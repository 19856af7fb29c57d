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

// What a run has done so far.
struct TRunReport {
    int32 pages = 0;
    int32 pictures = 0;
    int32 folders = 0;
    int32 files = 0;
    std::vector<TWriteFailure> failures;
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
    // After each entry that the run refreshes for (the window repaints).
    virtual void EntryDone(const TRunReport& /*soFar*/) {}
    // A page has been written whole, at this path.
    virtual void PageWritten(const char* /*path*/) {}
    // A page or picture could not be written.
    virtual void WriteFailed(const TWriteFailure& /*failure*/) {}
    // The walk is over and every page is written (the window's end-of-run steps).
    virtual void RunEnded(const TRunReport& /*report*/) {}
};
