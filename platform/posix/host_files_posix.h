// Linux side only: the host spelling of a path whose components the game may
// name in another case. Shared by every file open of this layer.
#pragma once
#include <string>

// `path` with "\\" turned into "/" and each component that does not exist as
// written replaced by an entry of its folder that matches it without regard
// to case (the exact spelling wins; "." and ".." are never matched). Missing
// components are kept as written, so the result also names files to create.
std::string posix_resolve_case(const std::string& path);
