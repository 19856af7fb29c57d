// The command line front end.
//
// Modes are looked up in a table (--generate, --help, --version). A generation run answers the
// run's inputs from the arguments, with the window's defaults, and reports on the terminal
// through its CommandLineHost: a progress line on stderr while it works (only on a terminal),
// each thing that could not be read or written on stderr, and a one-line summary on stdout.
// Every name or typed value a message repeats goes through terminal_text. With --watch the
// first run is followed by WatchLoop, which runs again whenever the tree changes.
#include "app/CommandLine.h"

#include "app/CommandLineHost.h"
#include "app/TerminalText.h"
#include "app/WatchLoop.h"
#include "mainform/HtmlText.h"
#include "mainform/TExclusions.h"
#include "mainform/TFMurvatek.h"
#include "mainform/TSiteGenerator.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MURVATEK_VERSION
#define MURVATEK_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] =
    "Usage: murvatek --generate SOURCE [options]\n"
    "       murvatek [--headless] [--screenshot FILE] [FOLDER]\n"
    "       murvatek --help | --version\n"
    "\n"
    "Publishes the folder tree SOURCE as static HTML index pages: one page per folder,\n"
    "with a row for every sub-folder and file (icon, link, size and the FILE_ID.DIZ text\n"
    "of zip archives). All pages are written into the target folder. Without --generate\n"
    "the program opens its window (--headless: on no display; --screenshot: write a PNG\n"
    "of the window once it is shown, then end; FOLDER: the source it opens with).\n"
    "\n"
    "Options:\n"
    "  --target DIR        folder that receives the pages (default: ~/Murv)\n"
    "  --index NAME        file name of the root page (default: index.html)\n"
    "  --title TEXT        title of the root page (default: none)\n"
    "  --bgcolor COLOR     background colour of the pages: #rgb, #rrggbb or an HTML\n"
    "                      colour name such as navy (default: #ffffff)\n"
    "  --no-bgcolor        pages without a background colour\n"
    "  --bgimage PATH      background picture of the pages\n"
    "  --icons SIZE        row icons: mini (16x16, the default), normal (32x32) or none\n"
    "  --own-icons         each entry's own icon, not the desktop's icon for its type\n"
    "  --absolute-links    link files and icons by absolute path, not relative to the pages\n"
    "  --one-file-system   stay on the source folder's file system, as find -xdev does:\n"
    "                      folders on others keep their row but are not walked\n"
    "  --style STYLE       page style: classic (the written format, the default) or\n"
    "                      modern (UTF-8 pages for today's browsers, with a heading,\n"
    "                      dates, sorting, and light and dark themes)\n"
    "  --lang LANG         language of the modern page: hu or en (default: en when the\n"
    "                      window's labels are in English, else hu)\n"
    "  --sort KEY          order of the rows, folders first: name (byte order, the\n"
    "                      default), size (smallest first) or time (oldest first)\n"
    "  --reverse           the rows in the opposite order, folders still first\n"
    "  --readme            a folder's README.md (Markdown), README or README.txt (text)\n"
    "                      above its table; modern pages only\n"
    "  --exclude PATTERN   leave out the entries PATTERN matches (repeatable): a shell\n"
    "                      pattern on the name, or with a \"/\" on the path below SOURCE\n"
    "                      (a leading \"/\" anchors it there); \"**\" crosses folders, a\n"
    "                      trailing \"/\" matches folders only; an excluded folder is\n"
    "                      not walked\n"
    "  --exclude-from FILE the patterns in FILE, one a line (blank lines and lines\n"
    "                      starting with \"#\" are skipped)\n"
    "  --hide-dotfiles     leave out the entries whose name starts with \".\"\n"
    "  --prune             remove the pages and pictures earlier runs wrote into the\n"
    "                      target that this run did not make (never any other file)\n"
    "  --json              beside each page, the same folder as JSON (index.json,\n"
    "                      or the page's name with .json)\n"
    "  --layout LAYOUT     where the pages lie: flat (every page in the target, the\n"
    "                      default) or tree (an index page in each folder's own place\n"
    "                      in the target, pictures in murvatek-pic, links relative)\n"
    "  --watch             after the first run, keep the site current: run again about\n"
    "                      a second after changes in SOURCE settle, writing only what\n"
    "                      changed, and say on stderr what was updated; Ctrl+C or\n"
    "                      SIGTERM ends it, with the last run's exit status\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when everything was written and read, 1 when something could not be\n"
    "read or written, 2 on bad usage or a source or target folder that cannot be used.\n";

