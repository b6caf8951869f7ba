// Pictures on disk: PNG files read and written in one place.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

void write_png(const std::string &path, const pictures::Image &img);
pictures::Image read_png(const std::string &path);

} // namespace kit
