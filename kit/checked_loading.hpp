// The program's checked loading of a picture file, callable on its own with
// the library off-screen: the loading the tests and the fuzzer hold to the
// library's own reading and to the plain reference (loading_reference.hpp).
#pragma once

#include <string>

namespace kit {

// True when the program's PCX reader gives a picture for the file at
// `path`; false when the program would report it as unreadable.
bool pcx_is_loadable(const std::string &path);

} // namespace kit