// The message may repeat what was typed, names and all: it is printed through terminal_text.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "murvatek: %s\nTry 'murvatek --help' for more information.\n",
                 terminal_text(message).c_str());
    return 2;
}

// One word an option takes, and what it stands for.
template <typename T>
struct Choice {
    const char* word;
    T value;
};

// The value `word` names in the option's table of words; false when it names none, and the
// message then lists the words the option takes ("--sort takes name, size or time, not 'x'").
template <typename T, size_t N>
bool choose(const char* option, const char* word, const Choice<T> (&choices)[N], T* value,
            std::string* message)
{
    for (const Choice<T>& choice : choices) {
        if (std::strcmp(word, choice.word) == 0) {
            *value = choice.value;
            return true;
        }
    }
    *message = std::string(option) + " takes ";
    for (size_t i = 0; i < N; i++)
        *message += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + choices[i].word;
    *message += std::string(", not '") + word + "'";
    return false;
}

enum class IconChoice { Mini, Normal, None };

constexpr Choice<IconChoice> kIconChoices[] = {
    {"mini", IconChoice::Mini},
    {"normal", IconChoice::Normal},
    {"none", IconChoice::None},
};
constexpr Choice<TPageStyle> kStyleChoices[] = {
    {"classic", TPageStyle::Classic},
    {"modern", TPageStyle::Modern},
};
constexpr Choice<const char*> kLanguageChoices[] = {
    {"hu", "hu"},
    {"en", "en"},
};
constexpr Choice<TSortKey> kSortChoices[] = {
    {"name", TSortKey::Name},
    {"size", TSortKey::Size},
    {"time", TSortKey::Time},
};
constexpr Choice<TPageLayout> kLayoutChoices[] = {
    {"flat", TPageLayout::Flat},
    {"tree", TPageLayout::Tree},
};

// The window's language, as the window itself decides it at start: English while its flag file
// exists, so a site made from the command line speaks as the window does.
std::string window_language()
{
    struct stat info;
    return lstat(murvatek_language_flag_path().String(), &info) == 0 ? "en" : "hu";
}

// The whole of the file at path into *text: 0, or the errno of what went wrong.
int read_text_file(const std::string& path, std::string* text)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            close(fd);
            return error;
        }
        if (got == 0)
            break;
        text->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
}

// Relative paths are taken from the working folder; the text is kept as typed otherwise, a
// trailing "/" included.
std::string absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    std::string base = cwd;
    if (base != "/")
        base += "/";
    return base + path;
}

