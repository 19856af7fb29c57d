// TModernPage: the modern page of one folder, for today's browsers.
//
// A pure function of one folder's facts and the run's settings: UTF-8 text, a heading with the
// way from the root, a table with column headers, dates and exact sizes, decoded descriptions,
// light and dark themes and a small script that sorts and filters; complete without the script.
#pragma once

#include "mainform/TFolderFacts.h"

#include <memory>

// The modern page row by row, for a page written while its rows are made.
std::unique_ptr<TPageBuilder> modern_page_builder(const TSiteSettings& settings);
void build_modern_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out);
