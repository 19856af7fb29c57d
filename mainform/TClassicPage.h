// TClassicPage: the classic page of one folder, the written format byte for byte.
//
// A pure function of one folder's facts and the run's settings: the head with the title and
// the body's colours, a row per sub-folder and per file in one of the six written variants,
// and the foot.
#pragma once

#include "mainform/TFolderFacts.h"

#include <memory>

// The classic page row by row, for a page written while its rows are made.
std::unique_ptr<TPageBuilder> classic_page_builder(const TSiteSettings& settings);
void build_classic_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out);
