// TJsonPage: one folder's facts as a JSON document, for scripts and search boxes.
//
// A pure function of one folder's facts and the run's settings, like the page builders: the
// same rows, links and decoded descriptions as the modern page, in one schema (the README's
// "The folder as JSON" names every field), so a site can be read without scraping its HTML.
// The text is UTF-8 whatever bytes the names hold, and the same facts always give the same
// bytes.
#pragma once

#include "mainform/TFolderFacts.h"

#include <memory>
#include <string>
#include <string_view>

// The document row by row, for one written while its rows are made.
std::unique_ptr<TPageBuilder> json_page_builder(const TSiteSettings& settings);
void build_json_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out);

// `bytes` as a JSON string, quotes included: well-formed UTF-8 as it is, each byte that is not
// part of a well-formed sequence as U+FFFD, '"' and '\' escaped, controls (C0, DEL, C1) and the
// line and paragraph separators as \uXXXX.
std::string json_string(std::string_view bytes);

// `bytes` as a URL reference would carry them: every byte but the unreserved ASCII letters,
// digits, "-", ".", "_", "~" and the "/" between segments as %XX.
std::string json_percent_encoded(std::string_view bytes);

// Seconds since the epoch as RFC 3339 in UTC ("2001-09-09T01:46:40Z"); "" when the time falls
// outside the years 0000 to 9999 that the format can write.
std::string rfc3339_utc(int64 seconds);
