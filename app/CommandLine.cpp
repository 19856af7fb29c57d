// The command line front end.
//
// The command line is read once (ProgramArguments), and its mode looked up in one table: help,
// version, the window, or a generation run. A generation run answers the run's inputs from the
// arguments, with the window's defaults, and reports on the terminal
// through its CommandLineHost: a progress line on stderr while it works (only on a terminal),
// each thing that could not be read or written on stderr, and a one-line summary on stdout.
// Every name or typed value a message repeats goes through terminal_text. With --watch the
// first run is followed by WatchLoop, which runs again whenever the tree changes.
#include "app/CommandLine.h"

#include "app/CommandLineHost.h"
#include "app/Murvatek.h"
#include "app/ProgramArguments.h"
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
#include <iterator>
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

int run_generate(const ProgramArguments& arguments)
{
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

    // Plain arguments are refused once every option has been looked at, as getopt leaves them.
    const ProgramArgument* plain = nullptr;
    for (const ProgramArgument& argument : arguments.Items()) {
        using Kind = ProgramArgument::Kind;
        if (argument.kind == Kind::Plain) {
            plain = plain ? plain : &argument;
            continue;
        }
        if (argument.kind == Kind::EndOfOptions)
            continue;
        if (argument.kind == Kind::Unknown)
            return usage_error("unknown option '" + argument.text + "'");
        if (argument.kind == Kind::MissingValue && argument.option != ProgramOption::Screenshot)
            return usage_error("option '" + argument.text + "' needs a value");
        const char* optarg = argument.value.c_str();
        switch (argument.kind == Kind::Option ? argument.option : ProgramOption::Screenshot) {
        case ProgramOption::Generate:
            settings.source = optarg;
            haveSource = true;
            break;
        case ProgramOption::Target:
            settings.target = optarg;
            if (settings.target.empty())
                return usage_error("the target folder is empty");
            break;
        case ProgramOption::Index:
            settings.index = optarg;
            if (settings.index.empty())
                return usage_error("the index file name is empty");
            break;
        case ProgramOption::Title:
            settings.title = optarg;
            break;
        case ProgramOption::Color:
            // The colour is written into every page's body tag as typed: only a colour may go.
            if (!is_html_color(optarg))
                return usage_error(
                    std::string("--bgcolor takes #rgb, #rrggbb or an HTML colour name, not '") +
                    optarg + "'");
            settings.color = optarg;
            colorGiven = true;
            break;
        case ProgramOption::NoColor:
            noColor = true;
            break;
        case ProgramOption::Image:
            settings.image = optarg;
            o3 = 1;
            break;
        case ProgramOption::Icons: {
            IconChoice icons;
            if (!choose("--icons", optarg, kIconChoices, &icons, &message))
                return usage_error(message);
            kikon = icons != IconChoice::None;
            if (kikon)
                mini = icons == IconChoice::Mini;
            break;
        }
        case ProgramOption::OwnIcons:
            tikon = false;
            break;
        case ProgramOption::Absolute:
            o2 = 1;
            break;
        case ProgramOption::OneFileSystem:
            oneFileSystem = true;
            break;
        case ProgramOption::Style:
            if (!choose("--style", optarg, kStyleChoices, &settings.style, &message))
                return usage_error(message);
            break;
        case ProgramOption::Language: {
            const char* language;
            if (!choose("--lang", optarg, kLanguageChoices, &language, &message))
                return usage_error(message);
            settings.language = language;
            languageGiven = true;
            break;
        }
        case ProgramOption::Sort:
            if (!choose("--sort", optarg, kSortChoices, &settings.sort, &message))
                return usage_error(message);
            break;
        case ProgramOption::Reverse:
            settings.reverse = true;
            break;
        case ProgramOption::Readme:
            settings.readme = true;
            break;
        case ProgramOption::Exclude:
            exclusions.Add(optarg);
            break;
        case ProgramOption::ExcludeFrom: {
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
        case ProgramOption::HideDotfiles:
            exclusions.SetHideDotfiles(true);
            break;
        case ProgramOption::Prune:
            prune = true;
            break;
        case ProgramOption::Json:
            json = true;
            break;
        case ProgramOption::Layout:
            if (!choose("--layout", optarg, kLayoutChoices, &layout, &message))
                return usage_error(message);
            break;
        case ProgramOption::Watch:
            watch = true;
            break;
        default:
            // The window's options (and a --screenshot without its file) are none of a run's.
            return usage_error("unknown option '" + argument.text + "'");
        }
    }
    if (plain)
        return usage_error("unexpected argument '" + plain->value + "'");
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

int run_help(const ProgramArguments&)
{
    std::fputs(kUsage, stdout);
    return 0;
}

int run_version(const ProgramArguments&)
{
    std::printf("murvatek %s\n", MURVATEK_VERSION);
    return 0;
}

bool asks_for_help(const ProgramArguments& arguments)
{
    return arguments.Has(ProgramOption::Help);
}

bool asks_for_version(const ProgramArguments& arguments)
{
    return arguments.Has(ProgramOption::Version);
}

// Nothing but the window's options and plain arguments (a folder to open, as a file manager's
// "Open with" gives it).
bool asks_for_the_window(const ProgramArguments& arguments)
{
    using Kind = ProgramArgument::Kind;
    for (const ProgramArgument& argument : arguments.Items()) {
        bool windows = argument.option == ProgramOption::Headless
            || argument.option == ProgramOption::Screenshot;
        bool fits = argument.kind == Kind::Plain ? argument.value.rfind('-', 0) != 0
            : argument.kind == Kind::Option || argument.kind == Kind::MissingValue ? windows
                                                                                   : false;
        if (!fits)
            return false;
    }
    return true;
}

bool always(const ProgramArguments&)
{
    return true;
}

struct Mode {
    const char* name;
    bool (*chosen)(const ProgramArguments& arguments);
    int (*run)(const ProgramArguments& arguments);
};

// The program's modes, in order of precedence: a request for help wins over everything else
// on the line. Without a mode of its own the line is a generation run, perhaps missing its
// source, or a mistake; the run's own checks say which.
constexpr Mode kModes[] = {
    {"help", asks_for_help, run_help},
    {"version", asks_for_version, run_version},
    {"window", asks_for_the_window, RunWindowProgram},
    {"generate", always, run_generate},
};

const Mode& mode_of(const ProgramArguments& arguments)
{
    for (const Mode& mode : kModes) {
        if (mode.chosen(arguments))
            return mode;
    }
    return kModes[std::size(kModes) - 1];
}

} // namespace

const char* CommandLineUsage()
{
    return kUsage;
}

const char* ProgramMode(const ProgramArguments& arguments)
{
    return mode_of(arguments).name;
}

int RunProgram(int argc, char** argv)
{
    ProgramArguments arguments(argc, argv);
    return mode_of(arguments).run(arguments);
}
