// ModernStyle: the style sheet and the script every modern page carries inline.
//
// Inline, so a page works opened from disk and served alike and loads nothing from outside;
// small, because every folder's page carries them. The page is complete without the script:
// it only sorts by a column when its header is clicked and narrows the rows to a filter.
#pragma once

#include <string_view>

// Light and dark themes, readable type, no fixed cell widths; under 40em wide (a phone) each
// row stacks its cells. The page's own colour and picture are set after it.
extern const std::string_view kModernStyle;

// Sorts the rows of the table "list" (body "rows", folders first) when a column header is
// clicked and shows the filter box "filter" (in "tools", hidden until the script runs).
extern const std::string_view kModernScript;
