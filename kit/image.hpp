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

// The picture at half its width and height, each pixel the rounded mean of
// a 2x2 block.
pictures::Image half_size(const pictures::Image &img);

// Size and frame count (1 unless animated) read from a PNG's chunks.
struct PngInfo {
   unsigned w = 0, h = 0, frames = 0;
};
PngInfo png_info(const std::string &path);

// Where two pictures differ. Empty when they are the same.
struct Mismatch {
   struct Pixel {
      int x, y;
      pictures::Rgb expected, got;
   };
   bool size_differs = false;
   int tolerance = 0;
   long count = 0;
   int left = 0, top = 0, right = -1, bottom = -1; // bounding box
   std::vector<Pixel> first;                       // the first few
   pictures::Image expected, got;

   explicit operator bool() const
   {
      return size_differs || count > 0;
   }
   // Counts one more differing pixel (also one that the pictures, at 8
   // bits a channel, cannot show).
   void add(int x, int y);
   // Sizes, the number of differing pixels, their bounding box and the
   // first few with both values.
   std::string describe() const;
   // Writes expected.png, got.png and diff.png (differing pixels in red
   // over a faint copy of the expected picture) into `dir`, and returns
   // describe() followed by their paths.
   std::string save(const std::string &dir) const;
};

// Channels may differ by up to `tolerance`; 0 means exactly equal.
Mismatch compare(const pictures::Image &expected, const pictures::Image &got,
                 int tolerance = 0);

} // namespace kit
