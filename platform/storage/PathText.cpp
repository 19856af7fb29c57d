#include "platform/storage/PathText.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace platform {

std::string NormalizePath(std::string_view path)
{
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

std::string RealPath(const std::string& path)
{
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
