// The command line, run as a user runs it.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one run of the program left behind. The two streams are kept apart, because most tests here
// also check which of them a text went to.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the program with the given arguments and waits for its result. Variables in `env` are
// handed on together with HOME, so a test can add one of its own.
Result murvatek(std::vector<std::string> args, const std::string& home,
                std::vector<std::string> env = {})
{
    args.insert(args.begin(), MURVATEK_BINARY);
    // The default target is the folder Murv below HOME. Pointing HOME at the test's own tree keeps
    // a run without --target away from the user's real folders.
    env.push_back("HOME=" + home);
    Result r;
    r.out = RunProgram(args, &r.status, &r.err, env);
    return r;
}

// Runs the program with HOME set and no display.
Result RunWithout(const std::vector<std::string>& argv, const std::string& home)
{
    Result r;
    // DISPLAY is passed as an empty string, which the program treats like a variable that is not
    // set. The settings folder is moved below the given home as well.
    r.out = RunProgram(argv, &r.status, &r.err,
                       {"HOME=" + home, "DISPLAY=", "XDG_CONFIG_HOME=" + home + "/.config"});
    return r;
}

} // namespace

// Each wrong command line must give exactly one sentence and the hint about --help, with stdout
// left empty and no target folder made.
TEST(CommandLine, BadUsageIsExplainedWithStatusTwo)
{
    TestTree tree;
    std::string source = tree.Folder("src");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Path() merely names a place while File() and Folder() create it, hence "No such file or
    // directory" for the one and "Not a directory" for the other. An option a run does not know is
    // called unknown even when its value is missing. When --style is given twice the last one
    // counts, so --readme is refused there.
    const Case cases[] = {
        {{"--frobnicate"}, "murvatek: unknown option '--frobnicate'\n"},
        {{"--generate", source, "--colour", "x"}, "murvatek: unknown option '--colour'\n"},
        {{"--generate"}, "murvatek: option '--generate' needs a value\n"},
        {{"--target", "x"}, "murvatek: no source folder given (--generate SOURCE)\n"},
        {{"--generate", tree.Path("missing")},
         "murvatek: cannot read the source folder '" + tree.Path("missing") +
             "': No such file or directory\n"},
        {{"--generate", tree.File("file")},
         "murvatek: cannot read the source folder '" + tree.Path("file") + "': Not a directory\n"},
        {{"--generate", source, "--icons", "huge"},
         "murvatek: --icons takes mini, normal or none, not 'huge'\n"},
        {{"--generate", source, "--bgcolor", "#000", "--no-bgcolor"},
         "murvatek: --bgcolor and --no-bgcolor exclude each other\n"},
        {{"--generate", source, "extra"}, "murvatek: unexpected argument 'extra'\n"},
        // The window's options are none of a run's.
        {{"--generate", source, "--headless"}, "murvatek: unknown option '--headless'\n"},
        {{"--generate", source, "--screenshot", "shot.png"},
         "murvatek: unknown option '--screenshot'\n"},
        {{"--generate", source, "--screenshot"}, "murvatek: unknown option '--screenshot'\n"},
        {{"-", "--generate", source}, "murvatek: unexpected argument '-'\n"},
        {{"--generate", source, "--index", ""}, "murvatek: the index file name is empty\n"},
        // The colour goes into every body tag: only a colour may.
        {{"--generate", source, "--bgcolor", "red\" onload=\"x"},
         "murvatek: --bgcolor takes #rgb, #rrggbb or an HTML colour name, not 'red\" "
         "onload=\"x'\n"},
        {{"--generate", source, "--bgcolor", "#12345"},
         "murvatek: --bgcolor takes #rgb, #rrggbb or an HTML colour name, not '#12345'\n"},
        {{"--generate", source, "--bgcolor", ""},
         "murvatek: --bgcolor takes #rgb, #rrggbb or an HTML colour name, not ''\n"},
        // What was typed is repeated with its controls escaped.
        {{"--generate", tree.Path("new\x1b]0;PWNED\x07\x1b[2J\nline")},
         "murvatek: cannot read the source folder '" + tree.Path("new") +
             "\\x1b]0;PWNED\\x07\\x1b[2J\\x0aline': No such file or directory\n"},
        {{"--generate", source, "--icons", "\x1b[31mred"},
         "murvatek: --icons takes mini, normal or none, not '\\x1b[31mred'\n"},
        {{"--generate", source, "--style", "fancy"},
         "murvatek: --style takes classic or modern, not 'fancy'\n"},
        {{"--generate", source, "--style=Modern"},
         "murvatek: --style takes classic or modern, not 'Modern'\n"},
        {{"--generate", source, "--style", "modern", "--lang", "de"},
         "murvatek: --lang takes hu or en, not 'de'\n"},
        {{"--generate", source, "--style", "modern", "--lang", ""},
         "murvatek: --lang takes hu or en, not ''\n"},
        {{"--generate", source, "--sort", "date"},
         "murvatek: --sort takes name, size or time, not 'date'\n"},
        {{"--generate", source, "--sort", "\x1b[2Jsize"},
         "murvatek: --sort takes name, size or time, not '\\x1b[2Jsize'\n"},
        {{"--generate", source, "--sort"}, "murvatek: option '--sort' needs a value\n"},
        {{"--generate", source, "--layout", "foo"},
         "murvatek: --layout takes flat or tree, not 'foo'\n"},
        {{"--generate", source, "--layout"}, "murvatek: option '--layout' needs a value\n"},
        // The classic page has no place for them: they would change nothing.
        {{"--generate", source, "--readme"},
         "murvatek: --readme needs --style modern: the classic page has no place for a "
         "README\n"},
        {{"--generate", source, "--style", "modern", "--readme", "--style", "classic"},
         "murvatek: --readme needs --style modern: the classic page has no place for a "
         "README\n"},
        {{"--generate", source, "--lang", "en"},
         "murvatek: --lang needs --style modern: the classic page has no words to "
         "translate\n"},
    };
    for (const Case& c : cases) {
        Result r = murvatek(c.args, tree.Root());
        EXPECT_EQ(r.status, 2) << c.message;
        // Compared whole, so a second complaint about the same command line would fail the case.
        EXPECT_EQ(r.err, c.message + "Try 'murvatek --help' for more information.\n");
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written anywhere.
    EXPECT_FALSE(FileExists(tree.Path("Murv")));
}

TEST(CommandLine, HelpAndVersion)
{
    TestTree tree;
    // The third form has a source as well: --help wins over it, and the folder x, which this test
    // never makes, is not complained about.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--generate", "x", "--help"}}) {
        Result r = murvatek(args, tree.Root());
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match at the very start alone, so this asks
        // whether the text begins with the usage line. The same idiom is used throughout these
        // tests.
        EXPECT_EQ(r.out.rfind("Usage: murvatek --generate SOURCE [options]\n", 0), 0u);
        EXPECT_NE(r.out.find("--absolute-links"), std::string::npos);
        EXPECT_NE(r.out.find("\n  --one-file-system   stay on the source folder's file system"),
                  std::string::npos);
        // The newline and two spaces in front tie the option to the start of its own help line.
        // The blank behind it keeps a longer name from passing for a shorter one.
        for (const char* option : {"\n  --style STYLE ", "\n  --lang LANG ", "\n  --sort KEY ",
                                   "\n  --reverse ", "\n  --readme ", "\n  --exclude PATTERN ",
                                   "\n  --exclude-from FILE ", "\n  --hide-dotfiles ",
                                   "\n  --layout LAYOUT ", "\n  --watch "})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_NE(r.out.find("Exit status: 0 when everything was written and read, 1 when "
                             "something could not be\nread or written, 2 on bad usage or a "
                             "source or target folder that cannot be used.\n"),
                  std::string::npos);
    }
    Result v = murvatek({"--version"}, tree.Root());
    EXPECT_EQ(v.status, 0);
    // Just the program's name is checked, so a new version number does not break the test.
    EXPECT_EQ(v.out.rfind("murvatek ", 0), 0u);
}

