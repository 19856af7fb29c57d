// A text/uri-list, as file managers send what they drag, turned into the local paths it names.
#include "platform/interface/UriList.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(UriList, FileUrisGiveTheirLocalPaths)
{
    struct Case {
        const char* uri;
        const char* path; // null: names no local file
    };
    // Only an empty host, localhost in any case, or this machine's name counts as local. One
    // trailing slash goes, except where the path is the root itself. An escape that is cut short
    // or not hexadecimal refuses the whole URI, and so does %00, since a NUL would end the path
    // early for C calls.
    const Case cases[] = {
        {"file:///home/u/Music", "/home/u/Music"},
        {"file://localhost/home/u/Music", "/home/u/Music"},
        {"FILE://LocalHost/home/u", "/home/u"},
        {"file:/home/u/Music", "/home/u/Music"},
        {"file:///home/u/My%20Music/", "/home/u/My Music"},
        {"file:///", "/"},
        {"file:///home/u/%C3%A9t%c3%a9", "/home/u/\xc3\xa9t\xc3\xa9"},
        {"file:///a%25b%23c%3Fd", "/a%b#c?d"},
        {"file:///home/u/a.png#fragment", "/home/u/a.png"},
        {"file://elsewhere.example/home/u", nullptr},
        {"file://localhost", nullptr},
        {"file:home/u", nullptr},
        {"file:///a%2", nullptr},
        {"file:///a%zz", nullptr},
        {"file:///a%00b", nullptr},
        {"http://localhost/home/u", nullptr},
        {"/home/u/Music", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string path = "unchanged";
        bool local = platform::local_path_of_uri(c.uri, &path);
        EXPECT_EQ(local, c.path != nullptr) << c.uri;
        // On a refusal only the return value is checked.
        if (c.path) {
            EXPECT_EQ(path, c.path) << c.uri;
        }
    }
}

TEST(UriList, ThisMachinesOwnNameIsLocal)
{
    // gethostname need not end a name it had to cut. The zeroed array and the length one short of
    // its size leave a NUL at the end either way.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    std::string path;
    ASSERT_TRUE(platform::local_path_of_uri(std::string("file://") + host + "/srv", &path));
    EXPECT_EQ(path, "/srv");
}

TEST(UriList, AListKeepsItsOrderAndLeavesOutWhatIsNotLocal)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> paths;
    };
    // The length 12 counts 9 characters of URI, CR, LF and the NUL; without it the string would
    // stop before the NUL under test.
    const Case cases[] = {
        {"lines in CR LF", "file:///a\r\nfile:///b\r\n", {"/a", "/b"}},
        {"a lone LF and no end of line", "file:///a\nfile:///b", {"/a", "/b"}},
        {"comments, blank lines and other schemes",
         "# dragged from a browser\r\n\r\nhttps://example.org/\r\nfile:///c\r\n", {"/c"}},
        {"a NUL at the end", std::string("file:///a\r\n\0", 12), {"/a"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::local_paths_of_uri_list(c.text), c.paths) << c.what;
}

} // namespace
