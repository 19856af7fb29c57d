// The command line's host of a generation run: inputs from the arguments, output on a terminal.
//
// Messages go to stderr, each on a line of its own; the progress line is taken away before each
// one, so a message never starts in the middle of it. Names are printed through terminal_text.
#include "app/CommandLineHost.h"

#include "app/TerminalText.h"

#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Zero takes the plural as well, so a count of 0 reads "0 pages".
const char* plural(long count)
{
    return count == 1 ? "" : "s";
}

// Columns of text that terminal_text made: every character but a UTF-8 continuation byte.
size_t columns_of(const std::string& text)
{
    // A UTF-8 continuation byte has 10 as its top two bits, so masking with 0xC0 leaves 0x80 and
    // it adds nothing. "é" (0xC3 0xA9) therefore counts as one column although it is two bytes
    // long.
    size_t columns = 0;
    for (unsigned char c : text)
        columns += (c & 0xC0) != 0x80;
    return columns;
}

// The end of the text that fits in `columns`, starting on a character.
std::string tail_of(const std::string& text, size_t columns)
{
    // Walks back from the end and counts a column only on reaching a character's first byte, so
    // the cut cannot fall inside a character. For "aéb" and 2 columns it counts "b", passes 0xA9
    // uncounted, counts 0xC3 and stops, giving "éb". A text shorter than `columns` comes back
    // whole.
    size_t start = text.size();
    size_t taken = 0;
    while (start > 0 && taken < columns) {
        start--;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            taken++;
    }
    return text.substr(start);
}

// A null pointer prints as an empty text, so callers can hand over their arguments unchecked.
std::string shown(const char* text)
{
    return terminal_text(text ? text : "");
}

// A reason given in words wins; the status is turned into text only when the reason is empty.
std::string reason_of(const BString& reason, status_t status)
{
    return shown(reason.Length() > 0 ? reason.String() : strerror_status(status));
}

} // namespace

CommandLineHost::Progress CommandLineHost::ProgressFor(int descriptor, const char* term)
{
    if (isatty(descriptor) != 1)
        return Progress::None;
    // The null and empty tests have to come before strcmp, since getenv gives null for an unset
    // TERM.
    if (!term || !*term || std::strcmp(term, "dumb") == 0)
        return Progress::Padded;
    return Progress::Erased;
}

// The settings are kept by reference and not copied, so they must outlive the host. The streams
// are borrowed too: the host writes and flushes them but does not close them.
CommandLineHost::CommandLineHost(const CommandLineSettings& settings, FILE* out, FILE* err,
                                 Progress progress)
    : fSettings(settings), fOut(out), fErr(err), fProgress(progress)
{
}

BString CommandLineHost::RunInput(TRunInput which)
{
    switch (which) {
    case TRunInput::Source:
        return fSettings.source.c_str();
    case TRunInput::Target:
        return fSettings.target.c_str();
    case TRunInput::IndexName:
        return fSettings.index.c_str();
    case TRunInput::Title:
        return fSettings.title.c_str();
    case TRunInput::BackgroundColor:
        return fSettings.color.c_str();
    case TRunInput::BackgroundImage:
        return fSettings.image.c_str();
    }
    return "";
}

void CommandLineHost::FolderStarted(const char* path, const TRunReport& soFar)
{
    // Kept because EntryDone brings no path: its progress line names the folder stored here last.
    // It is stored even when the line is not redrawn, so the next drawing shows the current
    // folder.
    fCurrent = path ? path : "";
    ShowProgress(soFar, true);
}

void CommandLineHost::EntryDone(const TRunReport& soFar)
{
    ShowProgress(soFar, false);
}

void CommandLineHost::WriteFailed(const TWriteFailure& failure)
{
    ClearProgress();
    std::fprintf(fErr, "murvatek: cannot write %s: %s\n", shown(failure.path.String()).c_str(),
                 reason_of(failure.reason, failure.status).c_str());
}

void CommandLineHost::ReadFailed(const TReadFailure& failure)
{
    ClearProgress();
    std::fprintf(fErr, "murvatek: cannot read %s: %s\n", shown(failure.path.String()).c_str(),
                 reason_of(failure.reason, failure.status).c_str());
}

void CommandLineHost::FolderSkipped(const char* path, const char* why)
{
    ClearProgress();
    std::fprintf(fErr, "murvatek: not walked: %s (%s)\n", shown(path).c_str(), shown(why).c_str());
}

void CommandLineHost::FileKept(const char* path, const char* pageName)
{
    ClearProgress();
    // A null or empty page name means the folder gets no page at all; otherwise the message names
    // the page that is written instead.
    if (!pageName || !*pageName)
        std::fprintf(fErr, "murvatek: %s is a file of the tree, not ours: that folder's page is "
                           "not written\n",
                     shown(path).c_str());
    else
        std::fprintf(fErr,
                     "murvatek: %s is a file of the tree, not ours: its page is written as %s\n",
                     shown(path).c_str(), shown(pageName).c_str());
}

