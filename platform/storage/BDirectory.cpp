#include "platform/storage/BDirectory.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/PathText.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// Follows a link that names a sibling, the most common kind: its target lies in the same
// canonical folder, so once the target is known to be no link itself, the folder and the
// target's name are its canonical path. Two calls, where opening the link and asking the
// kernel for the path of what it opened takes three. False for any other link.
bool resolve_sibling_link(const std::string& folder, const std::string& link, std::string* real,
                          mode_t* kind)
{
    char target[PATH_MAX + 1];
    ssize_t length = readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0)
        return false;
    std::string_view name(target, size_t(length));
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        return false;
    std::string candidate = platform::JoinPath(folder, name);
    struct stat st;
    if (lstat(candidate.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    *real = std::move(candidate);
    *kind = st.st_mode & S_IFMT;
    return true;
}

} // namespace

BDirectory::BDirectory(const char* path)
{
    SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry)
{
    SetTo(entry);
}

status_t BDirectory::SetTo(const char* path)
{
    BEntry entry(path);
    return SetTo(&entry);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    Unset();
    BPath path;
    if (!entry || entry->GetPath(&path) != B_OK)
        return fStatus = B_BAD_VALUE;
    fPath = path.Path();
    // O_DIRECTORY refuses anything but a folder itself (ENOTDIR).
    int fd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fStatus = errno_status();
    // Children are named below the folder's canonical path, so an entry's path never holds
    // a link; a folder reached through a link lists what the link leads to. The open folder
    // tells its own path, which spares a walk over every component.
    fRealPath = entry->fCanonical ? fPath : platform::PathOfDescriptor(fd);
    if (fRealPath.empty())
        fRealPath = platform::RealPath(fPath);
    if (fRealPath.empty()) {
        status_t status = errno_status();
        close(fd);
        return fStatus = status;
    }
    // Read with getdents64 itself: opendir and fdopendir each look at the folder again first.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        ssize_t length = getdents64(fd, buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            auto* d = reinterpret_cast<struct dirent64*>(buffer + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            fItems.push_back(Item{name, d->d_type});
        }
    }
    close(fd);
    std::sort(fItems.begin(), fItems.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    return fStatus = B_OK;
}

void BDirectory::Unset()
{
    BNode::Unset();
    fRealPath.clear();
    fItems.clear();
    fNext = 0;
}

status_t BDirectory::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    return stat(fRealPath.c_str(), st) == 0 ? B_OK : errno_status();
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
    if (!path || !entry)
        return B_BAD_VALUE;
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        if (fStatus != B_OK)
            return fStatus;
        full = platform::JoinPath(fRealPath, full);
    }
    // A trailing "/" asks for a folder: the lookup resolves it as the system does.
    bool wantsFolder = full.size() > 1 && full.back() == '/';
    struct stat st;
    int result = (traverse || wantsFolder) ? stat(full.c_str(), &st) : lstat(full.c_str(), &st);
    if (result != 0) {
        entry->Unset();
        return errno_status();
    }
    // The folder's canonical path is left to whoever opens it (BDirectory::SetTo).
    return entry->SetTo(full.c_str(), traverse);
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (fStatus != B_OK)
        return fStatus;
    entry->SetResolved(fRealPath, true, S_IFDIR);
    return B_OK;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (!entry)
        return B_BAD_VALUE;
    if (fStatus != B_OK || fNext >= fItems.size()) {
        entry->Unset();
        return fStatus != B_OK ? fStatus : B_ENTRY_NOT_FOUND;
    }
    const Item& item = fItems[fNext++];
    std::string path = platform::JoinPath(fRealPath, item.name);
    if (item.type == DT_LNK || item.type == DT_UNKNOWN) {
        std::string real;
        mode_t kind = 0;
        if (traverse && item.type == DT_LNK && resolve_sibling_link(fRealPath, path, &real, &kind)) {
            entry->SetResolved(std::move(real), true, kind);
            return B_OK;
        }
        if (traverse)
            real = platform::RealPath(path);
        bool resolved = !real.empty();
        entry->SetResolved(resolved ? std::move(real) : std::move(path), resolved);
        return B_OK;
    }
    entry->SetResolved(std::move(path), true, DTTOIF(item.type));
    return B_OK;
}

status_t BDirectory::Rewind()
{
    if (fStatus != B_OK)
        return fStatus;
    fNext = 0;
    return B_OK;
}

int32 BDirectory::CountEntries() const
{
    return fStatus == B_OK ? int32(fItems.size()) : 0;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
    if (!path || !*path)
        return B_BAD_VALUE;
    std::string full = path;
    if (full[0] != '/') {
        if (fStatus != B_OK)
            return fStatus;
        full = platform::JoinPath(fRealPath, full);
    }
    if (mkdir(full.c_str(), 0777) != 0)
        return errno_status();
    if (dir)
        return dir->SetTo(full.c_str());
    return B_OK;
}
