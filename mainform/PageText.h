// PageText: the conversions that turn names and paths into the text of a page.
//
// Pure functions of bytes: the page builders use them, and the generator's written operations
// (konv1, konv2, konv3, relative ...) are these functions with their results left in the
// result slots.
#pragma once

#include "platform/support/BString.h"

#include <string>
#include <string_view>

// The last component of a path ("" for "/"), and everything before it ("/" for "/x").
std::string_view path_leaf(std::string_view path);
std::string_view path_parent(std::string_view path);

// The name of the JSON beside a page: its ".html" as ".json", or ".json" added.
std::string json_name_of(std::string_view pageName);

// Blanks to "_": a page file name.
std::string page_file_name(std::string_view text);
// A name as page text: "&", "<", ">", '"' as entities, the Hungarian letters as named
// entities, every other character outside ASCII as a numeric reference.
std::string shown_name(std::string_view text);
void append_shown_name(std::string& out, std::string_view text);
// A path as the value of an href or src attribute: every byte outside plain ASCII and every
// character with a meaning in a link percent-encoded, "&" as "&amp;".
std::string link_text(std::string_view text);
void append_link_text(std::string& out, std::string_view text);
// `path` as seen from the folder `base` ("../src/a.txt"); both absolute, else `path` itself.
std::string relative_path(std::string_view path, std::string_view base);
// The picture path relative to the target folder: "folder/" taken out wherever it stands.
std::string picture_path_in(std::string_view path, std::string_view folder);
// "512 B", "3 KB", "1.50 MB".
std::string byte_size_text(int64 size);
// Text from the file system or an archive as page text: "&", "<", ">", '"' as entities.
std::string escaped_text(std::string_view text);
void append_escaped_text(std::string& out, std::string_view text);
