#include "platform/storage/PathText.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Absolute, no empty or "." part, no trailing "/": what the walk hands around all the time.
bool is_normal(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    for (size_t i = 0; i + 1 < path.size(); i++) {
        if (path[i] != '/')
            continue;
        char next = path[i + 1];
        if (next == '/')
            return false;
        if (next == '.' && (i + 2 == path.size() || path[i + 2] == '/'))
            return false;
    }
    return true;
}

} // namespace

std::string NormalizePath(std::string_view path)
{
    if (is_normal(path))
        return std::string(path);
    std::string out;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)))
            out = cwd;
    }
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            i++;
        size_t end = path.find('/', i);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(i, end - i);
        i = end;
        if (part.empty() || part == ".")
            continue;
        out += '/';
        out += part;
    }
    if (out.empty())
        out.assign(1, '/');
    return out;
}

std::string PathOfDescriptor(int fd)
{
    char link[32];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink(link, buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/')
        return {};
    std::string result(buffer, size_t(length));
    // A path that was removed meanwhile is marked; callers then take the slow way.
    constexpr std::string_view kDeleted = " (deleted)";
    if (result.size() >= kDeleted.size() &&
        result.compare(result.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        return {};
    return result;
}

std::string RealPath(const std::string& path)
{
    // The kernel knows the canonical path of what a descriptor refers to: three calls,
    // however deep the path, where realpath() looks at every component in turn.
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string known = PathOfDescriptor(fd);
    close(fd);
    if (!known.empty())
        return known;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    free(real);
    return result;
}

std::string ResolveDotDot(const std::string& normalized)
{
    if (normalized.find("/..") == std::string::npos)
        return normalized;
    // Resolve the folder part through the file system, keep the leaf as it is.
    std::string parent = ParentOf(normalized);
    std::string leaf(LeafOf(normalized));
    if (leaf == "..") {
        std::string real = RealPath(normalized);
        return real.empty() ? normalized : real;
    }
    std::string real = RealPath(parent);
    return real.empty() ? normalized : JoinPath(real, leaf);
}

std::string_view LeafOf(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ParentOf(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/")
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

} // namespace platform
