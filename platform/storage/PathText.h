// Lexical path helpers of the storage layer (namespace platform: not for the system's code).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Makes the path absolute (against the working folder), folds repeated "/", drops "." parts
// and a trailing "/". ".." parts are kept: folding them needs the file system.
std::string NormalizePath(std::string_view path);

// The canonical path with every link followed, or "" when some part of it does not exist.
std::string RealPath(const std::string& path);
// The canonical path of what an open descriptor refers to, or "" when the kernel cannot tell.
std::string PathOfDescriptor(int fd);

// The path with its ".." parts resolved through the file system where it exists.
std::string ResolveDotDot(const std::string& normalized);

// The last component ("" for "/") and everything before it ("/" for "/x", "" for "/").
std::string_view LeafOf(std::string_view path);
std::string ParentOf(std::string_view path);

// Joins a folder and a name with exactly one "/".
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace platform
