// The library's memory bitmaps as pictures and back, at any depth.
#pragma once

#include "pictures.hpp"

struct BITMAP;

namespace kit {

// A bitmap's pixels as 8-bit channels, by getr/getg/getb at its depth.
pictures::Image to_image(BITMAP *b);
// A new bitmap of the depth holding the picture, by makecol at that depth.
// Throws when the library has no memory for it.
BITMAP *from_image(const pictures::Image &img, int depth);

} // namespace kit
