// DescriptionText: the texts that describe files (an archive's FILE_ID.DIZ, a folder's
// descript.ion) as a modern page shows them.
//
// Pure functions of bytes. The walk finds the texts and hands them over as they are; these
// decode and parse them, so the walk never formats text and a page never reads a file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The description as UTF-8: well-formed UTF-8 as it is, anything else read as code page 437,
// the code page FILE_ID.DIZ files were written in. Controls other than tab and the line
// breaks are left out, and so is everything after a DOS end-of-file mark (0x1A).
std::string description_utf8(std::string_view bytes);

// The description as page text: decoded as above, "&", "<", ">", '"' as entities, each line
// break (CR LF, LF or CR) as <br>, blank lines at the end left out.
std::string description_html(std::string_view bytes);

// The entries of a descript.ion file, in the file's order: (file name, description) pairs.
//
// Each line is a file name, in double quotes when it holds blanks, then blanks or tabs, then
// the text; lines end in LF or CR LF. A 4DOS extended description keeps its hidden part after
// a 0x04 byte; only the visible text before it is kept. A line without a name or without a
// text gives no entry, and the file ends at a 0x1A byte. A name that stands on several lines
// keeps its first line, as a reader looking a name up from the top finds that one. Names are
// compared byte for byte; texts are the bytes as found (description_html decodes them).
std::vector<std::pair<std::string, std::string>> parse_descript_ion(std::string_view bytes);
