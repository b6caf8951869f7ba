// Pictures for veilsprite: an RGB image type, a PCX writer, and the
// deterministic generators behind data/allegro.pcx and data/mysha.pcx.
// Beneath the kit: it includes nothing of the project's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct Rgb {
   std::uint8_t r, g, b;
   bool operator==(const Rgb &o) const
   {
      return r == o.r && g == o.g && b == o.b;
   }
};

struct Image {
   int w = 0, h = 0;
   std::vector<Rgb> px; // row-major, w * h

   Image() = default;
   Image(int width, int height, Rgb fill = {0, 0, 0})
       : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
   {
   }
   Rgb &at(int x, int y)
   {
      return px[static_cast<std::size_t>(y) * w + x];
   }
   const Rgb &at(int x, int y) const
   {
      return px[static_cast<std::size_t>(y) * w + x];
   }
};

// PCX bytes, version 5, run-length encoded, 8 bits per pixel. True colour
// pictures use three planes; grey pictures one plane with a grey palette.
// Each line of each plane is padded to `bytes_per_line`, by default the
// width rounded up to an even number as the format asks.
std::vector<std::uint8_t> encode_pcx_rgb(const Image &img,
                                         int bytes_per_line = 0);
std::vector<std::uint8_t> encode_pcx_grey(const Image &img,
                                          int bytes_per_line = 0);

// The grey a one-plane picture stores for a colour: its luma, rounded.
std::uint8_t grey_of(const Rgb &p);

// Sets the little-endian 16-bit field at `at`, as PCX headers hold them.
void put16(std::vector<std::uint8_t> &bytes, std::size_t at, unsigned v);

// Writes bytes to a file, replacing it; throws std::runtime_error on any
// error.
void write_file(const std::string &path, const std::vector<std::uint8_t> &b);

// The colourful picture (allegro.pcx): backdrop and sprite colours, a pane
// of stained glass.
Image make_picture(int w, int h);
// The brightness picture (mysha.pcx): a bright, soft-edged flower on black.
Image make_mask(int w, int h);

} // namespace pictures
