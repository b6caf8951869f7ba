// Pictures on disk and pictures compared: PNG and animated PNG, read and
// written in one place, and a comparison that shows where two pictures
// differ.
#pragma once

#include "pictures.hpp"

#include <string>
#include <vector>

namespace kit {

void write_png(const std::string &path, const pictures::Image &img);
pictures::Image read_png(const std::string &path);

// An animated PNG: every frame the same size, shown `delay_ms` each, looping.
void write_apng(const std::string &path,
                const std::vector<pictures::Image> &frames, int delay_ms);

// The picture made smaller, to w x h: each pixel the mean of the area of
// the picture it covers, rounded to nearest.
pictures::Image scaled_down(const pictures::Image &img, int w, int h);
// scaled_down to half the width and height: each pixel the rounded mean of
// a 2x2 block.
pictures::Image half_size(const pictures::Image &img);

// Size and frame count (1 unless animated) read from a PNG's chunks.
struct PngInfo {
   unsigned w = 0, h = 0, frames = 0;
};
PngInfo png_info(const std::string &path);

// Where two pictures differ. Empty when they are the same.
struct Mismatch {
   // A differing pixel's channels, in the bits that were compared.
   struct Pixel {
      int x, y;
      unsigned expected[3], got[3];
   };
   bool size_differs = false;
   int bits[3] = {8, 8, 8}; // bits of each channel in the comparison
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
