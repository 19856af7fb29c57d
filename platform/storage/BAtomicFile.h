// BAtomicFile: a file written whole or not at all.
//
// The content goes to a temporary file in the destination's folder: an unnamed one where the
// file system allows it, else one with a name of its own. Commit gives it the destination's
// name, so a reader sees the old file or the complete new one, never a part. A file that is not
// committed leaves no trace.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

class BAtomicFile {
public:
    // `unnamed` false keeps to a named temporary file, as on a file system without unnamed ones.
    explicit BAtomicFile(const char* path, bool unnamed = true);
    ~BAtomicFile();

    BAtomicFile(const BAtomicFile&) = delete;
    BAtomicFile& operator=(const BAtomicFile&) = delete;

    status_t InitCheck() const { return fStatus; }
    status_t Write(const void* data, size_t size);
    // An attribute the file has when it appears, named as BNode names them. A file system
    // without attributes answers B_UNSUPPORTED; the file can be committed all the same.
    status_t WriteAttr(const char* name, const void* data, size_t size);
    // Puts the file in place of the destination, or leaves the destination as it was and
    // reports why. The new file gets the usual permissions of a created file (0666 less the
    // umask). `written`, when given, gets the stat of the file put in place.
    status_t Commit(struct stat* written = nullptr);

private:
    bool OpenUnnamed();
    void OpenNamed();
    status_t CommitUnnamed();
    status_t CommitNamed();
    void Discard();

    std::string fPath;
    std::string fFolder;
    // Empty while the temporary file has no name.
    std::string fTempPath;
    // Which file the temporary one is, so it is known again under any name.
    dev_t fDevice = 0;
    ino_t fInode = 0;
    int fFd = -1;
    status_t fStatus = B_NO_INIT;
};

// Gives `path` the file `source` names, as one more name of it (a hard link), replacing
// whatever `path` held whole (a link at `path` is replaced, never followed). B_OK, or why not;
// `path` is then as it was. When `path` already names that very file, nothing is done.
status_t link_file_over(const char* source, const char* path);

// Whether a file name has the form of the temporary names these files take on the way to
// their own (".murvatek-" and six letters or digits): what a killed writer may leave behind.
bool is_atomic_temporary_name(std::string_view leaf);