bool CommandLineHost::WaitForTarget(const char* target)
{
    // The run may ask again while it waits; once is enough to say why nothing moves.
    if (!fToldWaiting) {
        ClearProgress();
        std::fprintf(fErr, "murvatek: another run is writing into %s; waiting for it to end\n",
                     shown(target).c_str());
        // The wait may be long, so the message is pushed out now in case the stream is buffered.
        std::fflush(fErr);
        // Nothing sets this back, so the message appears once in the host's life, not once for
        // each run.
        fToldWaiting = true;
    }
    return true;
}

void CommandLineHost::RunEnded(const TRunReport&)
{
    // Takes the progress line off the screen, so that what is printed next starts on a clean line.
    ClearProgress();
}

void CommandLineHost::PageWritten(const char* path)
{
    // Calling an empty std::function throws, and a run without an observer is normal.
    if (fPageObserver)
        fPageObserver(path);
}

bool CommandLineHost::TellRefusal(const TRunReport& report)
{
    // The path the report gives wins over the one in the settings, which stands in when the report
    // names none.
    auto named = [&](const std::string& given) {
        return shown(report.refusedPath.Length() > 0 ? report.refusedPath.String()
                                                     : given.c_str());
    };
    std::string reason = shown(report.refusedReason.Length() > 0
                                   ? report.refusedReason.String()
                                   : strerror_status(report.refusedStatus));
    switch (report.refusal) {
    case TRunRefusal::None:
        // Prints nothing here, and the false result tells Finish and Updated to go on with their
        // own report.
        return false;
    case TRunRefusal::Source:
        std::fprintf(fErr, "murvatek: cannot read the source folder '%s': %s\n",
                     named(fSettings.source).c_str(), reason.c_str());
        break;
    case TRunRefusal::Target:
        std::fprintf(fErr, "murvatek: cannot use the target folder '%s': %s\n",
                     named(fSettings.target).c_str(), reason.c_str());
        break;
    case TRunRefusal::Busy:
        std::fprintf(fErr, "murvatek: another run is writing into the target folder '%s'\n",
                     named(fSettings.target).c_str());
        break;
    }
    return true;
}

int CommandLineHost::Finish(const TRunReport& report, double seconds)
{
    // A refused run gets no summary: stdout stays empty and the status is 2, while failures in a
    // run that did start give 1.
    if (TellRefusal(report))
        return 2;

    // A run that found files in place says how many it wrote of each.
    if (report.pagesWritten == report.pages && report.picturesWritten == report.pictures) {
        std::fprintf(fOut, "Wrote %d page%s, %d picture%s and %d file row%s in %.2f s into %s\n",
                     report.pages, plural(report.pages), report.pictures, plural(report.pictures),
                     report.files, plural(report.files), seconds,
                     shown(fSettings.target.c_str()).c_str());
    } else {
        // At least one page or picture was not written anew, so both totals carry their written
        // count, as in "5 pages (2 written), 3 pictures (3 written)".
        std::fprintf(fOut,
                     "%d page%s (%d written), %d picture%s (%d written) and %d file row%s in "
                     "%.2f s into %s\n",
                     report.pages, plural(report.pages), report.pagesWritten, report.pictures,
                     plural(report.pictures), report.picturesWritten, report.files,
                     plural(report.files), seconds, shown(fSettings.target.c_str()).c_str());
    }
    if (report.pruned > 0)
        std::fprintf(fOut, "Removed %d page%s or picture%s earlier runs left\n", report.pruned,
                     plural(report.pruned), plural(report.pruned));
    // Flushed before the stderr messages below, so that the summary comes first when both streams
    // end in the same place and stdout is buffered.
    std::fflush(fOut);
    // Leftover pages are only mentioned; they do not change the exit status.
    if (report.stale > 0)
        std::fprintf(fErr,
                     "murvatek: %d page%s or picture%s of earlier runs remain in the target "
                     "(--prune removes them)\n",
                     report.stale, plural(report.stale), plural(report.stale));
    int status = 0;
    if (report.unreadFolders > 0) {
        std::fprintf(fErr, "murvatek: %d folder%s could not be read\n", report.unreadFolders,
                     plural(report.unreadFolders));
        status = 1;
    }
    if (report.unreadFiles > 0) {
        std::fprintf(fErr, "murvatek: %d file%s could not be read\n", report.unreadFiles,
                     plural(report.unreadFiles));
        status = 1;
    }
    if (!report.failures.empty()) {
        // The cast makes the size_t match both %ld and the parameter of plural.
        long count = long(report.failures.size());
        std::fprintf(fErr, "murvatek: %ld page%s or picture%s could not be written\n", count,
                     plural(count), plural(count));
        status = 1;
    }
    return status;
}

