// Which entries the exclusions leave out: patterns on names and on paths, the "**" forms,
// classes, escapes, folders-only patterns, dotfiles and the pattern files.
#include "mainform/TExclusions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Entry {
    const char* path;  // below the source; the name is its last step
    bool folder;
};

std::string_view name_of(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool excludes(const TExclusions& exclusions, const Entry& entry)
{
    return exclusions.Excludes(name_of(entry.path), entry.path, entry.folder);
}

} // namespace

TEST(TExclusions, PatternsLeaveOutTheEntriesTheyMatch)
{
    struct Case {
        std::string pattern;
        Entry entry;
        bool excluded;
    };
    const Case cases[] = {
        // Without "/" a pattern is matched against the name, at any depth.
        {"*.mp3", {"a.mp3", false}, true},
        {"*.mp3", {"Rock/Old Songs/a.mp3", false}, true},
        {"*.mp3", {"a.mp3.txt", false}, false},
        {"*.mp3", {"a.MP3", false}, false},
        {"Old Songs", {"Rock/Old Songs", true}, true},
        {"Old", {"Rock/Old Songs", true}, false},
        {"Rock", {"Rock/Old Songs/a.mp3", false}, false},  // the walk never gets there
        {"?.txt", {"a.txt", false}, true},
        {"?.txt", {"ab.txt", false}, false},
        {"?.txt", {".txt", false}, false},
        // With a "/" it is matched against the whole path below the source.
        {"Rock/*.mp3", {"Rock/a.mp3", false}, true},
        {"Rock/*.mp3", {"Pop/Rock/a.mp3", false}, false},
        {"Rock/*.mp3", {"Rock/Old/a.mp3", false}, false},  // "*" stays within a step
        {"Rock/?/a", {"Rock/x/a", false}, true},
        {"Rock/?a", {"Rock//a", false}, false},  // "?" is no "/"
        {"/a.mp3", {"a.mp3", false}, true},        // anchored at the source
        {"/a.mp3", {"Rock/a.mp3", false}, false},
        {"/Rock", {"Rock", true}, true},
        // "**" crosses steps.
        {"**/a.mp3", {"a.mp3", false}, true},
        {"**/a.mp3", {"Rock/Old/a.mp3", false}, true},
        {"**/a.mp3", {"Rock/ba.mp3", false}, false},
        {"Rock/**/a.mp3", {"Rock/a.mp3", false}, true},
        {"Rock/**/a.mp3", {"Rock/x/y/z/a.mp3", false}, true},
        {"Rock/**/a.mp3", {"Pop/x/a.mp3", false}, false},
        {"Rock/**", {"Rock/x/y", false}, true},
        {"Rock/**", {"Rock", true}, false},  // its contents, not the folder itself
        {"Rock/**.mp3", {"Rock/x/y.mp3", false}, true},
        {"Rock/*.mp3", {"Rock/x/y.mp3", false}, false},
        // Classes, ranges, negation; "/" is in no class.
        {"[abc].txt", {"b.txt", false}, true},
        {"[abc].txt", {"d.txt", false}, false},
        {"[!a-z].txt", {"Q.txt", false}, true},
        {"[!a-z].txt", {"q.txt", false}, false},
        {"[^0-9]x", {"9x", false}, false},
        {"[]]x", {"]x", false}, true},
        {"[a-]x", {"-x", false}, true},
        {"a[!b]c", {"d/a/c", false}, false},
        {"Rock[!x]a", {"Rock/a", false}, false},
        {"[ab", {"[ab", false}, true},  // a "[" without "]" is a byte
        {"[ab", {"a", false}, false},
        // "\" takes the next byte as it is.
        {"\\*.txt", {"*.txt", false}, true},
        {"\\*.txt", {"a.txt", false}, false},
        {"\\[a].txt", {"[a].txt", false}, true},
        {"[\\]]", {"]", false}, true},
        {"a\\?", {"ab", false}, false},
        // A trailing "/" matches folders only.
        {"build/", {"x/build", true}, true},
        {"build/", {"x/build", false}, false},
        {"Rock/Old/", {"Rock/Old", true}, true},
        {"Rock/Old/", {"Rock/Old", false}, false},
        {"/cache/", {"cache", true}, true},
        {"/cache/", {"a/cache", true}, false},
        // Names are bytes, UTF-8 or not.
        {"\xe9t\xe9*", {"Dir/\xe9t\xe9.txt", false}, true},
        {"?t?.txt", {"\xe9t\xe9.txt", false}, true},
        {"[\x80-\xff]*", {"\xc3\xa9t\xc3\xa9", false}, true},
        {"[\x80-\xff]*", {"ete", false}, false},
        {"\xc3\xa9", {"\xc3\xa9", false}, true},
        {"?", {"\xc3\xa9", false}, false},  // two bytes, not one letter
        // Empty and lone "/" patterns exclude nothing.
        {"", {"a", false}, false},
        {"/", {"a", true}, false},
    };
    for (const Case& c : cases) {
        TExclusions exclusions;
        exclusions.Add(c.pattern);
        EXPECT_EQ(excludes(exclusions, c.entry), c.excluded)
            << "'" << c.pattern << "' on '" << c.entry.path << "'"
            << (c.entry.folder ? " (folder)" : "");
    }
}

