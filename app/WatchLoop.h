// WatchLoop: --watch, a loop of runs woken by changes in the source tree.
//
// After the first run the loop sleeps in one poll() on the tree's inotify descriptor and a
// signalfd, with a deadline: a burst of changes is run about a second after it settles (never
// more than five seconds after its first change), and where the watches cannot see every
// change (out of watches, a network file system, links to folders elsewhere, a source that is
// gone) the tree is run again every thirty seconds as well. Each run writes only what changed,
// and says so in one line on stderr. SIGINT and SIGTERM end the loop between runs, never
// within one, with the last run's exit status.
#pragma once

#include "app/CommandLineHost.h"
#include "mainform/TExclusions.h"
#include "mainform/TFolderFacts.h"
#include "mainform/TTreeWatcher.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>

class TSiteGenerator;

class WatchLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Changes settle when none came for this long; a burst waits no longer than the other.
    static constexpr Clock::duration kSettle = std::chrono::seconds(1);
    static constexpr Clock::duration kLongestWait = std::chrono::seconds(5);
    // How often the tree is run again when its watches do not see every change.
    static constexpr Clock::duration kRescanPeriod = std::chrono::seconds(30);

    // Takes SIGINT and SIGTERM through a descriptor instead of their handlers, for this thread
    // and every thread started after it: made before the generator, so its threads never take
    // a signal and end the process half-way through a run.
    WatchLoop(const CommandLineSettings& settings, const TExclusions& exclusions,
              TPageLayout layout, FILE* err);
    ~WatchLoop();
    WatchLoop(const WatchLoop&) = delete;
    WatchLoop& operator=(const WatchLoop&) = delete;

    // Starts watching the source, before the first run so no change made during it is lost,
    // and learns from the host which pages the runs write.
    void Begin(CommandLineHost* host);
    // After the first run, with its exit status: runs again on every change until a signal
    // comes, then returns the last run's status.
    int Run(TSiteGenerator* generator, int status);

private:
    // Whether a path of the source does not wake a run: the target and what runs write there
    // (when the target lies in the tree or is its root), and what the run leaves out.
    bool Ignored(const std::string& path, bool folder) const;
    // Says once, on stderr, why the tree is looked at again every thirty seconds.
    void TellRescan();
    bool NeedsRescan() const;
    // The real path of the target, also before it exists.
    void FindTarget();
    bool SourceIsThere() const;
    // A path of the tree as the user named the source.
    std::string Shown(const std::string& path) const;

    const CommandLineSettings& fSettings;
    TExclusions fExclusions;
    TPageLayout fLayout;
    FILE* fErr;
    CommandLineHost* fHost = nullptr;

    sigset_t fSignals;
    sigset_t fOldMask;
    int fSignalFd = -1;

    TTreeWatcher fWatcher;
    std::string fRoot;
    std::string fTargetReal;
    // Pages the runs wrote, by real path: inside the tree they are no change of it.
    std::set<std::string> fOurPages;
    bool fSourceGone = false;
    std::string fToldRescan;
};
