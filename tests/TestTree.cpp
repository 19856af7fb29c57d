/*
 * Builds a temporary folder tree on disk, reads it back and runs child processes for tests. Paths
 * are formed under the root that the constructor made, missing parent folders are created before a
 * file or link goes in, and the destructor walks the tree to remove it. The two run functions
 * share one order: flush, fork, close the parent's write ends, read the output to its end, and
 * only then wait for the child and turn its wait status into a number.
 */
#include "tests/TestTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Creates each leading part in turn: "/tmp/a/b" tries "/tmp", "/tmp/a" and, once find gives npos,
// the whole path. Searching from the third character on keeps the leading slash from yielding an
// empty part. A part that already exists is passed over.
void make_folders(const std::string& path)
{
    for (size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make " + part + ": " + std::strerror(errno));
    }
}

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    // Folders the tests made unreadable must be opened again before they can be emptied.
    chmod(path, 0777);
    // A failed remove returns nonzero, which ends the nftw walk and leaves the rest of the tree.
    return remove(path);
}

std::string parent_of(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

std::string read_all(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t n;
    // An interrupted read is tried again; end of file or another error ends the loop with what has
    // arrived so far.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.append(buffer, size_t(n));
    }
    return out;
}

} // namespace

TestTree::TestTree()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/murvatek-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy with its own terminating NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot make a temporary folder");
    fRoot = buffer.data();
    // Open to everybody, so a test that drops root's rights can still work inside.
    chmod(fRoot.c_str(), 0777);
}

TestTree::~TestTree()
{
    // Restore rights first: the walk below must be able to enter every folder.
    nftw(fRoot.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
        chmod(p, 0777);
        return 0;
    }, 16, FTW_PHYS);
    // FTW_DEPTH hands over a folder after its contents, because remove takes only empty folders.
    // FTW_PHYS reports a link itself instead of walking into its target.
    nftw(fRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TestTree::Path(const std::string& relative) const
{
    return relative.empty() ? fRoot : fRoot + "/" + relative;
}

std::string TestTree::Folder(const std::string& relative) const
{
    std::string path = Path(relative);
    make_folders(path);
    // The umask cuts the mode given to mkdir, so the last folder gets its full rights here;
    // parents made on the way keep the reduced mode.
    chmod(path.c_str(), 0777);
    return path;
}

std::string TestTree::File(const std::string& relative, const std::string& content) const
{
    std::string path = Path(relative);
    make_folders(parent_of(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing before the check lets a failure to flush the last buffered bytes count as well.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    chmod(path.c_str(), 0666);
    return path;
}

std::string TestTree::Link(const std::string& relative, const std::string& target) const
{
    std::string path = Path(relative);
    make_folders(parent_of(path));
    // The target is stored as given, so it may be relative or name nothing; a path that is already
    // taken throws.
    if (symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot link " + path);
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link exists too.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (DIR* dir = opendir(path.c_str())) {
        while (struct dirent* d = readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.emplace_back(d->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string RunUnprivileged(const std::function<int()>& work, int* status)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    // Output still buffered here would be copied into the child and written a second time.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            uid_t uid = nobody ? nobody->pw_uid : 65534;
            gid_t gid = nobody ? nobody->pw_gid : 65534;
            // The groups must go first: after setuid the process no longer has the right to change
            // them. A failed step ends the child with 99 before any work runs.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(99);
        }
        int code = work();
        fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the test process,
        // hence the explicit flush before it.
        _exit(code);
    }
    // While the parent held a write end, read_all would never see the end of the output.
    close(pipeFds[1]);
    std::string out = read_all(pipeFds[0]);
    close(pipeFds[0]);
    // A normal exit yields its own code, a signal 128 plus its number: SIGKILL, 9, gives 137.
    int raw = 0;
    waitpid(child, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return out;
}

std::string RunProgram(const std::vector<std::string>& argv, int* status, std::string* errors,
                       const std::vector<std::string>& env)
{
    int outFds[2], errFds[2];
    if (pipe(outFds) != 0 || pipe(errFds) != 0)
        throw std::runtime_error("pipe");
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(outFds[1], STDOUT_FILENO);
        dup2(errFds[1], STDERR_FILENO);
        close(outFds[0]), close(outFds[1]), close(errFds[0]), close(errFds[1]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        // putenv keeps the pointer, not a copy; the strings last until exec. A PATH set here also
        // steers the search of execvp.
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(outFds[1]);
    close(errFds[1]);
    // Both at once, so neither pipe can fill up and stall the child.
    std::string out, err;
    pollfd fds[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(p.fd, buffer, sizeof(buffer));
            if (n > 0) {
                (p.fd == outFds[0] ? out : err).append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(p.fd);
                // poll skips negative descriptors, so the other pipe can be read on alone until
                // both have ended.
                p.fd = -1;
                open--;
            }
        }
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (errors)
        *errors = err;
    return out;
}
