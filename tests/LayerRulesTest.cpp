// The layers' include rules: dependencies point down only, so a lower folder names no header
// of a higher one, and the program reaches the display back ends only through the interface
// kit. Read from the sources themselves, so a forbidden include cannot come back unnoticed.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every `#include "..."` of the sources under `folder` that names a header under one of
// `forbidden`, as "path:line: header", the path relative to `root`.
std::vector<std::string> forbidden_includes(const std::string& root, const std::string& folder,
                                            const std::vector<std::string>& forbidden)
{
    namespace fs = std::filesystem;
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root + "/" + folder)) {
        std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); number++) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            for (const std::string& prefix : forbidden) {
                if (match[1].str().rfind(prefix, 0) == 0)
                    found.push_back(fs::relative(entry.path(), root).string() + ":" +
                                    std::to_string(number) + ": " + match[1].str());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(LayerRules, AForbiddenIncludeIsFoundWhereverItStands)
{
    TestTree tree;
    tree.File("low/a.cpp", "#include \"low/own.h\"\n#include <high/system.h>\n");
    tree.File("low/deep/b.h", "// #include \"high/x.h\" in a comment\n"
                              "  #  include \"high/kit/c.h\"\n");
    tree.File("low/notes.txt", "#include \"high/d.h\"\n");
    EXPECT_EQ(forbidden_includes(tree.Root(), "low", {"high/"}),
              (std::vector<std::string>{"low/deep/b.h:2: high/kit/c.h"}));
}

TEST(LayerRules, NoFolderIncludesAHeaderAboveIt)
{
    struct Rule {
        const char* folder;
        std::vector<std::string> forbidden;
    };
    const Rule rules[] = {
        // Nothing in our layer of the kits knows about the program.
        {"platform", {"app/", "mainform/", "form/", "progress/"}},
        {"platform/support",
         {"platform/app/", "platform/interface/", "platform/storage/", "platform/translation/",
          "platform/tracker/"}},
        // Storage lies below the kits that know bitmaps, windows and icon themes.
        {"platform/storage", {"platform/interface/", "platform/tracker/"}},
        // The program reaches the display back ends only through the interface kit.
        {"app", {"platform/interface/headless/", "platform/interface/x11/"}},
    };
    for (const Rule& rule : rules)
        EXPECT_EQ(forbidden_includes(MURVATEK_SOURCE_DIR, rule.folder, rule.forbidden),
                  std::vector<std::string>{})
            << rule.folder;
}
