// The floor the benchmark measures a run against: the least a program can do that publishes a
// tree the way Murvatek does. One thread walks the tree depth first by descriptor (openat,
// getdents64, one fstatat per entry), writes one small page per folder into the target and
// links one picture name per entry into the target's pic folder, all to one picture written
// once. Nothing is sorted, escaped, probed or remembered; a run of Murvatek costs what it does
// beyond this.
//
//     murvatek_floor_walker SOURCE TARGET
//     murvatek_floor_walker --call-cost
//
// TARGET is made (it must not hold an earlier run's pictures); the count of entries walked is
// printed at the end. --call-cost prints what one system call that does nothing costs on this
// machine, in microseconds (the median of a few batches): a run makes several a file, the
// walker two, so where entering the kernel is dear the run's CPU beside the walker's is too.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct Walker {
    int target = -1;
    int pictures = -1;
    unsigned long folders = 0;
    unsigned long entries = 0;
    std::string page;

    void Walk(int fd)
    {
        unsigned long folder = folders++;
        page.assign("<html><body><table>\n");
        std::vector<std::string> below;
        alignas(struct dirent64) char buffer[32768];
        for (;;) {
            ssize_t length = getdents64(fd, buffer, sizeof(buffer));
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                auto* d = reinterpret_cast<struct dirent64*>(buffer + at);
                at += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                struct stat st;
                if (fstatat(fd, name, &st, 0) != 0)
                    continue;
                entries++;
                char picture[32];
                std::snprintf(picture, sizeof(picture), "%lu.jpg", entries);
                linkat(pictures, "0.jpg", pictures, picture, 0);
                page += "<tr><td>";
                page += name;
                page += "</td><td>" + std::to_string(st.st_size) + "</td></tr>\n";
                if (S_ISDIR(st.st_mode))
                    below.emplace_back(name);
            }
        }
        page += "</table></body></html>\n";
        char pageName[32];
        std::snprintf(pageName, sizeof(pageName), "%lu.html", folder);
        int out = openat(target, pageName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            if (write(out, page.data(), page.size()) < 0)
                std::perror(pageName);
            close(out);
        }
        for (const std::string& name : below) {
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            Walk(sub);
            close(sub);
        }
    }
};

double call_cost()
{
    constexpr int kBatches = 7;
    constexpr int kCalls = 200000;
    std::vector<double> each;
    for (int batch = 0; batch < kBatches; batch++) {
        auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; i++)
            syscall(SYS_getppid);
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - began;
        each.push_back(took.count() / kCalls);
    }
    std::nth_element(each.begin(), each.begin() + kBatches / 2, each.end());
    return each[kBatches / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--call-cost") == 0) {
        std::printf("%.3f\n", call_cost());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET | --call-cost\n", argv[0]);
        return 2;
    }
    Walker walker;
    mkdir(argv[2], 0755);
    walker.target = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (walker.target < 0 || (mkdirat(walker.target, "pic", 0755) != 0 && errno != EEXIST)) {
        std::perror(argv[2]);
        return 1;
    }
    walker.pictures = openat(walker.target, "pic", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int seed = openat(walker.pictures, "0.jpg", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (walker.pictures < 0 || seed < 0) {
        std::perror(argv[2]);
        return 1;
    }
    static const char kPicture[] = "\xff\xd8\xff\xd9";
    if (write(seed, kPicture, sizeof(kPicture) - 1) < 0)
        std::perror("0.jpg");
    close(seed);
    int source = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0) {
        std::perror(argv[1]);
        return 1;
    }
    walker.Walk(source);
    close(source);
    std::printf("%lu folders, %lu entries\n", walker.folders, walker.entries);
    return 0;
}
