// The program's checked loading of a picture file, callable on its own, and
// the plain reference it is held to.
#pragma once

#include <string>

namespace kit {

// True when the program's PCX reader gives a picture for the file at
// `path`; false when the program would report it as unreadable.
bool pcx_is_loadable(const std::string &path);

// The same verdict, reached the plain way, without the library: the whole
// file in memory, its header read and its pixel data walked a byte at a
// time. The program leaves the walk to the library's own reader and only
// notes where that reader's reads go; the two agree on every file.
bool reference_pcx_is_loadable(const std::string &path);

} // namespace kit
