// The command line's host: what it prints for each thing a run tells, and the exit status.
#include "app/CommandLineHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// A stream whose text the test reads back.
class Captured {
public:
    // The temporary file has no name to clean up: the system removes it once it is closed. The
    // host gets a real FILE* here, just as it would get stdout or stderr.
    Captured() : fFile(std::tmpfile()) {}
    // The stream ends with this object, so a host that writes to File() must be declared after it
    // and is then destroyed first, as the tests below do.
    ~Captured() { std::fclose(fFile); }
    FILE* File() const { return fFile; }
    std::string Text() const
    {
        // Written text may still be in the stream's buffer, and C wants a flush or a reposition
        // between writing and reading on the same stream.
        std::fflush(fFile);
        std::string text;
        // Reading starts at the top and ends at the end of the file, so Text() can be called again
        // and gives the whole text, not just what was added since.
        std::rewind(fFile);
        char buffer[4096];
        size_t n;
        // A read returns fewer bytes near the end and then 0. Appending by count keeps a NUL byte
        // in the text, where treating the buffer as a C string would cut it short.
        while ((n = std::fread(buffer, 1, sizeof(buffer), fFile)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    FILE* fFile;
};

// The two paths serve as text for the messages. A refusal that carries no path of its own is
// expected to name one of them, so changing them here means changing the expected lines below.
CommandLineSettings Settings()
{
    CommandLineSettings settings;
    settings.source = "/home/anna/Music";
    settings.target = "/home/anna/Murv";
    return settings;
}

// Each case makes one kind of call on a host of its own and compares the whole of stderr, so an
// extra line or a missing newline fails as well as a wrong word.
TEST(CommandLineHost, EachThingTheRunTellsIsALineWithItsNameEscaped)
{
    // Three things a terminal would act on: a sequence that sets the window title (ESC ] 0 ; up to
    // BEL), one that clears the screen (ESC [ 2 J), and a newline that would start a forged line.
    const std::string evil = "/src/\x1b]0;PWNED\x07\x1b[2J\nx";
    // A control byte is expected as a backslash, an x and two lowercase hex digits: ESC is \x1b,
    // BEL \x07, newline \x0a. The printable rest of the sequence, such as [2J, stays as it is.
    const std::string shown = "/src/\\x1b]0;PWNED\\x07\\x1b[2J\\x0ax";
    struct Case {
        std::function<void(CommandLineHost&)> tell;
        std::string err;
    };
    const Case cases[] = {
        {[&](CommandLineHost& h) {
             h.ReadFailed({evil.c_str(), B_PERMISSION_DENIED, "Permission denied", true});
         },
         "murvatek: cannot read " + shown + ": Permission denied\n"},
        // Without a reason of its own the status says it.
        {[&](CommandLineHost& h) { h.ReadFailed({evil.c_str(), B_IO_ERROR, "", false}); },
         "murvatek: cannot read " + shown + ": Input/output error\n"},
        {[&](CommandLineHost& h) {
             // The joined path is a temporary that lives until this statement ends, so the pointer
             // from c_str() is good during the call and no longer.
             h.WriteFailed(
                 {(evil + "/index.html").c_str(), B_DEVICE_FULL, "No space left on device"});
         },
         "murvatek: cannot write " + shown + "/index.html: No space left on device\n"},
        {[&](CommandLineHost& h) { h.FolderSkipped(evil.c_str(), "another file system"); },
         "murvatek: not walked: " + shown + " (another file system)\n"},
        {[&](CommandLineHost& h) { h.FolderSkipped("/src/proc", "proc"); },
         "murvatek: not walked: /src/proc (proc)\n"},
        {[&](CommandLineHost& h) {
             h.FileKept((evil + "/x.html").c_str(), "srcx_2.html");
         },
         "murvatek: " + shown +
             "/x.html is a file of the tree, not ours: its page is written as srcx_2.html\n"},
        // Asked again while it waits, the host says it once; it always waits.
        {[&](CommandLineHost& h) {
             // Two calls against one expected line: the host has to remember that it has already
             // spoken, while both calls still return true.
             EXPECT_TRUE(h.WaitForTarget("/home/anna/Murv"));
             EXPECT_TRUE(h.WaitForTarget("/home/anna/Murv"));
         },
         "murvatek: another run is writing into /home/anna/Murv; waiting for it to end\n"},
    };
    for (const Case& c : cases) {
        CommandLineSettings settings = Settings();
        Captured out, err;
        // A new host for each case, since a host remembers what it has told. Without a progress
        // line no control bytes are mixed into stderr, and the message can be compared as it is.
        CommandLineHost host(settings, out.File(), err.File(), CommandLineHost::Progress::None);
        c.tell(host);
        EXPECT_EQ(err.Text(), c.err);
        EXPECT_EQ(out.Text(), "");
    }
}

// Finish gets a filled report and the seconds taken. Nothing was told to these hosts beforehand,
// so stderr holds just the closing lines, and the summary on stdout is compared apart from them.
TEST(CommandLineHost, TheOutcomeSaysWhatWasNotReadOrWrittenAndSetsTheStatus)
{
    auto report = [](std::function<void(TRunReport&)> fill) {
        TRunReport r;
        r.pages = 3, r.pictures = 5, r.folders = 2, r.files = 7;
        // Written equals total here, which makes the summary start with "Wrote". Once they differ,
        // as with 1 of 3 pages, the line becomes "3 pages (1 written)". A case changes only the
        // fields it is about.
        r.pagesWritten = 3, r.picturesWritten = 5;
        fill(r);
        return r;
    };
    const std::string summary =
        "Wrote 3 pages, 5 pictures and 7 file rows in 0.25 s into /home/anna/Murv\n";
    struct Case {
        TRunReport report;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {report([](TRunReport&) {}), 0, summary, ""},
        {report([](TRunReport& r) {
             // Every count in the summary is 1, to see the singular of each word. The folder count
             // stays 2 from the common start and does not show up in the line.
             r.pages = 1, r.pictures = 1, r.files = 1, r.pagesWritten = 1, r.picturesWritten = 1;
         }),
         0, "Wrote 1 page, 1 picture and 1 file row in 0.25 s into /home/anna/Murv\n", ""},
        // A run that found files in place says how many it wrote; what earlier runs left is
        // said, and what a run pruned.
        {report([](TRunReport& r) { r.pagesWritten = 1, r.picturesWritten = 0, r.stale = 4; }), 0,
         "3 pages (1 written), 5 pictures (0 written) and 7 file rows in 0.25 s into "
         "/home/anna/Murv\n",
         "murvatek: 4 pages or pictures of earlier runs remain in the target (--prune removes "
         "them)\n"},
        {report([](TRunReport& r) { r.pruned = 1; }), 0,
         summary + "Removed 1 page or picture earlier runs left\n", ""},
        // Skipped folders and kept files are told as they happen and are no failure.
        {report([](TRunReport& r) { r.skipped = {"/src/proc"}, r.kept = {"/src/x.html"}; }), 0,
         summary, ""},
        {report([](TRunReport& r) { r.unreadFolders = 1; }), 1, summary,
         "murvatek: 1 folder could not be read\n"},
        {report([](TRunReport& r) { r.unreadFiles = 1; }), 1, summary,
         "murvatek: 1 file could not be read\n"},
        {report([](TRunReport& r) {
             // Failures are counted, not listed again: two entries give "2 pages or pictures",
             // without their paths or reasons. The summary is still printed, but the status turns
             // to 1.
             r.unreadFolders = 2, r.unreadFiles = 3;
             r.failures = {{"/t/a.html", B_IO_ERROR, "x"}, {"/t/pic/b.jpg", B_IO_ERROR, "y"}};
         }),
         1, summary,
         "murvatek: 2 folders could not be read\n"
         "murvatek: 3 files could not be read\n"
         "murvatek: 2 pages or pictures could not be written\n"},
        {report([](TRunReport& r) { r.failures = {{"/t/a.html", B_IO_ERROR, "x"}}; }), 1, summary,
         "murvatek: 1 page or picture could not be written\n"},
        // A refused run wrote nothing: one message naming what could not be used, and no
        // summary.
        {report([](TRunReport& r) {
             // A refusal with its own path names that path rather than the target in the settings,
             // and the path is escaped like any other name.
             r.refusal = TRunRefusal::Target, r.refusedPath = "/ro/site\x1b[2J";
             r.refusedStatus = B_READ_ONLY_DEVICE;
         }),
         2, "",
         "murvatek: cannot use the target folder '/ro/site\\x1b[2J': Read-only file system\n"},
        {report([](TRunReport& r) {
             // refusedPath stays empty here, so the message falls back on the target of
             // Settings().
             r.refusal = TRunRefusal::Target, r.refusedStatus = B_PERMISSION_DENIED;
         }),
         2, "", "murvatek: cannot use the target folder '/home/anna/Murv': Permission denied\n"},
        {report([](TRunReport& r) {
             // The same fallback for the source: the kind of refusal decides which of the two
             // folders is named. The status is 2, as for the other refusals.
             r.refusal = TRunRefusal::Source, r.refusedStatus = B_ENTRY_NOT_FOUND;
         }),
         2, "",
         "murvatek: cannot read the source folder '/home/anna/Music': No such file or directory\n"},
        {report([](TRunReport& r) { r.refusal = TRunRefusal::Busy, r.refusedStatus = B_BUSY; }),
         2, "", "murvatek: another run is writing into the target folder '/home/anna/Murv'\n"},
    };
    for (const Case& c : cases) {
        CommandLineSettings settings = Settings();
        Captured out, err;
        CommandLineHost host(settings, out.File(), err.File(), CommandLineHost::Progress::None);
        EXPECT_EQ(host.Finish(c.report, 0.25), c.status) << c.err;
        EXPECT_EQ(out.Text(), c.out);
        EXPECT_EQ(err.Text(), c.err);
    }
}

// Updated puts the outcome of a repeated run on stderr as a single line: first what was written,
// then what was removed, left or failed, separated by commas, and the cause in brackets at the
// end.
TEST(CommandLineHost, AnUpdateIsOneLineOfWhatWasWrittenAndWhy)
{
    auto report = [](std::function<void(TRunReport&)> fill) {
        TRunReport r;
        // The totals of 30 and 50 appear in none of the expected lines: an update speaks of what
        // it wrote, so a total that slips in would show.
        r.pages = 30, r.pictures = 50;
        fill(r);
        return r;
    };
    const std::string cause = "3 changes in /home/anna/Music/Rock";
    struct Case {
        TRunReport report;
        // A quiet update drops a line that would only say that nothing was written or that old
        // pages remain. Pages written, read failures and refusals are told even so.
        bool quiet;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {report([](TRunReport& r) { r.pagesWritten = 1; }), false, 0,
         "murvatek: updated: 1 page written (" + cause + ")\n"},
        {report([](TRunReport& r) { r.pagesWritten = 2, r.picturesWritten = 1; }), false, 0,
         "murvatek: updated: 2 pages and 1 picture written (" + cause + ")\n"},
        {report([](TRunReport& r) { r.picturesWritten = 3; }), false, 0,
         "murvatek: updated: 3 pictures written (" + cause + ")\n"},
        {report([](TRunReport&) {}), false, 0,
         "murvatek: updated: nothing written (" + cause + ")\n"},
        {report([](TRunReport& r) { r.pagesWritten = 1, r.pruned = 2; }), false, 0,
         "murvatek: updated: 1 page written, 2 pages or pictures removed (" + cause + ")\n"},
        {report([](TRunReport& r) { r.stale = 1; }), false, 0,
         "murvatek: updated: nothing written, 1 page or picture of earlier runs left (" +
             cause + ")\n"},
        // What could not be read or written stays in the line, and in the status.
        {report([](TRunReport& r) {
             r.pagesWritten = 1, r.unreadFolders = 1, r.unreadFiles = 2;
             r.failures = {{"/t/a.html", B_IO_ERROR, "x"}};
         }),
         false, 1,
         "murvatek: updated: 1 page written, 1 folder could not be read, 2 files could not be "
         "read, 1 page or picture could not be written (" +
             cause + ")\n"},
        // A look that found nothing to do says nothing; one that found something says it.
        {report([](TRunReport& r) { r.stale = 1; }), true, 0, ""},
        {report([](TRunReport& r) { r.pagesWritten = 1; }), true, 0,
         "murvatek: updated: 1 page written (" + cause + ")\n"},
        {report([](TRunReport& r) { r.unreadFiles = 1; }), true, 1,
         "murvatek: updated: nothing written, 1 file could not be read (" + cause + ")\n"},
        // A refused run: why, and status 1, since the site is no longer current.
        {report([](TRunReport& r) {
             // Quiet does not silence a refusal. It gets the same sentence as in Finish, without
             // "updated:" or the cause, but with status 1 where Finish returns 2.
             r.refusal = TRunRefusal::Target, r.refusedStatus = B_READ_ONLY_DEVICE;
         }),
         true, 1,
         "murvatek: cannot use the target folder '/home/anna/Murv': Read-only file system\n"},
    };
    for (const Case& c : cases) {
        CommandLineSettings settings = Settings();
        Captured out, err;
        CommandLineHost host(settings, out.File(), err.File(), CommandLineHost::Progress::None);
        EXPECT_EQ(host.Updated(c.report, cause, c.quiet), c.status) << c.err;
        EXPECT_EQ(err.Text(), c.err);
        EXPECT_EQ(out.Text(), "");
    }
    // The cause names folders of the tree: they are shown escaped.
    CommandLineSettings settings = Settings();
    Captured out, err;
    CommandLineHost host(settings, out.File(), err.File(), CommandLineHost::Progress::None);
    // The third argument is left out and the line still appears although nothing was written, so
    // an update is not quiet unless asked to be.
    host.Updated(report([](TRunReport&) {}), "1 change in /src/\x1b[2J");
    EXPECT_EQ(err.Text(), "murvatek: updated: nothing written (1 change in /src/\\x1b[2J)\n");
}

// The same three calls run under each kind of progress line: a folder draws the line, a message
// has to take it away first, and the end of the run finds no line left to clear.
TEST(CommandLineHost, TheProgressLineIsDrawnAsTheTerminalCan)
{
    TRunReport soFar;
    soFar.folders = 1, soFar.files = 2;
    const std::string line = "1 folder, 2 files: /src/\\x1b]0;x\\x07";
    // As many blanks as characters drawn, counted after escaping. The line is 36 characters wide;
    // counted from the raw path it would be 30, and the last 6 characters would stay on the
    // screen.
    const std::string blanks(line.size(), ' ');
    struct Case {
        CommandLineHost::Progress progress;
        std::string err;
    };
    const Case cases[] = {
        {CommandLineHost::Progress::None, "murvatek: cannot read /src/a: Permission denied\n"},
        {CommandLineHost::Progress::Erased,
         "\r\033[K" + line + "\r\033[Kmurvatek: cannot read /src/a: Permission denied\n"},
        // No escape sequence at all: blanks take the line away.
        {CommandLineHost::Progress::Padded,
         "\r" + line + "\r" + blanks + "\rmurvatek: cannot read /src/a: Permission denied\n"},
    };
    for (const Case& c : cases) {
        CommandLineSettings settings = Settings();
        Captured out, err;
        CommandLineHost host(settings, out.File(), err.File(), c.progress);
        host.FolderStarted("/src/\x1b]0;x\x07", soFar);
        // The message must not be glued to the progress line, so the line goes first. It is not
        // drawn again afterwards, and RunEnded therefore adds nothing to the expected text.
        host.ReadFailed({"/src/a", B_PERMISSION_DENIED, "", false});
        host.RunEnded(soFar);
        EXPECT_EQ(err.Text(), c.err);
    }
}

TEST(CommandLineHost, OnlyATerminalGetsAProgressLineAndOnlyAKnownOneEscapes)
{
    // A pseudo-terminal gives the test a real terminal wherever it runs, even with its own output
    // in a pipe. O_NOCTTY keeps it from becoming the controlling terminal of the test process.
    int controller = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    // The order is fixed: access is granted and the pair unlocked before the other end can be
    // opened by its name.
    ASSERT_EQ(grantpt(controller), 0);
    ASSERT_EQ(unlockpt(controller), 0);
    int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int pipeEnds[2];
    // The writing end of a pipe stands for output that is redirected. It gets no progress line
    // whatever TERM says, while a terminal gets one even with TERM empty or unset.
    ASSERT_EQ(pipe(pipeEnds), 0);
    using Progress = CommandLineHost::Progress;
    struct Case {
        int descriptor;
        const char* term;
        Progress progress;
    };
    const Case cases[] = {
        {terminal, "xterm-256color", Progress::Erased},
        {terminal, "linux", Progress::Erased},
        {terminal, "dumb", Progress::Padded},
        {terminal, "", Progress::Padded},
        {terminal, nullptr, Progress::Padded},
        {pipeEnds[1], "xterm-256color", Progress::None},
        {pipeEnds[1], "dumb", Progress::None},
    };
    // A null pointer must not be streamed as text, so an unset TERM is spelled out in the failure
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineHost::ProgressFor(c.descriptor, c.term), c.progress)
            << c.descriptor << " " << (c.term ? c.term : "(unset)");
    close(pipeEnds[0]), close(pipeEnds[1]), close(terminal), close(controller);
}

} // namespace
