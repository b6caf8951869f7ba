// Pictures on disk: PNG files read and written in one place, and the size
// and frame count of an animated one.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

void write_png(const std::string &path, const pictures::Image &img);
pictures::Image read_png(const std::string &path);

// Size and frame count (1 unless animated) read from a PNG's chunks; all
// 0 for a file that is not a PNG. libpng here knows nothing of APNG's.
struct PngInfo {
   unsigned w = 0, h = 0, frames = 0;
};
PngInfo png_info(const std::string &path);

} // namespace kit
