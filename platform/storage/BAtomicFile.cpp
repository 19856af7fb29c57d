#include "platform/storage/BAtomicFile.h"

#include "platform/storage/AttributeKey.h"
#include "platform/storage/PathText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// A short name of our own, so a destination name near the length limit still fits.
constexpr char kTempPrefix[] = ".murvatek-";
constexpr size_t kTempLetters = 6;
constexpr int kNameTries = 100;

mode_t created_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

struct DescriptorPath {
    explicit DescriptorPath(int fd) { snprintf(text, sizeof(text), "/proc/self/fd/%d", fd); }
    char text[32];
};

// Whether an open file can be named by its descriptor's entry in /proc, which is how an unnamed
// file is linked into place (the kernel's other way wants a privilege). Without /proc, as in
// some confined setups, the temporary files are named. Asked once.
bool descriptors_linkable(int fd)
{
    static std::atomic<int> known{0};
    int answer = known.load(std::memory_order_relaxed);
    if (answer == 0) {
        struct stat opened, st;
        bool same = fstat(fd, &opened) == 0 && stat(DescriptorPath(fd).text, &st) == 0 &&
                    st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
        answer = same ? 1 : -1;
        known.store(answer, std::memory_order_relaxed);
    }
    return answer > 0;
}

// A fresh name beside the destination, in the form mkostemp makes.
std::string temporary_name(const std::string& folder)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{[] {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof(seed), GRND_NONBLOCK) != ssize_t(sizeof(seed)))
            seed = (uint64_t(time(nullptr)) * 1000003u) ^ (uint64_t(getpid()) << 20) ^
                   uint64_t(gettid());
        return seed;
    }()};
    std::string leaf = kTempPrefix;
    uint64_t bits = generator();
    for (size_t i = 0; i < kTempLetters; i++, bits /= sizeof(kLetters) - 1)
        leaf.push_back(kLetters[bits % (sizeof(kLetters) - 1)]);
    return platform::JoinPath(folder, leaf);
}

// rename(2) does nothing and succeeds when both names already are one file, which leaves the
// temporary name behind: it goes here, when it still names the file that was put in place.
void forget_temporary_name(const std::string& name, dev_t device, ino_t inode)
{
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        unlink(name.c_str());
}

} // namespace

bool is_atomic_temporary_name(std::string_view leaf)
{
    constexpr std::string_view prefix(kTempPrefix);
    if (leaf.size() != prefix.size() + kTempLetters || leaf.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : leaf.substr(prefix.size())) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter)
            return false;
    }
    return true;
}

BAtomicFile::BAtomicFile(const char* path, bool unnamed)
{
    if (!path || !*path) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fPath = path;
    std::string_view leaf = platform::LeafOf(fPath);
    if (leaf.empty()) {
        fStatus = B_IS_A_DIRECTORY;
        return;
    }
    if (leaf.size() > NAME_MAX) {
        fStatus = B_NAME_TOO_LONG;
        return;
    }
    fFolder = platform::ParentOf(fPath);
    if (fFolder.empty())
        fFolder.assign(1, '.');
    if (!unnamed || !OpenUnnamed())
        OpenNamed();
}

BAtomicFile::~BAtomicFile()
{
    Discard();
}

bool BAtomicFile::OpenUnnamed()
{
    // False when the file system or kernel has no unnamed files: the caller names one then.
    int fd = open(fFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kernels before unnamed files see a folder opened for writing; some file systems
        // refuse the flag in either of the other ways.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return false;
        fStatus = errno_status();
        return true;
    }
    // The file's stat is taken once it is written (Commit); only the first file asks it here.
    if (!descriptors_linkable(fd)) {
        close(fd);
        return false;
    }
    fFd = fd;
    fStatus = B_OK;
    return true;
}

void BAtomicFile::OpenNamed()
{
    std::string pattern = platform::JoinPath(fFolder, std::string(kTempPrefix) + "XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    fFd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fFd < 0) {
        fStatus = errno_status();
        return;
    }
    fTempPath = buffer.data();
    fStatus = B_OK;
}

void BAtomicFile::Discard()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    if (!fTempPath.empty())
        unlink(fTempPath.c_str());
    fTempPath.clear();
}

status_t BAtomicFile::Write(const void* data, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t done = write(fFd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            fStatus = done < 0 ? errno_status() : B_IO_ERROR;
            Discard();
            return fStatus;
        }
        bytes += done;
        size -= size_t(done);
    }
    return B_OK;
}

status_t BAtomicFile::WriteAttr(const char* name, const void* data, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!name || !*name)
        return B_BAD_VALUE;
    std::string key = platform::AttributeKey(name);
    return fsetxattr(fFd, key.c_str(), data, size, 0) == 0 ? B_OK : platform::AttributeStatus();
}

