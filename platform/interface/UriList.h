// What files dragged from other programs are called on the way: a text/uri-list (RFC 2483),
// one URI a line, and the local paths it names.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The path a file: URI names on this machine: percent-decoded, absolute, its host empty,
// "localhost" or this machine's own name. False for any other URI (another scheme, another
// host, a broken %-escape, a NUL).
bool local_path_of_uri(const std::string& uri, std::string* path);

// The local paths of a text/uri-list, in its order: lines end in CR LF (a lone LF is taken
// too), lines starting with "#" are comments, and URIs that name no local file are left out.
std::vector<std::string> local_paths_of_uri_list(const std::string& text);

} // namespace platform
