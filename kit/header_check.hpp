// The program's own check of a picture file, callable on its own.
#pragma once

#include <string>

namespace kit {

// True when the program would hand the file at `path` to the library's
// loader; false when it would report it as unreadable.
bool pcx_is_loadable(const std::string &path);

} // namespace kit