int run_generate(int argc, char** argv)
{
    enum {
        kTarget = 1000,
        kIndex,
        kTitle,
        kColor,
        kNoColor,
        kImage,
        kIcons,
        kOwnIcons,
        kAbsolute,
        kOneFileSystem,
        kStyle,
        kLanguage,
        kSort,
        kReverse,
        kReadme,
        kExclude,
        kExcludeFrom,
        kHideDotfiles,
        kPrune,
        kJson,
        kLayout,
        kWatch,
    };
    static const option kOptions[] = {
        {"generate", required_argument, nullptr, 'g'},
        {"target", required_argument, nullptr, kTarget},
        {"index", required_argument, nullptr, kIndex},
        {"title", required_argument, nullptr, kTitle},
        {"bgcolor", required_argument, nullptr, kColor},
        {"no-bgcolor", no_argument, nullptr, kNoColor},
        {"bgimage", required_argument, nullptr, kImage},
        {"icons", required_argument, nullptr, kIcons},
        {"own-icons", no_argument, nullptr, kOwnIcons},
        {"absolute-links", no_argument, nullptr, kAbsolute},
        {"one-file-system", no_argument, nullptr, kOneFileSystem},
        {"style", required_argument, nullptr, kStyle},
        {"lang", required_argument, nullptr, kLanguage},
        {"sort", required_argument, nullptr, kSort},
        {"reverse", no_argument, nullptr, kReverse},
        {"readme", no_argument, nullptr, kReadme},
        {"exclude", required_argument, nullptr, kExclude},
        {"exclude-from", required_argument, nullptr, kExcludeFrom},
        {"hide-dotfiles", no_argument, nullptr, kHideDotfiles},
        {"prune", no_argument, nullptr, kPrune},
        {"json", no_argument, nullptr, kJson},
        {"layout", required_argument, nullptr, kLayout},
        {"watch", no_argument, nullptr, kWatch},
        {nullptr, 0, nullptr, 0},
    };

    CommandLineSettings settings;
    BPath home;
    find_directory(B_USER_DIRECTORY, &home);
    settings.target = std::string(home.Path() ? home.Path() : "") + "/Murv";
    bool haveSource = false, colorGiven = false, noColor = false, oneFileSystem = false;
    bool languageGiven = false;
    TExclusions exclusions;
    bool prune = false;
    bool json = false;
    TPageLayout layout = TPageLayout::Flat;
    bool watch = false;
    std::string message;

    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'g':
            settings.source = optarg;
            haveSource = true;
            break;
        case kTarget:
            settings.target = optarg;
            if (settings.target.empty())
                return usage_error("the target folder is empty");
            break;
        case kIndex:
            settings.index = optarg;
            if (settings.index.empty())
                return usage_error("the index file name is empty");
            break;
        case kTitle:
            settings.title = optarg;
            break;
        case kColor:
            // The colour is written into every page's body tag as typed: only a colour may go.
            if (!is_html_color(optarg))
                return usage_error(
                    std::string("--bgcolor takes #rgb, #rrggbb or an HTML colour name, not '") +
                    optarg + "'");
            settings.color = optarg;
            colorGiven = true;
            break;
        case kNoColor:
            noColor = true;
            break;
        case kImage:
            settings.image = optarg;
            o3 = 1;
            break;
        case kIcons: {
            IconChoice icons;
            if (!choose("--icons", optarg, kIconChoices, &icons, &message))
                return usage_error(message);
            kikon = icons != IconChoice::None;
            if (kikon)
                mini = icons == IconChoice::Mini;
            break;
        }
        case kOwnIcons:
            tikon = false;
            break;
        case kAbsolute:
            o2 = 1;
            break;
        case kOneFileSystem:
            oneFileSystem = true;
            break;
        case kStyle:
            if (!choose("--style", optarg, kStyleChoices, &settings.style, &message))
                return usage_error(message);
            break;
        case kLanguage: {
            const char* language;
            if (!choose("--lang", optarg, kLanguageChoices, &language, &message))
                return usage_error(message);
            settings.language = language;
            languageGiven = true;
            break;
        }
        case kSort:
            if (!choose("--sort", optarg, kSortChoices, &settings.sort, &message))
                return usage_error(message);
            break;
        case kReverse:
            settings.reverse = true;
            break;
        case kReadme:
            settings.readme = true;
            break;
        case kExclude:
            exclusions.Add(optarg);
            break;
        case kExcludeFrom: {
            // A list that cannot be read would publish what it was meant to hold back.
            std::string text;
            if (int error = read_text_file(optarg, &text))
                return usage_error(std::string("cannot read the exclude file '") + optarg +
                                   "': " + std::strerror(error));
            if (exclusions.AddFrom(text) != B_OK)
                return usage_error(std::string("the exclude file '") + optarg +
                                   "' is not text: it holds a NUL byte");
            break;
        }
        case kHideDotfiles:
            exclusions.SetHideDotfiles(true);
            break;
        case kPrune:
            prune = true;
            break;
        case kJson:
            json = true;
            break;
        case kLayout:
            if (!choose("--layout", optarg, kLayoutChoices, &layout, &message))
                return usage_error(message);
            break;
        case kWatch:
            watch = true;
            break;
        case ':':
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc)
        return usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    if (colorGiven && noColor)
        return usage_error("--bgcolor and --no-bgcolor exclude each other");
    if (noColor)
        o1 = 0;
    // The classic page keeps to its written format, which has no place for a README and no
    // words to translate: asked for with it, they would silently change nothing, so the run
    // is refused before anything is written and the message says what would make them work.
    if (settings.style == TPageStyle::Classic && settings.readme)
        return usage_error("--readme needs --style modern: the classic page has no place for "
                           "a README");
    if (settings.style == TPageStyle::Classic && languageGiven)
        return usage_error("--lang needs --style modern: the classic page has no words to "
                           "translate");
    if (!languageGiven)
        settings.language = window_language();
    if (!haveSource || settings.source.empty())
        return usage_error("no source folder given (--generate SOURCE)");

    settings.source = absolute(settings.source);
    settings.target = absolute(settings.target);
    // The window writes an empty page for a source it cannot read; here that is a mistake
    // worth saying before anything is written.
    if (DIR* dir = opendir(settings.source.c_str())) {
        closedir(dir);
    } else {
        return usage_error("cannot read the source folder '" + settings.source +
                           "': " + std::strerror(errno));
    }

    // Made before the generator starts any thread, so that none of them takes a signal.
    std::unique_ptr<WatchLoop> loop;
    if (watch)
        loop = std::make_unique<WatchLoop>(settings, exclusions, layout, stderr);
    CommandLineHost host(settings, stdout, stderr,
                         CommandLineHost::ProgressFor(STDERR_FILENO, std::getenv("TERM")));
    TSiteGenerator generator(&host);
    generator.SetOneFileSystem(oneFileSystem);
    generator.SetPageStyle(settings.style);
    generator.SetLanguage(settings.language);
    generator.SetSort(settings.sort, settings.reverse);
    generator.SetReadme(settings.readme);
    generator.SetExclusions(exclusions);
    generator.SetPrune(prune);
    generator.SetJson(json);
    generator.SetLayout(layout);
    if (loop)
        loop->Begin(&host);
    auto started = std::chrono::steady_clock::now();
    generator.GenerateSite();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int status = host.Finish(generator.LastRun(), seconds);
    // A first run that could not start at all is a mistake to mend, not a site to keep.
    if (!loop || status == 2)
        return status;
    return loop->Run(&generator, status);
}

int run_help(int, char**)
{
    std::fputs(kUsage, stdout);
    return 0;
}

int run_version(int, char**)
{
    std::printf("murvatek %s\n", MURVATEK_VERSION);
    return 0;
}

struct Mode {
    const char* option;
    int (*run)(int argc, char** argv);
};

// In order of precedence: a request for help wins over everything else on the line.
constexpr Mode kModes[] = {
    {"--help", run_help},
    {"-h", run_help},
    {"--version", run_version},
    {"--generate", run_generate},
};

} // namespace

const char* CommandLineUsage()
{
    return kUsage;
}

int RunCommandLine(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A mode option may stand anywhere on the line, so options may come first.
    for (const Mode& mode : kModes) {
        for (int i = 1; i < argc; i++) {
            size_t length = std::strlen(mode.option);
            if (std::strncmp(argv[i], mode.option, length) == 0 &&
                (argv[i][length] == 0 || argv[i][length] == '='))
                return mode.run(argc, argv);
        }
    }
    // Without a mode the line can only be a generation run missing its source, or a mistake;
    // the run's own checks say which.
    return run_generate(argc, argv);
}
