// The layers' include rules: dependencies point down only, so a lower folder names no header
// of a higher one, and the program reaches the display back ends only through the interface
// kit. Cairo stays inside the style painter, the views' own drawing primitives, the back
// buffer, text layout, the back ends and the icons' picture decoding: the widgets draw only
// through the painter. Read from the sources themselves, so a forbidden include or call
// cannot come back unnoticed.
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

// Every line of the sources under `folders` that includes a cairo header or names a cairo
// function or type (outside a line comment), as "path:line", for files whose path (relative to
// `root`) begins with none of `allowed`.
std::vector<std::string> cairo_uses(const std::string& root,
                                    const std::vector<std::string>& folders,
                                    const std::vector<std::string>& allowed)
{
    namespace fs = std::filesystem;
    static const std::regex include(R"(^\s*#\s*include\s*<(cairo|pango/pangocairo))");
    static const std::regex name(R"(\bcairo_\w)");
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(root + "/" + folder)) {
            std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            std::string path = fs::relative(entry.path(), root).string();
            if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& prefix) {
                    return path.rfind(prefix, 0) == 0;
                }))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); number++) {
                std::string code = line.substr(0, line.find("//"));
                if (std::regex_search(line, include) || std::regex_search(code, name))
                    found.push_back(path + ":" + std::to_string(number));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(LayerRules, ACairoUseIsFoundOutsideTheFilesAllowedIt)
{
    TestTree tree;
    tree.File("kit/Painter.cpp", "#include <cairo.h>\nvoid f(cairo_t* cr) { cairo_fill(cr); }\n");
    tree.File("kit/Widget.cpp", "#include \"kit/Painter.h\"\n"
                                "// cairo_fill is the painter's, not ours\n"
                                "  # include <cairo/cairo-xlib.h>\n"
                                "void g() { paint(canvas); } // no cairo_t here\n");
    tree.File("kit/deep/List.h", "typedef struct _cairo cairo_t;\n");
    tree.File("kit/Text.cpp", "#include <pango/pangocairo.h>\n");
    tree.File("kit/Field.cpp", "void h(void* cr) { cairo_restore((cairo_t*)cr); }\n");
    tree.File("other/Look.cpp", "#include <cairo.h>\n");
    tree.File("kit/notes.txt", "cairo_fill\n");
    EXPECT_EQ(cairo_uses(tree.Root(), {"kit"}, {"kit/Painter."}),
              (std::vector<std::string>{"kit/Field.cpp:1", "kit/Text.cpp:1", "kit/Widget.cpp:3",
                                        "kit/deep/List.h:1"}));
}

TEST(LayerRules, OnlyThePainterTheViewsPrimitivesAndTheBackEndsUseCairo)
{
    const std::vector<std::string> allowed = {
        // The style painter and the views' canvas for it.
        "platform/interface/StylePainter.",
        "platform/interface/ViewPainter.",
        // The views' own drawing primitives, the back buffer, offscreen bitmaps, text.
        "platform/interface/BView.",
        "platform/interface/BViewDrawing.cpp",
        "platform/interface/BWindow.",
        "platform/interface/BWindowImpl.h",
        "platform/interface/BBitmap.",
        "platform/interface/TextLayout.",
        // The seam to the back ends, and the back ends.
        "platform/interface/ViewHost.h",
        "platform/interface/DisplayPort.",
        "platform/interface/x11/",
        "platform/interface/headless/",
        // Decoding the desktop's icon pictures.
        "platform/tracker/DesktopIcons.",
    };
    EXPECT_EQ(cairo_uses(MURVATEK_SOURCE_DIR, {"platform", "form", "progress", "mainform", "app"},
                         allowed),
              std::vector<std::string>{});
}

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
