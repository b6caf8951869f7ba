// The plain reference the program's checked loading is held to: which PCX
// files the program loads, worked out without the library.
#pragma once

#include <string>

namespace kit {

// The verdict of pcx_is_loadable (checked_loading.hpp), reached the plain
// way: the whole file in memory, its header read and its pixel data walked
// a byte at a time. The program leaves the walk to the library's own reader
// and only notes where that reader's reads go; the two agree on every file.
bool reference_pcx_is_loadable(const std::string &path);

} // namespace kit
