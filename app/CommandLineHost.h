// CommandLineHost: the command line's side of a generation run.
//
// It answers the run's inputs from the arguments and tells on the terminal what the run does:
// a progress line while it works, a line on stderr for each thing that could not be read or
// written, was not walked or was kept, and at the end the summary and the exit status. Every
// name it prints goes through terminal_text, so a name cannot act on the terminal.
#pragma once

#include "mainform/TFolderFacts.h"
#include "mainform/TRunHost.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

// What the arguments asked for, with the window's defaults.
struct CommandLineSettings {
    std::string source;
    std::string target;
    std::string index = "index.html";
    std::string title;
    std::string color = "#ffffff";
    std::string image;
    // The page options the window has no field for.
    TPageStyle style = TPageStyle::Classic;
    std::string language = "hu";
    TSortKey sort = TSortKey::Name;
    bool reverse = false;
    bool readme = false;
};

class CommandLineHost : public TRunHost {
public:
    // How the progress line is drawn.
    enum class Progress {
        None,   // not a terminal: no progress line at all
        Padded, // a terminal that may not know "ESC [ K": blanks cover the last line
        Erased, // a terminal that erases to the end of the line
    };

    // The progress a stream's descriptor gets: a terminal with TERM "dumb", empty or unset gets
    // the padded line, since such a terminal need not know any escape sequence.
    static Progress ProgressFor(int descriptor, const char* term);

    CommandLineHost(const CommandLineSettings& settings, FILE* out, FILE* err, Progress progress);

    BString RunInput(TRunInput which) override;
    void FolderStarted(const char* path, const TRunReport& soFar) override;
    void EntryDone(const TRunReport& soFar) override;
    void WriteFailed(const TWriteFailure& failure) override;
    void ReadFailed(const TReadFailure& failure) override;
    void FolderSkipped(const char* path, const char* why) override;
    void FileKept(const char* path, const char* pageName) override;
    bool WaitForTarget(const char* target) override;
    void RunEnded(const TRunReport& report) override;
    void PageWritten(const char* path) override;

    // Calls `observer` with the path of each page a run writes or finds in place.
    void ObservePages(std::function<void(const char* path)> observer)
    {
        fPageObserver = std::move(observer);
    }

    // Prints the outcome of the finished run and returns the exit status: for a refused run one
    // message and 2; otherwise the summary on stdout, then on stderr how many folders and files
    // could not be read and how many pages or pictures could not be written, 1 if any, else 0.
    int Finish(const TRunReport& report, double seconds);
    // Prints on stderr, in one line, what a run after the first one did and what woke it
    // (`cause`, such as "3 changes in /src/Rock"), and returns its exit status: 1 when
    // something could not be read or written, or the run was refused (then the line says
    // why), else 0. `quiet`: a run that wrote, removed and failed at nothing prints nothing.
    int Updated(const TRunReport& report, const std::string& cause, bool quiet = false);

private:
    // For a refused run, prints why and returns true.
    bool TellRefusal(const TRunReport& report);
    void ShowProgress(const TRunReport& soFar, bool folderChanged);
    void ClearProgress();
    size_t TerminalWidth() const;

    const CommandLineSettings& fSettings;
    FILE* fOut;
    FILE* fErr;
    Progress fProgress;
    bool fShown = false;
    // Columns of the progress line on screen, for the blanks that cover it.
    size_t fShownColumns = 0;
    bool fToldWaiting = false;
    std::string fCurrent;
    std::chrono::steady_clock::time_point fLastShown{};
    std::function<void(const char*)> fPageObserver;
};
