// ProgramArguments: the program's command line, read once, in the order it was given.
//
// Every option of every mode is known here, so one reading serves them all (getopt_long:
// "--target DIR" and "--target=DIR" alike, an unambiguous start of a name for the name); each
// mode then takes what it understands and counts the rest as mistakes, in their order.
#pragma once

#include <string>
#include <vector>

enum class ProgramOption {
    // The generation run's.
    Generate,
    Target,
    Index,
    Title,
    Color,
    NoColor,
    Image,
    Icons,
    OwnIcons,
    Absolute,
    OneFileSystem,
    Style,
    Language,
    Sort,
    Reverse,
    Readme,
    Exclude,
    ExcludeFrom,
    HideDotfiles,
    Prune,
    Json,
    Layout,
    Watch,
    // The window's.
    Headless,
    Screenshot,
    // Modes of their own.
    Help,
    Version,
};

struct ProgramArgument {
    enum class Kind {
        Option,       // a known option, with its value when it takes one
        MissingValue, // a known option that needs a value and has none
        Unknown,      // no option of any mode, or one given a value it does not take
        Plain,        // not an option: a folder or a mistake
        EndOfOptions, // "--": what follows is plain, whatever it looks like
    };
    Kind kind;
    ProgramOption option = ProgramOption::Generate; // for Option and MissingValue
    std::string value;                              // the option's value, or the plain text
    // For messages: the argument as typed for an option ("--title"), or where a mistake was
    // noticed.
    std::string text;
};

class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);

    const std::vector<ProgramArgument>& Items() const { return fItems; }
    bool Has(ProgramOption option) const;

private:
    std::vector<ProgramArgument> fItems;
};