void CommandLineHost::ShowProgress(const TRunReport& soFar, bool folderChanged)
{
    if (fProgress == Progress::None)
        return;
    auto now = std::chrono::steady_clock::now();
    // Limits redrawing to one in 100 ms for a new folder and one in 250 ms for an entry. A skipped
    // call loses nothing, since the next one that draws brings the newest counts and folder.
    if (now - fLastShown < std::chrono::milliseconds(folderChanged ? 100 : 250))
        return;
    fLastShown = now;
    char counts[96];
    std::snprintf(counts, sizeof(counts), "%d folder%s, %d file%s: ", soFar.folders,
                  plural(soFar.folders), soFar.files, plural(soFar.files));
    std::string line = counts;
    size_t width = TerminalWidth();
    // Converted before it is measured, because the width that matters is that of the text really
    // printed.
    std::string folder = terminal_text(fCurrent);
    // The counts are plain ASCII, so their bytes are their columns; a folder name may hold longer
    // characters and needs columns_of.
    size_t columns = line.size() + columns_of(folder);
    // A line wider than the terminal would wrap, and "\r" would only go back to its last row.
    if (columns >= width && width > line.size() + 4) {
        // Three of the 4 columns go to the dots and one stays free. With width 79 and "12 folders,
        // 340 files: " (23 columns), the name keeps its last 52 columns and the line takes 23 + 3
        // + 52 = 78. The test for width above size + 4 also keeps this unsigned subtraction from
        // going below zero.
        folder = "..." + tail_of(folder, width - line.size() - 4);
        columns = line.size() + columns_of(folder);
    }
    line += folder;
    if (fProgress == Progress::Erased) {
        std::fprintf(fErr, "\r\033[K%s", line.c_str());
    } else {
        // Blanks cover what a longer earlier line would leave behind: after 60 columns, a line of
        // 52 gets 8 blanks. The comparison also guards the unsigned subtraction.
        std::string cover(fShown && fShownColumns > columns ? fShownColumns - columns : 0, ' ');
        std::fprintf(fErr, "\r%s%s", line.c_str(), cover.c_str());
    }
    // The line ends without a newline, so a buffered stream would hold it back.
    std::fflush(fErr);
    fShown = true;
    fShownColumns = columns;
}

void CommandLineHost::ClearProgress()
{
    // With Progress::None fShown never becomes true, so no "\r" or escape sequence gets into
    // redirected output.
    if (!fShown)
        return;
    if (fProgress == Progress::Erased)
        std::fprintf(fErr, "\r\033[K");
    else
        std::fprintf(fErr, "\r%s\r", std::string(fShownColumns, ' ').c_str());
    // Resetting the state makes a second call do nothing and lets the next padded line start
    // without blanks.
    fShown = false;
    fShownColumns = 0;
}

size_t CommandLineHost::TerminalWidth() const
{
    struct winsize ws;
    // Leaves the last column free, so 80 columns give 79. When the size cannot be had, or is 20
    // columns or fewer, the fallback is 79.
    if (ioctl(fileno(fErr), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20)
        return ws.ws_col - 1;
    return 79;
}

int CommandLineHost::Updated(const TRunReport& report, const std::string& cause, bool quiet)
{
    ClearProgress();
    // Unlike Finish, a refusal here gives 1, not 2, and it is printed even when `quiet` is set.
    if (TellRefusal(report)) {
        std::fflush(fErr);
        return 1;
    }
    bool failed = report.unreadFolders > 0 || report.unreadFiles > 0 || !report.failures.empty();
    // Leftover pages alone do not break the silence: `stale` is not among the conditions.
    if (quiet && !failed && report.pagesWritten == 0 && report.picturesWritten == 0 &&
        report.pruned == 0)
        return 0;
    std::string line;
    // Appends one part to the line, with a comma before it unless it is the first; a count of zero
    // adds nothing.
    auto add = [&](long count, const char* one, const char* many, const char* what) {
        if (count <= 0)
            return;
        char text[160];
        std::snprintf(text, sizeof(text), "%s%ld %s %s", line.empty() ? "" : ", ", count,
                      count == 1 ? one : many, what);
        line += text;
    };
    // When both kinds were written they share one verb, "3 pages and 1 picture written"; with only
    // one kind, the other adds nothing and the line is "3 pages written".
    if (report.pagesWritten > 0 && report.picturesWritten > 0) {
        char text[120];
        std::snprintf(text, sizeof(text), "%d page%s and %d picture%s written",
                      report.pagesWritten, plural(report.pagesWritten), report.picturesWritten,
                      plural(report.picturesWritten));
        line = text;
    } else {
        add(report.pagesWritten, "page", "pages", "written");
        add(report.picturesWritten, "picture", "pictures", "written");
    }
    // Filled in before the remaining parts are added, so a run that only removed reads "nothing
    // written, 2 pages or pictures removed".
    if (line.empty())
        line = "nothing written";
    add(report.pruned, "page or picture", "pages or pictures", "removed");
    add(report.stale, "page or picture", "pages or pictures", "of earlier runs left");
    add(report.unreadFolders, "folder", "folders", "could not be read");
    add(report.unreadFiles, "file", "files", "could not be read");
    add(long(report.failures.size()), "page or picture", "pages or pictures",
        "could not be written");
    std::fprintf(fErr, "murvatek: updated: %s (%s)\n", line.c_str(), terminal_text(cause).c_str());
    std::fflush(fErr);
    return failed ? 1 : 0;
}
