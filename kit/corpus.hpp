// Hand-made PCX files, good and bad, for the robustness tests, the direct
// tests of the program's checked loading, and as the fuzzer's seeds. Where a
// case sits at one of the check's limits, its neighbour one step across the
// limit is a case too.
#pragma once

#include "pictures.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Crafted {
   enum Outcome { refused, loads };
   std::string name;
   std::vector<std::uint8_t> bytes;
   Outcome outcome;
   // Where the case is about how the library's loader reads the file: the
   // picture the file holds, as that loader shows it at 32 bits when it
   // reads the file right. Empty for the other cases.
   pictures::Image holds = {};
};

// Small unless the case is about size; 4000x3000 is the one large picture.
const std::vector<Crafted> &crafted_pictures();

} // namespace kit