status_t BAtomicFile::Commit(struct stat* written)
{
    if (fStatus != B_OK)
        return fStatus;
    // The file as written, before it has a name: which file it is, so it is known again under
    // any name, and what the caller may keep of it (a link or a rename changes neither its
    // size nor its times of writing).
    struct stat st;
    status_t status = fstat(fFd, &st) == 0 ? B_OK : errno_status();
    if (status == B_OK) {
        fDevice = st.st_dev;
        fInode = st.st_ino;
        // The umask made the mode, unless the folder's default access list had its say.
        if ((st.st_mode & 07777) != created_file_mode()) {
            if (fchmod(fFd, created_file_mode()) != 0)
                status = errno_status();
            st.st_mode = (st.st_mode & ~mode_t(07777)) | created_file_mode();
        }
    }
    if (status == B_OK)
        status = fTempPath.empty() ? CommitUnnamed() : CommitNamed();
    if (status != B_OK) {
        Discard();
        return fStatus = status;
    }
    if (written)
        *written = st;
    fTempPath.clear();
    fStatus = B_NO_INIT;
    return B_OK;
}

namespace {

// Links `source` under `dest` when that name is free, else under a fresh temporary name in
// `folder`, which is then returned in `linked` for the caller to rename over `dest`.
status_t link_beside(const char* source, int flags, const std::string& folder,
                     const std::string& dest, std::string* linked)
{
    if (linkat(AT_FDCWD, source, AT_FDCWD, dest.c_str(), flags) == 0) {
        *linked = dest;
        return B_OK;
    }
    if (errno != EEXIST)
        return errno_status();
    for (int i = 0; i < kNameTries; i++) {
        std::string name = temporary_name(folder);
        if (linkat(AT_FDCWD, source, AT_FDCWD, name.c_str(), flags) == 0) {
            *linked = std::move(name);
            return B_OK;
        }
        if (errno != EEXIST)
            return errno_status();
    }
    return B_FILE_EXISTS;
}

// Renames a temporary link of the file (`device`, `inode`) over `dest`; removes what was
// linked when anything failed. The temporary name never outlives the call.
status_t finish_link(status_t status, const std::string& linked, const std::string& dest,
                     dev_t device, ino_t inode)
{
    if (status == B_OK && linked != dest) {
        if (rename(linked.c_str(), dest.c_str()) != 0)
            status = errno_status();
        else
            forget_temporary_name(linked, device, inode);
    }
    if (status != B_OK && !linked.empty())
        unlink(linked.c_str());
    return status;
}

} // namespace

status_t link_file_over(const char* source, const char* path)
{
    if (!source || !*source || !path || !*path)
        return B_BAD_VALUE;
    // A free name takes the link at once: one call, and no look at a name that is not
    // there yet (such looks wait for the folder's lock while other names are made in it).
    if (linkat(AT_FDCWD, source, AT_FDCWD, path, 0) == 0)
        return B_OK;
    if (errno != EEXIST)
        return errno_status();
    struct stat from;
    if (lstat(source, &from) != 0)
        return errno_status();
    // Already one file: a rename would do nothing, and nothing needs doing.
    struct stat to;
    if (lstat(path, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return B_OK;
    std::string dest = path;
    std::string folder = platform::ParentOf(dest);
    if (folder.empty())
        folder.assign(1, '.');
    std::string linked;
    return finish_link(link_beside(source, 0, folder, dest, &linked), linked, dest, from.st_dev,
                       from.st_ino);
}

status_t BAtomicFile::CommitUnnamed()
{
    // The file takes the destination's name when that is free. Otherwise it takes a
    // temporary name first and is renamed over the old file: a link cannot replace one.
    DescriptorPath source(fFd);
    std::string linked;
    status_t status = link_beside(source.text, AT_SYMLINK_FOLLOW, fFolder, fPath, &linked);
    // The descriptor names the file until it is linked; only then is it closed.
    int fd = fFd;
    fFd = -1;
    if (close(fd) != 0 && status == B_OK)
        status = errno_status();
    return finish_link(status, linked, fPath, fDevice, fInode);
}

status_t BAtomicFile::CommitNamed()
{
    status_t status = B_OK;
    int fd = fFd;
    fFd = -1;
    if (close(fd) != 0 && status == B_OK)
        status = errno_status();
    if (status == B_OK) {
        if (rename(fTempPath.c_str(), fPath.c_str()) != 0)
            status = errno_status();
        else
            forget_temporary_name(fTempPath, fDevice, fInode);
    }
    return status;
}
