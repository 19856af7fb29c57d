#include "platform/interface/UriList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <unistd.h>

namespace platform {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                   == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether a URI's host part names this machine. File managers write an empty host, some
// "localhost", and a few the machine's own name.
bool local_host(const std::string& host)
{
    if (host.empty() || same_ignoring_case(host, "localhost"))
        return true;
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof(name) - 1) == 0 && same_ignoring_case(host, name);
}

} // namespace

bool local_path_of_uri(const std::string& uri, std::string* path)
{
    const std::string scheme = "file:";
    if (uri.size() < scheme.size() || !same_ignoring_case(uri.substr(0, scheme.size()), scheme))
        return false;
    std::string rest = uri.substr(scheme.size());
    // A query or a fragment is no part of the file's name; a '?' or '#' in a name is escaped.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos || !local_host(rest.substr(2, slash - 2)))
            return false;
        rest = rest.substr(slash);
    }
    // "file:/path", the short form, is an absolute path as well.
    if (rest.empty() || rest[0] != '/')
        return false;
    std::string decoded;
    decoded.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        int high = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
        int low = i + 2 < rest.size() ? hex_value(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        decoded += char(high * 16 + low);
        i += 2;
    }
    // A folder's URI may end in '/'; its path does not.
    while (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    *path = decoded;
    return true;
}

std::vector<std::string> local_paths_of_uri_list(const std::string& text)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Some senders end the list with a NUL.
        while (!line.empty() && line.back() == '\0')
            line.pop_back();
        std::string path;
        if (line.empty() || line[0] == '#' || !local_path_of_uri(line, &path))
            continue;
        paths.push_back(path);
    }
    return paths;
}

} // namespace platform
