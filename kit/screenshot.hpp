// A screenshot as data, apart from the X client that grabs it: the
// server's pixel values with their channel masks, the same pixels as 8-bit
// pictures, and a place on a screen.
#pragma once

#include "pictures.hpp"

#include <cstdint>
#include <vector>

namespace kit {

// A place on a screen, in pixels from its top-left corner.
struct Point {
   int x, y;
};

// An n-bit channel of an X visual spread over 0..255, rounded to nearest:
// how the kit turns any visual's pixels into 8-bit pictures.
std::uint8_t widen_rounded(unsigned v, int bits);

// A screenshot of a whole window, the root window or another: the server's
// pixel values, and the same pixels as 8-bit channels.
struct Screenshot {
   int w = 0, h = 0;
   std::vector<std::uint32_t> raw;
   pictures::Image rgb;
   std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF}; // red, green, blue
   // A channel's width in bits and its place in the pixel value.
   int bits(int c) const;
   int shift(int c) const;
   bool operator==(const Screenshot &o) const
   {
      return w == o.w && h == o.h && raw == o.raw;
   }
   bool all_black() const;
   // A picture as if grabbed from a 24-bit server.
   static Screenshot of(const pictures::Image &img);
};

} // namespace kit
