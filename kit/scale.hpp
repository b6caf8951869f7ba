// Pictures made smaller, for figures, icons and animations.
#pragma once

#include "pictures.hpp"

namespace kit {

// The picture made smaller, to w x h: each pixel the mean of the area of
// the picture it covers, rounded to nearest.
pictures::Image scaled_down(const pictures::Image &img, int w, int h);
// scaled_down to half the width and height: each pixel the rounded mean of
// a 2x2 block.
pictures::Image half_size(const pictures::Image &img);

} // namespace kit
