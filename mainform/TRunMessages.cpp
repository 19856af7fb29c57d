// What the main window says of a generation run, in its language: why a run wrote nothing,
// what a finished run could not read or write, and the usual reasons in the window's own words
// (others keep the system's text).
#include "mainform/TRunMessages.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The usual reasons a file or folder cannot be used, as the window words them.
struct Reason {
    status_t status;
    const char* hungarian;
    const char* english;
};

constexpr Reason kReasons[] = {
    {B_ENTRY_NOT_FOUND, "nincs ilyen fájl vagy mappa", "no such file or folder"},
    {B_PERMISSION_DENIED, "hozzáférés megtagadva", "permission denied"},
    {B_NOT_A_DIRECTORY, "nem mappa", "not a folder"},
    {B_DEVICE_FULL, "nincs több hely az eszközön", "no space left on the device"},
    {B_READ_ONLY_DEVICE, "csak olvasható fájlrendszer", "read-only file system"},
    {B_NAME_TOO_LONG, "túl hosszú név", "name too long"},
    {B_BUSY, "egy másik futás éppen ebbe a mappába ír", "another run is writing into it"},
};

// The window's own words for a usual reason; null for any other.
const char* usual_reason(status_t status, bool english)
{
    for (const Reason& reason : kReasons) {
        if (reason.status == status)
            return english ? reason.english : reason.hungarian;
    }
    return nullptr;
}

// A failure's reason: the window's own words for a usual one, else the text that came with it.
BString reason_of(status_t status, const BString& given, bool english)
{
    if (const char* usual = usual_reason(status, english))
        return usual;
    return given.IsEmpty() ? BString(strerror_status(status)) : given;
}

} // namespace

const char* murvatek_reason(status_t status, bool english)
{
    const char* usual = usual_reason(status, english);
    return usual ? usual : strerror_status(status);
}

// Whether the source names a folder a run can list, and if not, why.
status_t source_status(const char* path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOTDIR ? B_NOT_A_DIRECTORY : status_t(-errno);
    // Listing needs read, looking at the entries needs search.
    status_t status = faccessat(fd, ".", R_OK | X_OK, AT_EACCESS) == 0 ? B_OK
                                                                         : status_t(-errno);
    close(fd);
    return status;
}

// Why a run wrote nothing, with the folder and the reason on a line of their own.
BString refusal_text(TRunRefusal refusal, const BString& path, status_t status, bool english)
{
    BString text;
    if (refusal == TRunRefusal::Source && path.IsEmpty())
        return english ? "No source folder is given; nothing was written."
                       : "Nincs megadva forrásmappa, semmi sem íródott ki.";
    switch (refusal) {
    case TRunRefusal::Source:
        text = english ? "The source folder cannot be read; nothing was written."
                       : "A forrásmappa nem olvasható, semmi sem íródott ki.";
        break;
    case TRunRefusal::Busy:
        text = english ? "The target folder is in use; nothing was written."
                       : "A célmappa foglalt, semmi sem íródott ki.";
        status = B_BUSY;
        break;
    case TRunRefusal::Target:
    case TRunRefusal::None:
        text = english ? "The target folder cannot be written; nothing was written."
                       : "A célmappába nem lehet írni, semmi sem íródott ki.";
        break;
    }
    text << "\n" << path << ": " << reason_of(status, BString(), english);
    return text;
}

// What a finished run could not do: pages or pictures it could not write, folders and files
// of the tree it could not read, each with the first one named. Empty when all went well.
BString end_of_run_text(const TRunReport& report, bool english)
{
    BString text;
    if (!report.failures.empty()) {
        const TWriteFailure& first = report.failures.front();
        int32 count = int32(report.failures.size());
        if (english)
            text << count
                 << (count == 1 ? " page or picture could not be written.\nThe first: "
                                : " pages or pictures could not be written.\nThe first: ");
        else
            text << count << " oldalt vagy képet nem sikerült kiírni.\nAz első: ";
        text << first.path << ": " << reason_of(first.status, first.reason, english);
    }
    int32 folders = report.unreadFolders, files = report.unreadFiles;
    if (folders == 0 && files == 0)
        return text;
    if (!text.IsEmpty())
        text << "\n";
    if (english) {
        if (folders > 0)
            text << folders << (folders == 1 ? " folder" : " folders");
        if (folders > 0 && files > 0)
            text << " and ";
        if (files > 0)
            text << files << (files == 1 ? " file" : " files");
        text << " could not be read.";
    } else {
        // A number takes the noun in the singular.
        if (folders > 0)
            text << folders << " mappát";
        if (folders > 0 && files > 0)
            text << " és ";
        if (files > 0)
            text << files << " fájlt";
        text << " nem sikerült beolvasni.";
    }
    if (!report.readFailures.empty()) {
        const TReadFailure& first = report.readFailures.front();
        text << (english ? "\nThe first: " : "\nAz első: ") << first.path << ": "
             << reason_of(first.status, first.reason, english);
    }
    return text;
}