TEST(CommandLine, WithoutArgumentsTheWindowNeedsADisplay)
{
    TestTree tree;
    // No argument at all means the window, and with no display to open it on the program ends with
    // the status of bad usage.
    Result r = RunWithout({MURVATEK_BINARY}, tree.Root());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("murvatek: the window needs a display (no display: DISPLAY is not set)\n",
                          0),
              0u)
        << r.err;
    // The message also has to show the way that works without a display.
    EXPECT_NE(r.err.find("murvatek --generate SOURCE"), std::string::npos);
}

TEST(CommandLine, HeadlessWindowWritesItsScreenshot)
{
    TestTree tree;
    std::string shot = tree.Path("window.png");
    // --headless needs no display, which RunWithout takes away. The picture file is the proof that
    // the window was really drawn.
    Result r = RunWithout({MURVATEK_BINARY, "--headless", "--screenshot", shot}, tree.Root());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string png = ReadFile(shot);
    // Eight bytes is the length of a PNG signature. The check stops the test on a missing or empty
    // file, since substr below would throw on an empty string.
    ASSERT_GT(png.size(), 8u);
    // The signature starts with a byte that is not text, so the letters stand at positions 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The window made its default folders as it started.
    EXPECT_TRUE(FileExists(tree.Path("Murv/pic")));
}

