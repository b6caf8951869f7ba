// Animated PNG: an encoder, and a reader of the size and frame count in a
// PNG's chunks.
#pragma once

#include "pictures.hpp"

#include <string>
#include <vector>

namespace kit {

// An animated PNG: every frame the same size, shown `delay_ms` each, looping.
void write_apng(const std::string &path,
                const std::vector<pictures::Image> &frames, int delay_ms);

// Size and frame count (1 unless animated) read from a PNG's chunks.
struct PngInfo {
   unsigned w = 0, h = 0, frames = 0;
};
PngInfo png_info(const std::string &path);

} // namespace kit
