// One pass of getopt_long over argv, returning arguments in their order ("-" leading the
// option string), so what is plain and what follows "--" keep their places among the options.
#include "app/ProgramArguments.h"

#include <cstring>
#include <getopt.h>

namespace {

// Far above the character codes getopt_long answers with (1, ':', '?', 'h'), so an option's code
// cannot be taken for one of them. Generate is 1000, Target 1001, Version 1026.
constexpr int kFirst = 1000;

constexpr int code(ProgramOption option)
{
    return kFirst + int(option);
}

// With a null flag, getopt_long returns the last field as its answer. The zeroed entry ends the
// table and must stay last.
const option kOptions[] = {
    {"generate", required_argument, nullptr, code(ProgramOption::Generate)},
    {"target", required_argument, nullptr, code(ProgramOption::Target)},
    {"index", required_argument, nullptr, code(ProgramOption::Index)},
    {"title", required_argument, nullptr, code(ProgramOption::Title)},
    {"bgcolor", required_argument, nullptr, code(ProgramOption::Color)},
    {"no-bgcolor", no_argument, nullptr, code(ProgramOption::NoColor)},
    {"bgimage", required_argument, nullptr, code(ProgramOption::Image)},
    {"icons", required_argument, nullptr, code(ProgramOption::Icons)},
    {"own-icons", no_argument, nullptr, code(ProgramOption::OwnIcons)},
    {"absolute-links", no_argument, nullptr, code(ProgramOption::Absolute)},
    {"one-file-system", no_argument, nullptr, code(ProgramOption::OneFileSystem)},
    {"style", required_argument, nullptr, code(ProgramOption::Style)},
    {"lang", required_argument, nullptr, code(ProgramOption::Language)},
    {"sort", required_argument, nullptr, code(ProgramOption::Sort)},
    {"reverse", no_argument, nullptr, code(ProgramOption::Reverse)},
    {"readme", no_argument, nullptr, code(ProgramOption::Readme)},
    {"exclude", required_argument, nullptr, code(ProgramOption::Exclude)},
    {"exclude-from", required_argument, nullptr, code(ProgramOption::ExcludeFrom)},
    {"hide-dotfiles", no_argument, nullptr, code(ProgramOption::HideDotfiles)},
    {"prune", no_argument, nullptr, code(ProgramOption::Prune)},
    {"json", no_argument, nullptr, code(ProgramOption::Json)},
    {"layout", required_argument, nullptr, code(ProgramOption::Layout)},
    {"watch", no_argument, nullptr, code(ProgramOption::Watch)},
    {"headless", no_argument, nullptr, code(ProgramOption::Headless)},
    {"screenshot", required_argument, nullptr, code(ProgramOption::Screenshot)},
    // "--help=..." asks for help all the same.
    {"help", optional_argument, nullptr, code(ProgramOption::Help)},
    {"version", optional_argument, nullptr, code(ProgramOption::Version)},
    {nullptr, 0, nullptr, 0},
};

// The option a getopt_long answer stands for (for ':', the one whose value is missing, which
// getopt_long names in optopt), or false.
bool option_of(int answer, ProgramOption* option)
{
    // For a final "--title" without a value the answer is ':' and optopt holds 1003, which gives
    // Title.
    int value = answer == ':' ? optopt : answer;
    if (value == 'h') {
        *option = ProgramOption::Help;
        return true;
    }
    // Version has to remain the last enumerator: an option added after it would lie past this
    // bound and be reported as unknown.
    if (value < kFirst || value > code(ProgramOption::Version))
        return false;
    *option = ProgramOption(value - kFirst);
    return true;
}

} // namespace

ProgramArguments::ProgramArguments(int argc, char** argv)
{
    using Kind = ProgramArgument::Kind;
    // Keeps getopt from printing its own messages; mistakes become items for the caller to report.
    opterr = 0;
    // 0, not 1: getopt starts afresh, forgetting a reading left half-way.
    optind = 0;
    for (;;) {
        // Where the coming argument starts, noted before the call moves optind. On the first round
        // optind is still 0, though reading starts at argv[1].
        int at = optind == 0 ? 1 : optind;
        // The ':' makes a missing value come back as ':' instead of '?', which sets it apart from
        // an unknown option.
        int answer = getopt_long(argc, argv, "-:h", kOptions, nullptr);
        if (answer == -1) {
            // Ended by "--": the rest is plain.
            if (optind == at + 1 && at < argc && std::strcmp(argv[at], "--") == 0) {
                fItems.push_back({Kind::EndOfOptions, {}, {}, "--"});
                // In "murvatek -- --watch", at is 1 and optind 2, so "--watch" is kept as plain
                // text.
                for (int i = optind; i < argc; i++)
                    fItems.push_back({Kind::Plain, {}, argv[i], argv[i]});
            }
            break;
        }
        ProgramArgument item{Kind::Option, {}, {}, at < argc ? argv[at] : ""};
        ProgramOption option;
        if (answer == 1) {
            item.kind = Kind::Plain;
            item.value = optarg;
            item.text = optarg;
        } else if (answer == ':' && option_of(answer, &option)) {
            item.kind = Kind::MissingValue;
            item.option = option;
            // optind is already past the option, so the element before it is the one that lacks
            // its value.
            item.text = argv[optind - 1];
        } else if (answer == '?' || !option_of(answer, &option)) {
            // '?' also covers a value given to an option that takes none ("--watch=1") and a start
            // that fits several names ("--i" for --index and --icons).
            item.kind = Kind::Unknown;
            item.text = argv[optind - 1];
        } else {
            // Filled in by the option_of call in the condition just above, which has to run before
            // this branch.
            item.option = option;
            // optarg is null for an option without a value, and a std::string cannot be made from
            // null.
            item.value = optarg ? optarg : "";
        }
        fItems.push_back(std::move(item));
    }
    // getopt's position is global to the process, so it is left reset for the next reading; two
    // readings must not overlap.
    optind = 0;
}

bool ProgramArguments::Has(ProgramOption option) const
{
    for (const ProgramArgument& item : fItems) {
        // The kind is tested as well because option defaults to Generate: by option alone, a plain
        // folder would count as --generate. An option that lacks its value does not count as
        // given.
        if (item.kind == ProgramArgument::Kind::Option && item.option == option)
            return true;
    }
    return false;
}
