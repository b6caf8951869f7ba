// Hand-made PCX files, good and bad, for the robustness tests and as the
// fuzzer's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Crafted {
   enum Outcome { refused, loads, either };
   std::string name;
   std::vector<std::uint8_t> bytes;
   Outcome outcome;
};

// Small unless the case is about size; 4000x3000 is the one large picture.
std::vector<Crafted> crafted_pictures();

} // namespace kit
