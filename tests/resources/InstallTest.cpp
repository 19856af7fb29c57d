// Installing: `make install` of the tests' own build puts the stripped program, its desktop
// entry, its icons, its manual page and its bash and zsh completions where a freedesktop
// desktop and the shells look for them, and the installed program carries its resources inside
// it. The manual page and both completions name every option the usage names.
#include "app/CommandLine.h"
#include "platform/interface/BBitmap.h"
#include "platform/translation/BTranslationUtils.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

TEST(Install, PutsTheDesktopFilesInPlace)
{
    TestTree tree;
    std::string staged = tree.Folder("staged");
    std::string prefix = staged + "/usr";
    int status = -1;
    std::string errors;
    // As a packager runs it: into a staging folder, for /usr. The build is the tests' own and
    // is not made again ("-o build").
    std::string out = RunProgram({"make", "-s", "-C", MURVATEK_SOURCE_DIR, "-o", "build",
                                  "install", std::string("BUILD=") + MURVATEK_BUILD_DIR,
                                  "PREFIX=/usr", "DESTDIR=" + staged},
                                 &status, &errors);
    ASSERT_EQ(status, 0) << out << errors;

    struct stat program;
    ASSERT_EQ(stat((prefix + "/bin/murvatek").c_str(), &program), 0);
    EXPECT_TRUE(program.st_mode & S_IXUSR);
    // Stripped: the build's program has its symbol table, the installed one not.
    const std::string symbols(".symtab\0", 8);
    ASSERT_NE(ReadFile(MURVATEK_BINARY).find(symbols), std::string::npos);
    EXPECT_EQ(ReadFile(prefix + "/bin/murvatek").find(symbols), std::string::npos);
    // The resources are arrays inside the program, not files beside it.
    std::string binary = ReadFile(prefix + "/bin/murvatek");
    EXPECT_NE(binary.find(std::string("application/x-vnd.Korvanta.Murvatek\0", 36)),
              std::string::npos);
    EXPECT_NE(binary.find(std::string("TRUEVISION-XFILE.\0", 18)), std::string::npos);

    std::string desktop = ReadFile(prefix + "/share/applications/murvatek.desktop");
    // A file manager offers it for folders ("Open with"), and hands it the folder.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Murvatek\n",
                             "\nExec=murvatek %f\n", "\nIcon=murvatek\n",
                             "\nComment=Publish a folder tree as HTML index pages\n",
                             "\nCategories=Utility;FileTools;\n", "\nMimeType=inode/directory;\n",
                             "\nStartupWMClass=Murvatek\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    std::string complaints;
    std::string validated = RunProgram({"desktop-file-validate",
                                        prefix + "/share/applications/murvatek.desktop"},
                                       &status, &complaints);
    if (status != 127) {
        EXPECT_EQ(status, 0) << validated << complaints;
        EXPECT_EQ(validated + complaints, "");
    }

    // The manual page, and the completions where bash and Debian's zsh look for them.
    for (const char* file : {"/share/man/man1/murvatek.1",
                             "/share/bash-completion/completions/murvatek",
                             "/share/zsh/vendor-completions/_murvatek"})
        EXPECT_TRUE(FileExists(prefix + file)) << file;

    // Each size's folder must hold the picture of that size.
    for (int32 size : {16, 32, 48}) {
        std::string side = std::to_string(size);
        std::string path = prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/murvatek.png";
        std::unique_ptr<BBitmap> icon(BTranslationUtils::GetBitmapFile(path.c_str()));
        ASSERT_TRUE(icon) << path;
        EXPECT_EQ(icon->Width(), size);
        EXPECT_EQ(icon->Height(), size);
    }
    std::string svg = ReadFile(prefix + "/share/icons/hicolor/scalable/apps/murvatek.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 48 48\""), std::string::npos);
}