TEST(CommandLine, GeneratesIntoTheDefaultTargetWithTheWindowsDefaults)
{
    TestTree tree;
    // Two folders, src and sub, make 2 pages. The entries listed on them are sub, b.txt and a.txt,
    // which gives 3 pictures, and two of these are files, which gives 2 file rows.
    tree.File("src/sub/a.txt", "abc");
    tree.File("src/b.txt", "defg");
    Result r = murvatek({"--generate", tree.Path("src")}, tree.Root());
    EXPECT_EQ(r.status, 0) << r.err;
    // Not a terminal: no progress line, only the summary.
    EXPECT_EQ(r.err, "");
    // The seconds after this text differ from run to run, so the line is checked in two pieces
    // around them.
    EXPECT_EQ(r.out.rfind("Wrote 2 pages, 3 pictures and 2 file rows in ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" into " + tree.Path("Murv") + "\n"), std::string::npos) << r.out;
    std::string root = ReadFile(tree.Path("Murv/index.html"));
    EXPECT_NE(root.find("<title></title>"), std::string::npos);
    EXPECT_NE(root.find("<body bgcolor=\"#ffffff\" link="), std::string::npos);
    // The default is the small icon, 16 wide with _m in its file name. With --icons normal the
    // picture is pic/b.txt.jpg and 32 wide.
    EXPECT_NE(root.find("<img src=\"pic/b.txt_m.jpg\" width=\"16\""), std::string::npos);
    // Links are relative by default: Murv and src lie side by side in the test's folder, so one
    // step up is enough.
    EXPECT_NE(root.find("href=\"../src/b.txt\""), std::string::npos);
    // The program has the desktop's icons: a file's picture is not a folder's (without them
    // both would be the same blank).
    std::string file = ReadFile(tree.Path("Murv/pic/b.txt_m.jpg"));
    // Without this, a picture that was never written would pass the comparison below, as an empty
    // text also differs from a real picture.
    EXPECT_FALSE(file.empty());
    EXPECT_NE(file, ReadFile(tree.Path("Murv/pic/sub_m.jpg")));
}

#ifdef MURVATEK_JEMALLOC
// A build that found jemalloc allocates with it: the link is kept although nothing calls it by
// name (asked for its statistics, jemalloc prints them at the end of the run), and the run is
// the same run.
TEST(CommandLine, ARunAllocatesWithJemallocWhereTheBuildHasIt)
{
    TestTree tree;
    tree.File("src/a.txt", "abc");
    // The variable reaches jemalloc itself, not the program's own options. Its statistics go to
    // stderr, so stdout can still be checked for the usual summary.
    Result r = murvatek({"--generate", tree.Path("src"), "--target", tree.Path("site")},
                        tree.Root(), {"MALLOC_CONF=stats_print:true"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Wrote 1 page, 1 picture and 1 file row in ", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("Begin jemalloc statistics"), std::string::npos) << r.err;
}
#endif

// Every case makes the page of the same small folder with other options, then looks for texts that
// must and must not be on it.
TEST(CommandLine, OptionsShapeThePages)
{
    TestTree tree;
    tree.File("src/b.txt", "defg");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    std::string src = tree.Path("src");
    // A title keeps a plain & but has its angle brackets turned into entities, and accented
    // letters become entities too: é is &eacute; and Ő is &Otilde;. A picture path is
    // percent-encoded byte by byte instead, so ő, two bytes in UTF-8, becomes %C5%91.
    const Case cases[] = {
        {{"--icons", "none", "--title", "My files & more"},
         {"<title>My files & more</title>",
          "<td width=\"400\">&nbsp;<a href=\"../../src/b.txt\">"},
         {"<img"}},
        // A typed title cannot open an element, and its letters survive any charset.
        {{"--title", "</title><script>alert(1)</script> Szép ŐSZ"},
         {"<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt; Sz&eacute;p "
          "&Otilde;SZ</title>"},
         {"<script>"}},
        {{"--icons", "normal", "--no-bgcolor", "--bgimage", "/img/bg.png"},
         {"<body background=\"/img/bg.png\" link=", "src=\"pic/b.txt.jpg\" width=\"32\""},
         {"bgcolor"}},
        // A typed picture path cannot end its attribute.
        {{"--bgimage", "/img/my \"bg\" <ősz>.png"},
         {"<body background=\"/img/my%20%22bg%22%20%3C%C5%91sz%3E.png\" bgcolor="},
         {}},
        {{"--absolute-links", "--bgcolor", "black", "--index", "start here.html"},
         {"bgcolor=\"black\"", "href=\"" + src + "/b.txt\"",
          "src=\"" + tree.Path("t/site") + "/pic/"},
         {}},
        {{"--bgcolor", "#abc"}, {"<body bgcolor=\"#abc\" link="}, {}},
        {{"--bgcolor", "#AABBCC"}, {"<body bgcolor=\"#AABBCC\" link="}, {}},
        {{"--bgcolor", "LightGoldenrodYellow"},
         {"<body bgcolor=\"LightGoldenrodYellow\" link="},
         {}},
        // Walking one file system is the same walk on a tree that has one.
        {{"--one-file-system"}, {"href=\"../../src/b.txt\""}, {}},
    };
    for (const Case& c : cases) {
        int removed;
        // The target is removed before each run, so no page of the previous case can be read by
        // mistake. With -f this also works the first time, when there is nothing to remove.
        RunProgram({"rm", "-rf", tree.Path("t")}, &removed);
        // The target is two levels below the test's folder, which is why relative links on its
        // pages start with ../../src.
        std::vector<std::string> args = {"--generate", src, "--target", tree.Path("t/site")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The parent of the target must exist: only one level is made.
        tree.Folder("t");
        Result r = murvatek(args, tree.Root());
        // A failed run ends the whole test here, since there would be no page worth looking at.
        ASSERT_EQ(r.status, 0) << r.err;
        std::string index = tree.Path("t/site/index.html");
        // One case gives its own index name, "start here.html", and the file is written with an
        // underscore for the blank. As the target was empty before the run, a missing index.html
        // can only mean that case.
        if (!FileExists(index))
            index = tree.Path("t/site/start_here.html");
        std::string page = ReadFile(index);
        for (const std::string& text : c.present)
            EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        for (const std::string& text : c.absent)
            EXPECT_EQ(page.find(text), std::string::npos) << text;
    }
}

TEST(CommandLine, RelativePathsAreTakenFromTheWorkingFolder)
{
    TestTree tree;
    tree.File("src/b.txt", "x");
    int status;
    std::string err;
    // The shell takes the first argument after its script as $0 and the second as $1, so the two
    // paths need no quoting inside the script. Changing folder in a child leaves the test's own
    // working folder alone.
    RunProgram({"sh", "-c", "cd \"$0\" && exec \"$1\" --generate src --target out/", tree.Root(),
                MURVATEK_BINARY},
               &status, &err);
    EXPECT_EQ(status, 0) << err;
    // The link must come out as if full paths had been given, and the slash after "out" must not
    // add a level to it.
    EXPECT_NE(ReadFile(tree.Path("out/index.html")).find("href=\"../src/b.txt\""), std::string::npos);
}

TEST(CommandLine, UnwritablePagesAreNamedWithStatusOne)
{
    TestTree tree;
    tree.File("src/b.txt", "x");
    // A folder stands where the root page would go.
    tree.Folder("site/index.html");
    // Icons are off so that the page is the one thing the run has to write, which leaves a single
    // failure to name and count.
    Result r = murvatek({"--generate", tree.Path("src"), "--target", tree.Path("site"),
                         "--icons", "none"},
                        tree.Root());
    EXPECT_EQ(r.status, 1);
    // The failure is told twice on purpose: by name with its reason when it happens, and as a
    // number at the end.
    EXPECT_EQ(r.err, "murvatek: cannot write " + tree.Path("site/index.html") +
                         ": Is a directory\n"
                         "murvatek: 1 page or picture could not be written\n");
    // A page that failed is not counted as a page, but the row for b.txt was still made and is.
    EXPECT_EQ(r.out.rfind("Wrote 0 pages, 0 pictures and 1 file row in ", 0), 0u) << r.out;
}

TEST(CommandLine, ATargetThatCannotBeUsedIsNamedWithStatusTwo)
{
    TestTree tree;
    tree.File("src/b.txt", "x");
    tree.File("file", "x");
    // The parent of this target is an ordinary file, so the folder can neither exist nor be made.
    // The run is refused before it writes anything, which is why there is no summary.
    Result r = murvatek({"--generate", tree.Path("src"), "--target", tree.Path("file/site")},
                        tree.Root());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "murvatek: cannot use the target folder '" + tree.Path("file/site") +
                         "': Not a directory\n");
    EXPECT_EQ(r.out, "");
}

// The same title, clear-screen and newline bytes as in the host's own test, but here in the name
// of a real file and through the whole program.
TEST(CommandLine, NamesOnStderrCannotActOnTheTerminal)
{
    TestTree tree;
    tree.File("src/b.txt", "x");
    // A file of this name stands in the target's path, so the run names it as it gives up.
    const std::string evil = "no\x1b]0;PWNED\x07\x1b[2J\nsuch";
    tree.File(evil, "x");
    Result r = murvatek({"--generate", tree.Path("src"), "--target", tree.Path(evil + "/site"),
                         "--icons", "none"},
                        tree.Root());
    // Which status it is does not matter here, only that the run failed and had to name the path.
    EXPECT_NE(r.status, 0);
    // The path is looked for as a whole with the controls spelled out, so a name that was cut or
    // dropped would not pass.
    EXPECT_NE(r.err.find(tree.Path("no\\x1b]0;PWNED\\x07\\x1b[2J\\x0asuch/site")),
              std::string::npos)
        << r.err;
    // Escaping the name is not enough if it is also printed raw somewhere else, so no ESC and no
    // BEL may appear in any message.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    // Every line is a message of its own.
    for (size_t start = 0; start < r.err.size(); start = r.err.find('\n', start) + 1)
        EXPECT_EQ(r.err.compare(start, 10, "murvatek: "), 0) << r.err.substr(start);
}

TEST(CommandLine, AFolderThatCannotBeReadIsNamedAndCountedWithStatusOne)
{
    TestTree tree;
    const std::string evil = "src/sec\x1b]0;PWNED\x07\nret";
    tree.File(evil + "/hidden.txt", "x");
    tree.File("src/open.txt", "x");
    // A folder with no permissions can still be seen and listed by its parent, but not opened. The
    // walk meets it and then fails to read what is in it.
    chmod(tree.Path(evil).c_str(), 0000);
    int status = -1;
    // Without root's rights, so the folder's mode applies; stderr into the same stream, in order.
    std::string out = RunUnprivileged(
        [&] {
            // With both streams in one pipe the test sees in which order the lines were written,
            // not just what they say.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            // The environment array points into this string, so it must stay alive until execle
            // has taken over.
            std::string home = "HOME=" + tree.Root();
            char* env[] = {home.data(), nullptr};
            execle(MURVATEK_BINARY, MURVATEK_BINARY, "--generate", tree.Path("src").c_str(),
                   "--target", tree.Path("site").c_str(), "--icons", "none", nullptr, env);
            // Reached only when the program could not be started, as execle does not return
            // otherwise. 127 is what a shell reports for that, and the status check below then
            // fails.
            return 127;
        },
        &status);
    // The folder must be readable again before the tree is cleared away, or an ordinary user could
    // not remove the file in it.
    chmod(tree.Path(evil).c_str(), 0755);
    EXPECT_EQ(status, 1) << out;
    // The folder that cannot be read still gets a page, so there are 2. The one row is open.txt;
    // hidden.txt was never seen.
    std::string summary = "Wrote 2 pages, 0 pictures and 1 file row in ";
    size_t at = out.find(summary);
    ASSERT_NE(at, std::string::npos) << out;
    // Everything before the summary has to be this one message, printed during the walk.
    EXPECT_EQ(out.substr(0, at), "murvatek: cannot read " +
                                     tree.Path("src/sec\\x1b]0;PWNED\\x07\\x0aret") +
                                     ": Permission denied\n");
    // The count goes to stderr but follows the summary in the shared pipe, so the summary must
    // have left stdout's buffer before the count is written.
    EXPECT_EQ(out.substr(out.find('\n', at) + 1), "murvatek: 1 folder could not be read\n");
}

TEST(CommandLine, ShowsProgressOnATerminalThatCanShowIt)
{
    TestTree tree;
    // The source folder's own name is the first the progress line shows.
    std::string source = tree.Folder("src\x1b]0;PWNED\x07");
    tree.File("src\x1b]0;PWNED\x07/sub/a.txt", "abc");
    // The expected path is built from the escaped text and not looked up on disk; no folder of
    // that name exists.
    const std::string shown = tree.Path("src\\x1b]0;PWNED\\x07");
    struct Case {
        std::string term;
        std::vector<std::string> present;
    };
    // The texts include the bytes in front of them: the start of the summary must come straight
    // after the progress line was taken away. On xterm that is \r\033[K; on the dumb terminal the
    // blanks end with a \r.
    const Case cases[] = {
        {"xterm-256color", {"\r\033[K1 folder, 0 files: " + shown, "\r\033[KWrote 2 pages"}},
        // A dumb terminal gets no escape sequence at all: blanks take the line away.
        // The second run finds the first one's pages in place and writes none.
        {"dumb", {"\r1 folder, 0 files: " + shown, "\r2 pages (0 written)"}},
    };
    for (const Case& c : cases) {
        // script(1) gives the program a terminal of its own.
        int status;
        // script passes this to a shell. The folder's name holds a semicolon, which would end the
        // command without the single quotes.
        std::string command = std::string(MURVATEK_BINARY) + " --generate '" + source +
                              "' --target '" + tree.Path("site") + "' --icons none";
        // -q leaves out script's own start and end lines, -e hands on the program's exit status,
        // and -c names the command. The recording itself goes to /dev/null, as the output is read
        // from script's stdout.
        std::string out = RunProgram({"script", "-qec", command, "/dev/null"}, &status, nullptr,
                                     {"HOME=" + tree.Root(), "TERM=" + c.term});
        EXPECT_EQ(status, 0) << out;
        for (const std::string& text : c.present)
            EXPECT_NE(out.find(text), std::string::npos) << c.term << ": " << out;
        // The name's own controls never reach the terminal.
        EXPECT_EQ(out.find("\x1b]"), std::string::npos) << out;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
        // On xterm the erase sequence itself contains an ESC, so a complete absence of that byte
        // can be asked of the dumb terminal alone.
        if (c.term == "dumb") {
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        }
    }
}

namespace {

// Where each name stands as a link's text on the page, in the order given; npos where missing.
std::vector<size_t> PlacesOf(const std::string& page, const std::vector<std::string>& names)
{
    std::vector<size_t> places;
    // The bracket before and the closing tag after the name tie it to a link's full text, so a.txt
    // is not found inside a longer name. Case counts too, which keeps B.txt and b.txt apart.
    for (const std::string& name : names)
        places.push_back(page.find(">" + name + "</a>"));
    return places;
}

// Gives a file or folder a fixed time. A failed assertion leaves this helper only; the test itself
// goes on but is marked as failed.
void SetTime(const std::string& path, time_t seconds)
{
    // The first entry is the time of last access, the second the time of last change.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

} // namespace

// The rows follow the order asked for: folders first either way, names in byte order among
// equals. Sizes, times and names each give a different order here, so a key that is not
// honoured shows.
TEST(CommandLine, RowsComeInTheOrderAsked)
{
    TestTree tree;
    // By size the order is b (10), then a and B (300 each), then c (2000). The equal pair is there
    // to show how ties are settled.
    tree.File("src/a.txt", std::string(300, 'a'));
    tree.File("src/b.txt", std::string(10, 'b'));
    tree.File("src/c.txt", std::string(2000, 'c'));
    tree.File("src/B.txt", std::string(300, 'B'));
    tree.Folder("src/alpha");
    tree.Folder("src/beta");
    // Times are set after the files are written, since writing would reset them. By time the order
    // is c, B, a, b, and beta comes before alpha, the opposite of their names.
    SetTime(tree.Path("src/c.txt"), 1000000000);
    SetTime(tree.Path("src/B.txt"), 1100000000);
    SetTime(tree.Path("src/a.txt"), 1200000000);
    SetTime(tree.Path("src/b.txt"), 1300000000);
    SetTime(tree.Path("src/beta"), 1000000000);
    SetTime(tree.Path("src/alpha"), 1300000000);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> order;
    };
    // --reverse turns ties around as well: by size, B.txt comes before a.txt, and reversed a.txt
    // comes first. Folders stay on top in both directions. Sorted by size they keep the order of
    // their names, and by time they follow their own times.
    const Case cases[] = {
        {{}, {"alpha", "beta", "B.txt", "a.txt", "b.txt", "c.txt"}},
        {{"--sort", "name"}, {"alpha", "beta", "B.txt", "a.txt", "b.txt", "c.txt"}},
        {{"--reverse"}, {"beta", "alpha", "c.txt", "b.txt", "a.txt", "B.txt"}},
        // B.txt and a.txt are of one size: byte order puts B first.
        {{"--sort", "size"}, {"alpha", "beta", "b.txt", "B.txt", "a.txt", "c.txt"}},
        {{"--sort=size", "--reverse"}, {"beta", "alpha", "c.txt", "a.txt", "B.txt", "b.txt"}},
        {{"--sort", "time"}, {"beta", "alpha", "c.txt", "B.txt", "a.txt", "b.txt"}},
        {{"--reverse", "--sort", "time"}, {"alpha", "beta", "b.txt", "a.txt", "B.txt", "c.txt"}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args)
            label += arg + " ";
        // The label holds the options of the case, so a failed check in the loop says which
        // command line it belongs to.
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"--generate", tree.Path("src"), "--target",
                                         tree.Path("site"), "--icons", "none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = murvatek(args, tree.Root());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string page = ReadFile(tree.Path("site/index.html"));
        std::vector<size_t> places = PlacesOf(page, c.order);
        for (size_t i = 0; i < places.size(); i++) {
            // A missing name has the position npos, the largest value there is, and would pass as
            // coming after its neighbour. So presence is checked before order.
            ASSERT_NE(places[i], std::string::npos) << c.order[i] << "\n" << page;
            if (i > 0) {
                EXPECT_LT(places[i - 1], places[i]) << c.order[i - 1] << " before " << c.order[i];
            }
        }
    }
}

// The page options reach the run: the style, the language (by default the window's, as its flag
// file says) and the README, each seen on the root page.
TEST(CommandLine, PageOptionsReachTheRun)
{
    TestTree tree;
    tree.File("src/a.txt", "abc");
    // The word between the asterisks is on the page only when the README is. Wrapped in <em> it
    // also shows that the Markdown was turned into HTML and not copied.
    tree.File("src/README.md", "Notes *about* this folder\n");
    // The flag is the mere presence of this file: it is made empty for English and missing for
    // Hungarian.
    const std::string flag = tree.Path("config/Murvatek_usa");
    struct Case {
        std::vector<std::string> args;
        bool windowInEnglish;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {{}, false, {"<html>\n"}, {"<!DOCTYPE html>", "about"}},
        // The classic page whatever the window's language.
        {{"--style", "classic"}, true, {"<html>\n"}, {"<!DOCTYPE html>", "lang="}},
        {{"--style", "modern"}, false, {"<!DOCTYPE html>\n<html lang=\"hu\""}, {"about"}},
        {{"--style", "modern"}, true, {"<!DOCTYPE html>\n<html lang=\"en\""}, {}},
        {{"--style", "modern", "--lang", "hu"}, true, {"<html lang=\"hu\""}, {}},
        {{"--style=modern", "--lang=en"}, false, {"<html lang=\"en\""}, {}},
        {{"--readme", "--style", "modern"}, false, {"<em>about</em>"}, {}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args)
            label += arg + " ";
        SCOPED_TRACE(label + (c.windowInEnglish ? "(window in English)" : "(window in Hungarian)"));
        // The tree is shared by the cases, so the flag of the previous one is taken away first. If
        // it is not there the call fails without any harm.
        unlink(flag.c_str());
        if (c.windowInEnglish)
            tree.File("config/Murvatek_usa");
        std::vector<std::string> args = {MURVATEK_BINARY, "--generate", tree.Path("src"),
                                         "--target", tree.Path("site"), "--icons", "none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r;
        // XDG_CONFIG_HOME leads the program to the folder with the flag file, so the language
        // comes from the test and not from the settings of whoever runs it.
        r.out = RunProgram(args, &r.status, &r.err,
                           {"HOME=" + tree.Root(), "XDG_CONFIG_HOME=" + tree.Path("config")});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string page = ReadFile(tree.Path("site/index.html"));
        for (const std::string& text : c.present)
            EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        for (const std::string& text : c.absent)
            EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
    }
}

TEST(CommandLine, ExcludedEntriesAreLeftOutAndExcludedFoldersAreNotWalked)
{
    TestTree tree;
    tree.File("src/b.txt", "b");
    tree.File("src/b.bak", "old");
    tree.File("src/.profile", "dot");
    tree.File("src/sub/a.txt", "a");
    tree.File("src/sub/deep/x.txt", "x");
    tree.File("src/.cache/c.txt", "c");
    // The list has a comment, an empty line and line ends of CR and LF. The CR must not become
    // part of a pattern: "*.bak" with a CR behind it would not match b.bak.
    tree.File("lists/patterns", "# build leftovers\r\n*.bak\r\n\r\nsub/deep/\r\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> pages;    // written into the target
        std::vector<std::string> noPages;  // not written: the folder was not walked
        std::vector<std::string> links;    // on the root page and the sub page together
        std::vector<std::string> noLinks;
    };
    const Case cases[] = {
        // The default lists everything, dotfiles included.
        {{},
         {"srcsub.html", "subdeep.html", "src.cache.html"},
         {},
         {"src/b.bak\"", "src/.profile\"", "src/sub/a.txt\""},
         {}},
        {{"--exclude", "*.bak", "--exclude", "deep/"},
         {"srcsub.html", "src.cache.html"},
         {"subdeep.html"},
         {"src/b.txt\"", "src/sub/a.txt\""},
         {"b.bak", "subdeep.html", "deep"}},
        // Anchored at the source: the folder of that name deeper down stays.
        {{"--exclude", "/sub"}, {}, {"srcsub.html", "subdeep.html"}, {"src/b.txt\""}, {"sub"}},
        {{"--exclude", "**/*.txt"},
         {"srcsub.html", "subdeep.html"},
         {},
         {"src/b.bak\""},
         {"a.txt", "b.txt"}},
        {{"--hide-dotfiles"},
         {"srcsub.html"},
         {"src.cache.html"},
         {"src/b.txt\""},
         {".profile", ".cache"}},
        {{"--exclude-from", tree.Path("lists/patterns"), "--hide-dotfiles"},
         {"srcsub.html"},
         {"subdeep.html", "src.cache.html"},
         {"src/b.txt\"", "src/sub/a.txt\""},
         {"b.bak", ".profile", "deep"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args)
            label += arg + " ";
        SCOPED_TRACE(label);
        // Each run gets a target of its own. In a shared one, a page left by an earlier case would
        // look like a folder that was walked after all.
        std::string site = tree.Path("site" + std::to_string(run++));
        std::vector<std::string> args = {"--generate", tree.Path("src"), "--target", site};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = murvatek(args, tree.Root());
        ASSERT_EQ(r.status, 0) << r.err;
        // Leaving entries out is what was asked for, so it is not reported.
        EXPECT_EQ(r.err, "");
        for (const std::string& page : c.pages)
            EXPECT_TRUE(FileExists(site + "/" + page)) << page;
        for (const std::string& page : c.noPages)
            EXPECT_FALSE(FileExists(site + "/" + page)) << page;
        // The link to a.txt is on the page of sub, not on the root page, so the two are searched
        // as one text. Where sub is excluded there is no second page to add.
        std::string pages = ReadFile(site + "/index.html");
        if (FileExists(site + "/srcsub.html"))
            pages += ReadFile(site + "/srcsub.html");
        for (const std::string& link : c.links)
            EXPECT_NE(pages.find(link), std::string::npos) << link << "\n" << pages;
        // These are bare names without a closing quote, so a leftover in a label or a picture's
        // path would be caught as well as one in a link.
        for (const std::string& text : c.noLinks)
            EXPECT_EQ(pages.find(text), std::string::npos) << text << "\n" << pages;
    }
}

TEST(CommandLine, AnExcludeFileThatCannotBeReadIsNamedWithStatusTwo)
{
    TestTree tree;
    std::string source = tree.Folder("src");
    // The length is given because the text has a NUL in it: the six bytes are *, ., o, the
    // newline, the NUL and one more. Without the 6 the string would end before the NUL and be a
    // valid pattern file.
    tree.File("binary", std::string("*.o\n\0\x7f", 6));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {tree.Path("missing"),
         "cannot read the exclude file '" + tree.Path("missing") + "': No such file or directory"},
        {source, "cannot read the exclude file '" + source + "': Is a directory"},
        {tree.Path("binary"),
         "the exclude file '" + tree.Path("binary") + "' is not text: it holds a NUL byte"},
        // The name is repeated with its controls escaped.
        {tree.Path("x\x1b[2J"),
         "cannot read the exclude file '" + tree.Path("x") +
             "\\x1b[2J': No such file or directory"},
    };
    for (const Case& c : cases) {
        // The source is fine in every case, so the exclude file alone is to blame for the refusal.
        Result r = murvatek({"--generate", source, "--exclude-from", c.file}, tree.Root());
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "murvatek: " + c.message +
                             "\nTry 'murvatek --help' for more information.\n");
        EXPECT_EQ(r.out, "");
    }
    // The option stands last with nothing behind it, which is bad usage and not an empty pattern.
    Result r = murvatek({"--generate", source, "--exclude"}, tree.Root());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("murvatek: option '--exclude' needs a value\n", 0), 0u) << r.err;
    // None of the runs named a target, so this is where one would have written its pages.
    EXPECT_FALSE(FileExists(tree.Path("Murv")));
}

TEST(CommandLine, TheLayoutOptionReachesTheRun)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> pages;   // below the target: written
        std::vector<std::string> absent;  // below the target: not written
    };
    // The flat layout, which is also the default, puts the page of Rock beside the index as
    // srcRock.html. The tree layout gives it a folder of its own and also renames the picture
    // folder, so each list of absent names holds what the other layout would have made.
    const Case cases[] = {
        {{}, {"index.html", "srcRock.html", "pic"}, {"Rock", "murvatek-pic"}},
        {{"--layout", "flat"}, {"index.html", "srcRock.html", "pic"}, {"Rock", "murvatek-pic"}},
        {{"--layout", "tree"}, {"index.html", "Rock/index.html", "murvatek-pic"},
         {"srcRock.html", "pic"}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that the absent names cannot be there from a run in the
        // other layout.
        TestTree tree;
        tree.File("src/Rock/a.txt", "a");
        std::vector<std::string> args = {"--generate", tree.Path("src"), "--target",
                                         tree.Path("site")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = murvatek(args, tree.Root());
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& page : c.pages)
            EXPECT_TRUE(FileExists(tree.Path("site/" + page))) << page;
        for (const std::string& page : c.absent)
            EXPECT_FALSE(FileExists(tree.Path("site/" + page))) << page;
    }
}
