// TExclusions: which entries of the source a run leaves out of the pages, and does not walk.
//
// The patterns are the shell patterns rsync and .gitignore users write: a pattern without a "/"
// (other than a trailing one) is matched against an entry's name at any depth; one with a "/"
// is matched against the entry's whole path below the source (a leading "/" only says so, as
// in .gitignore). "*" and "?" stay within one path step, "**" crosses steps ("a/**/b", "**/x",
// "x/**"), "[abc]" and "[!a-z]" are classes, "\" takes the next byte as it is, and a trailing
// "/" makes a pattern match folders only. Names are bytes: they need not be UTF-8, so the
// matcher is our own and byte-wise rather than fnmatch(3), whose classes follow the locale.
//
// Pure: no file system. The walk asks Excludes() for each entry it reads, before it looks at
// the entry further, and does not go into an excluded folder.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>
#include <string_view>
#include <vector>

class TExclusions {
public:
    // Adds one pattern; an empty one (or a lone "/") excludes nothing and is dropped.
    void Add(std::string_view pattern);
    // Adds one pattern a line, as an --exclude-from file holds them: blank lines and lines
    // starting with "#" are skipped, a CR before the LF is dropped. B_OK, or B_BAD_VALUE when
    // the text holds a NUL byte (a binary file given by mistake); then nothing is added.
    status_t AddFrom(std::string_view fileText);
    // Leaves out every entry whose name starts with ".".
    void SetHideDotfiles(bool hide) { fHideDotfiles = hide; }
    bool HidesDotfiles() const { return fHideDotfiles; }

    // Whether the entry named name, at pathBelowSource ("Rock/Old Songs/a.mp3": no leading
    // "/", name is its last step), is left out. folder: the entry is a folder.
    bool Excludes(std::string_view name, std::string_view pathBelowSource, bool folder) const;
    // Nothing is excluded: the walk may skip asking.
    bool Empty() const { return fRules.empty() && !fHideDotfiles; }

    // Whether text matches the pattern as a whole, "*" and "?" not crossing "/", "**" crossing
    // it. Public for the tests and for anyone matching one pattern.
    static bool Matches(std::string_view pattern, std::string_view text);

private:
    struct Rule {
        std::string pattern;  // without the leading and the trailing "/"
        bool wholePath;       // matched against the path below the source, not the name
        bool foldersOnly;
    };

    std::vector<Rule> fRules;
    bool fHideDotfiles = false;
};
