// The program's source, compiled here with its main renamed, so that the
// check tested and fuzzed is exactly the one the program runs.
#include "header_check.hpp"

#define main veilsprite_main
#include "../src/veilsprite.cpp"
#undef main

namespace kit {

bool pcx_is_loadable(const std::string &path)
{
   return ::pcx_is_loadable(path.c_str()) != 0;
}

} // namespace kit
