// The program's own check of a picture file, callable on its own, and the
// plain reference it is held to.
#pragma once

#include <string>

namespace kit {

// True when the program would hand the file at `path` to the library's
// loader; false when it would report it as unreadable.
bool pcx_is_loadable(const std::string &path);

// The same verdict, reached the plain way: the whole file in memory and its
// pixel data walked a byte at a time. The program's check passes over
// stretches of pixels a word at a time; the two agree on every file.
bool reference_pcx_is_loadable(const std::string &path);

} // namespace kit