// Every option the usage names ("--target", "-h" ...).
std::set<std::string> usage_options()
{
    std::set<std::string> options;
    std::string usage = CommandLineUsage();
    // One letter after a single dash: "find -xdev" in a sentence is no option of ours.
    std::regex option("(^|[\\s\\[|,])(--[a-z][a-z-]*|-[a-z](?![a-z]))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

TEST(Install, TheManualPageAndTheCompletionCoverEveryOption)
{
    TestTree tree;
    std::string prefix = tree.Folder("prefix");
    int status = -1;
    std::string errors;
    std::string out = RunProgram({MURVATEK_CMAKE, "--install", MURVATEK_BUILD_DIR, "--prefix",
                                  prefix},
                                 &status, &errors);
    ASSERT_EQ(status, 0) << out << errors;

    std::set<std::string> options = usage_options();
    for (const char* known : {"--generate", "--one-file-system", "--bgcolor", "-h", "--version",
                              "--headless", "--screenshot"})
        EXPECT_EQ(options.count(known), 1u) << known;

    // The completion, as bash runs it: every option after a lone "-", the values of --icons,
    // also written as --icons=.
    std::string completion = prefix + "/share/bash-completion/completions/murvatek";
    ASSERT_TRUE(FileExists(completion));
    struct Case {
        std::string words; // the line so far, the word being completed last
        std::set<std::string> offered;
    };
    const Case cases[] = {
        {"murvatek -", options},
        {"murvatek --generate /x --one", {"--one-file-system"}},
        {"murvatek --icons n", {"normal", "none"}},
        {"murvatek --icons = ", {"mini", "normal", "none"}},
        {"murvatek --bgcolor nav", {"navy"}},
        {"murvatek --title ", {}},
    };
    for (const Case& c : cases) {
        std::string script = "source \"$0\"; read -ra COMP_WORDS <<< \"$1\"; "
                             "[[ $1 == *' ' ]] && COMP_WORDS+=(''); "
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _murvatek; "
                             "printf '%s\\n' \"${COMPREPLY[@]}\"";
        std::string offered = RunProgram({"bash", "-c", script, completion, c.words}, &status);
        EXPECT_EQ(status, 0) << c.words;
        std::set<std::string> words;
        for (size_t start = 0, end; (end = offered.find('\n', start)) != std::string::npos;
             start = end + 1)
            if (end > start)
                words.insert(offered.substr(start, end - start));
        EXPECT_EQ(words, c.offered) << c.words;
    }

    // zsh's completion, where zsh looks under /usr/local: a function zsh reads, with a spec
    // for every option.
    std::string zsh = prefix + "/share/zsh/site-functions/_murvatek";
    std::string zshSource = ReadFile(zsh);
    ASSERT_FALSE(zshSource.empty()) << zsh;
    EXPECT_EQ(zshSource.rfind("#compdef murvatek\n", 0), 0u);
    std::regex spec("'(?:\\([^)]*\\))?\\*?(--?[a-z][a-z-]*)[=\\[]|\\{-h,--help\\}");
    std::set<std::string> specified;
    for (auto it = std::sregex_iterator(zshSource.begin(), zshSource.end(), spec);
         it != std::sregex_iterator(); ++it)
        specified.insert((*it)[1].matched ? (*it)[1].str() : "--help");
    if (zshSource.find("{-h,--help}") != std::string::npos)
        specified.insert("-h");
    EXPECT_EQ(specified, options);
    std::string zshErrors;
    RunProgram({"zsh", "-n", zsh}, &status, &zshErrors);
    if (status != 127) {
        EXPECT_EQ(status, 0) << zshErrors;
    }

    // The manual page: every option in it, and troff finds nothing to warn about.
    std::string page = prefix + "/share/man/man1/murvatek.1";
    std::string source = ReadFile(page);
    ASSERT_FALSE(source.empty()) << page;
    for (const std::string& option : options) {
        std::string escaped = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_NE(source.find(escaped), std::string::npos) << option;
    }
    std::string warnings;
    std::string text = RunProgram({"groff", "-man", "-Tutf8", "-ww", page}, &status, &warnings);
    if (status == 127)
        GTEST_SKIP() << "groff is not installed";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
    EXPECT_NE(text.find("publish a folder tree as static HTML index pages"), std::string::npos);
}

} // namespace
