// The watch loop: sleeps in one poll() until a change, the settle deadline, the rescan period
// or a signal, and runs the generator again.
//
// The runs go through the same generator, which leaves alone every page and picture whose
// bytes are in place already, so a run after a change writes only the pages it changed. When
// the target lies inside the tree (or is its root), what the runs write there is not a change:
// otherwise each run would wake the next.
#include "app/WatchLoop.h"

#include "app/TerminalText.h"
#include "mainform/TSiteGenerator.h"
#include "mainform/TSiteTarget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Whether path is folder or lies below it.
bool within(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The path with its links resolved; for a path that does not exist yet, its nearest existing
// folder resolved and the rest as given.
std::string real_path(const std::string& path)
{
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string real = resolved;
        std::free(resolved);
        return real;
    }
    std::string given = without_trailing_slashes(path);
    size_t slash = given.rfind('/');
    if (slash == std::string::npos || given == "/")
        return given;
    std::string parent = slash == 0 ? "/" : real_path(given.substr(0, slash));
    return parent == "/" ? given.substr(slash) : parent + given.substr(slash);
}

const char* plural(long count)
{
    return count == 1 ? "" : "s";
}

long seconds_of(std::chrono::steady_clock::duration duration)
{
    return long(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// What woke a run, for its line: "3 changes in /src/Rock and 2 other folders"; `shown` gives
// a folder's path as the user named it.
std::string cause_of(const TTreeChanges& changes,
                     const std::function<std::string(const std::string&)>& shown)
{
    if (changes.overflowed)
        return "too many changes at once to tell apart";
    std::string cause = std::to_string(changes.changes) + " change" +
                        plural(changes.changes);
    if (!changes.folders.empty()) {
        cause += " in " + shown(*changes.folders.begin());
        long others = long(changes.folders.size()) - 1;
        if (others > 0)
            cause += " and " + std::to_string(others) + " other folder" + plural(others);
    }
    return cause;
}

} // namespace

WatchLoop::WatchLoop(const CommandLineSettings& settings, const TExclusions& exclusions,
                     TPageLayout layout, FILE* err)
    : fSettings(settings), fExclusions(exclusions), fLayout(layout), fErr(err)
{
    sigemptyset(&fSignals);
    sigaddset(&fSignals, SIGINT);
    sigaddset(&fSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &fSignals, &fOldMask);
    fSignalFd = signalfd(-1, &fSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fSignalFd < 0) {
        // Without the descriptor a blocked signal could never end the loop: the signals keep
        // their usual effect, and a run may then be cut short (its pages are whole all the
        // same, being written atomically).
        pthread_sigmask(SIG_SETMASK, &fOldMask, nullptr);
        std::fprintf(fErr, "murvatek: cannot take signals through a descriptor (%s): Ctrl+C "
                           "ends the program at once, also during a run\n",
                     std::strerror(errno));
    }
}

WatchLoop::~WatchLoop()
{
    if (fSignalFd >= 0) {
        close(fSignalFd);
        pthread_sigmask(SIG_SETMASK, &fOldMask, nullptr);
    }
}

void WatchLoop::Begin(CommandLineHost* host)
{
    fHost = host;
    std::string typedTarget = without_trailing_slashes(fSettings.target);
    host->ObservePages([this, typedTarget](const char* path) {
        // The page's path as the run names it: the target as typed, then the page's name.
        std::string page = path;
        if (within(page, typedTarget) && page.size() > typedTarget.size()) {
            size_t rest = typedTarget.size();
            while (rest < page.size() && page[rest] == '/')
                rest++;
            page = fTargetReal + "/" + page.substr(rest);
        }
        fOurPages.insert(std::move(page));
    });
    FindTarget();
    fRoot = real_path(fSettings.source);
    fWatcher.Start(fRoot, [this](const std::string& path, bool folder) {
        return Ignored(path, folder);
    });
}

void WatchLoop::FindTarget()
{
    fTargetReal = real_path(fSettings.target);
}

bool WatchLoop::SourceIsThere() const
{
    int fd = open(fSettings.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool WatchLoop::Ignored(const std::string& path, bool folder) const
{
    if (within(path, fTargetReal)) {
        // A target inside the tree: nothing in it is the tree's.
        if (fTargetReal != fRoot && within(fTargetReal, fRoot))
            return true;
        // The tree's root is the target (or lies in it): our files stand among the tree's.
        size_t slash = path.rfind('/');
        if (TSiteTarget::IsOurs(std::string_view(path).substr(slash + 1)))
            return true;
        const char* pictures = fLayout == TPageLayout::Tree ? TSiteTarget::kTreePictureFolder
                                                              : TSiteTarget::kPictureFolder;
        if (within(path, fTargetReal + "/" + pictures))
            return true;
        if (fOurPages.count(path) > 0)
            return true;
    }
    if (!fExclusions.Empty() && path.size() > fRoot.size() + 1 && within(path, fRoot)) {
        std::string_view below = std::string_view(path).substr(fRoot == "/" ? 1 : fRoot.size() + 1);
        size_t slash = below.rfind('/');
        std::string_view name = slash == std::string_view::npos ? below : below.substr(slash + 1);
        if (fExclusions.Excludes(name, below, folder))
            return true;
    }
    return false;
}

std::string WatchLoop::Shown(const std::string& path) const
{
    // The watches name paths with links resolved; the user knows the source as typed.
    if (!within(path, fRoot))
        return path;
    return without_trailing_slashes(fSettings.source) + path.substr(fRoot == "/" ? 0 : fRoot.size());
}

bool WatchLoop::NeedsRescan() const
{
    return fSourceGone || fWatcher.Reach() != TTreeWatcher::Coverage::Full ||
           fWatcher.LinksToFolders() > 0;
}

void WatchLoop::TellRescan()
{
    std::string message;
    std::string every = "looking again every " + std::to_string(seconds_of(kRescanPeriod)) + " s";
    if (fSourceGone) {
        message = "the source folder '" + fSettings.source +
                  "' is gone; waiting for it to come back (" + every + ")";
    } else if (fWatcher.Reach() != TTreeWatcher::Coverage::Full) {
        message = "cannot see every change in " + Shown(fRoot) + ": " + fWatcher.Why() + "; " +
                  every;
    } else if (int32 links = fWatcher.LinksToFolders()) {
        message = std::to_string(links) + " link" + plural(links) + " in " + Shown(fRoot) +
                  " lead" +
                  (links == 1 ? "s" : "") + " to folders outside it, which are not watched; " +
                  every;
    }
    if (message == fToldRescan)
        return;
    fToldRescan = message;
    if (!message.empty()) {
        std::fprintf(fErr, "murvatek: %s\n", terminal_text(message).c_str());
        std::fflush(fErr);
    }
}

int WatchLoop::Run(TSiteGenerator* generator, int status)
{
    // The first run has made the target: its real path is known now.
    FindTarget();
    std::fprintf(fErr, "murvatek: watching %s for changes; Ctrl+C ends\n",
                 terminal_text(fSettings.source).c_str());
    std::fflush(fErr);

    bool burst = false;
    Clock::time_point burstStart{}, lastChange{};
    Clock::time_point nextRescan = Clock::now() + kRescanPeriod;
    for (;;) {
        TellRescan();
        Clock::time_point deadline = Clock::time_point::max();
        if (burst)
            deadline = std::min(lastChange + kSettle, burstStart + kLongestWait);
        if (NeedsRescan())
            deadline = std::min(deadline, nextRescan);
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Rounded up, so the wait does not end a moment early and spin.
            timeout = int(std::clamp<long long>(left.count() + 1, 0, INT_MAX));
        }
        pollfd waiting[2] = {{fSignalFd, POLLIN, 0}, {fWatcher.Descriptor(), POLLIN, 0}};
        int ready = poll(waiting, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(fErr, "murvatek: cannot wait for changes: %s\n", std::strerror(errno));
            return status;
        }
        if (ready > 0 && (waiting[0].revents & POLLIN)) {
            signalfd_siginfo info;
            if (read(fSignalFd, &info, sizeof(info)) > 0)
                return status;
        }
        Clock::time_point now = Clock::now();
        if (ready > 0 && (waiting[1].revents & POLLIN) && fWatcher.ReadEvents()) {
            if (!burst)
                burstStart = now;
            burst = true;
            lastChange = now;
        }
        bool settled = burst && now >= std::min(lastChange + kSettle, burstStart + kLongestWait);
        bool rescan = NeedsRescan() && now >= nextRescan;
        if (!settled && !rescan)
            continue;

        TTreeChanges changes = fWatcher.TakeChanges();
        burst = false;
        nextRescan = now + kRescanPeriod;
        std::string cause = settled ? cause_of(changes, [this](const std::string& path) {
            return Shown(path);
        })
                                    : "looked again after " +
                                          std::to_string(seconds_of(kRescanPeriod)) + " s";
        // The root's own events come only once nothing holds the folder open, so whether
        // the source is there is asked, not waited for.
        if (!SourceIsThere()) {
            // A source on a disk that was unmounted, or a folder being replaced: the site
            // stays as it is until the folder is back.
            fSourceGone = true;
            status = 1;
            continue;
        }
        if (fSourceGone || changes.rootGone) {
            // Back, or another folder at its path: watched afresh.
            cause = fSourceGone ? "the source folder is back" : "the source folder was replaced";
            fSourceGone = false;
            fRoot = real_path(fSettings.source);
            fWatcher.Start(fRoot, [this](const std::string& path, bool folder) {
                return Ignored(path, folder);
            });
        }
        generator->GenerateSite();
        FindTarget();
        // A look that was due, not a change seen: worth a line only when it found something.
        status = fHost->Updated(generator->LastRun(), cause, !settled);
        nextRescan = Clock::now() + kRescanPeriod;
    }
}
