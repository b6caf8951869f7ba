// Where two pictures differ, and how a failed comparison is shown: the
// differing pixels counted and described, and the pictures left on disk.
#pragma once

#include "pictures.hpp"

#include <string>
#include <vector>

namespace kit {

// Where two pictures differ. Empty when they are the same.
struct Mismatch {
   // A differing pixel's channels, in the bits that were compared.
   struct Pixel {
      int x, y;
      unsigned expected[3], got[3];
   };
   bool size_differs = false;      // or does not fit at the origin
   int origin_x = 0, origin_y = 0; // expected's top-left corner in got
   int bits[3] = {8, 8, 8};        // bits of each channel in the comparison
   long count = 0;
   int left = 0, top = 0, right = -1, bottom = -1; // bounding box
   std::vector<Pixel> first;                       // the first few
   std::vector<bool> differs;                      // a flag a pixel
   pictures::Image expected, got;                  // as 8-bit pictures

   explicit operator bool() const
   {
      return size_differs || count > 0;
   }
   // Counts one more differing pixel, with its channels as compared (the
   // pictures, at 8 bits a channel, may show them alike).
   void add(const Pixel &p);
   // Sizes, the number of differing pixels, their bounding box and the
   // first few with both values.
   std::string describe() const;
   // Writes expected.png, got.png and diff.png (every counted pixel in red
   // over a faint copy of the expected picture) into `dir`, and returns
   // describe() followed by their paths.
   std::string save(const std::string &dir) const;
};

// Pixel by pixel, every channel exactly.
Mismatch compare(const pictures::Image &expected, const pictures::Image &got);

} // namespace kit
