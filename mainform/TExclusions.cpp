// TExclusions: see the header.
#include "mainform/TExclusions.h"

void TExclusions::Add(std::string_view pattern)
{
    (void)pattern;
}

status_t TExclusions::AddFrom(std::string_view fileText)
{
    (void)fileText;
    return B_OK;
}

bool TExclusions::Excludes(std::string_view name, std::string_view pathBelowSource, bool folder) const
{
    (void)name; (void)pathBelowSource; (void)folder;
    return false;
}

bool TExclusions::Matches(std::string_view pattern, std::string_view text)
{
    return pattern == text;
}