TEST(TExclusions, ManyStarsOnALongPath)
{
    // Every star has many places to stop here; the answer must still be the plain one.
    std::string path(400, 'a');
    TExclusions exclusions;
    exclusions.Add("**a**a**a**a**a**a**a**a**a**a**b");
    exclusions.Add("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(exclusions.Excludes(path, path, false));
    EXPECT_TRUE(exclusions.Excludes(path + "b", path + "b", false));
}

TEST(TExclusions, DotfilesAndTheDefault)
{
    const Entry entries[] = {
        {".git", true}, {"a/.hidden", false}, {".", false}, {"a.b", false}, {"x", true},
    };
    TExclusions none;
    EXPECT_TRUE(none.Empty());
    TExclusions dots;
    dots.SetHideDotfiles(true);
    EXPECT_FALSE(dots.Empty());
    const bool hidden[] = {true, true, true, false, false};
    for (size_t i = 0; i < std::size(entries); i++) {
        EXPECT_FALSE(excludes(none, entries[i])) << entries[i].path;
        EXPECT_EQ(excludes(dots, entries[i]), hidden[i]) << entries[i].path;
    }
    TExclusions one;
    one.Add("x");
    EXPECT_FALSE(one.Empty());
}

TEST(TExclusions, PatternFilesSkipCommentsAndBlankLines)
{
    struct Case {
        std::string text;
        status_t status;
        std::vector<Entry> excluded;
        std::vector<Entry> kept;
    };
    const Case cases[] = {
        {"# backups\n*.bak\n\n   \n/tmp/\r\n\r\n*.o\r\n", B_OK,
         {{"a.bak", false}, {"tmp", true}, {"x/y.o", false}},
         {{"# backups", false}, {"tmp", false}, {"a.o\r", false}, {"a/tmp", true}}},
        // The last line needs no newline; "#" only opens a comment at a line's start.
        {"a#b\nlast", B_OK, {{"a#b", false}, {"last", false}}, {{"a", false}}},
        {"\\#x\n", B_OK, {{"#x", false}}, {}},
        {"", B_OK, {}, {{"a", false}}},
        // A binary file given by mistake adds nothing.
        {std::string("*.bak\n\0\n", 8), B_BAD_VALUE, {}, {{"a.bak", false}}},
    };
    for (const Case& c : cases) {
        TExclusions exclusions;
        EXPECT_EQ(exclusions.AddFrom(c.text), c.status) << c.text;
        for (const Entry& entry : c.excluded)
            EXPECT_TRUE(excludes(exclusions, entry)) << c.text << " / " << entry.path;
        for (const Entry& entry : c.kept)
            EXPECT_FALSE(excludes(exclusions, entry)) << c.text << " / " << entry.path;
    }
}
