// The independent reference: what the screen must show, worked out from the
// pictures and the library's rules for packing, tinting, stretching and
// blending. Pixels are packed as the library's X11 driver packs them (red
// in the high bits, blue in the low ones) at 15, 16, 24 or 32 bits.
#pragma once

#include "image.hpp"
#include "pictures.hpp"
#include "xclient.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace model {

using pictures::Image;
using pictures::Rgb;

// makecol at a depth: each channel keeps its top 5, 6 or 8 bits.
std::uint32_t pack(int depth, Rgb c);
// getr/getg/getb at a depth: a 5- or 6-bit channel is widened by repeating
// its top bits below it (widen_repeat).
Rgb unpack(int depth, std::uint32_t p);
std::uint8_t widen_repeat(unsigned v, int bits);

// The multiply blender at full strength: channel by channel c * tint / 256.
std::uint32_t multiply(int depth, std::uint32_t picture, Rgb tint);

// One pixel of a 32-bit sprite (alpha in the top byte) drawn translucently
// over a pixel of the given depth with the alpha blender. The arithmetic is
// the library's packed integer arithmetic, truncation included; at 15 bits
// the library loses the sprite red channel's middle bit (value 4 of 31).
std::uint32_t alpha_over(int depth, std::uint32_t sprite, std::uint32_t dst);

// The alpha a mask pixel gives: half its brightness sum, less 128, at least 0.
int mask_alpha(Rgb mask_pixel);

// A picture as the library holds it at a depth.
struct Screen {
   int depth = 32;
   int w = 640, h = 480;
   std::vector<std::uint32_t> px;
   std::uint32_t &at(int x, int y)
   {
      return px[static_cast<std::size_t>(y) * w + x];
   }
   std::uint32_t at(int x, int y) const
   {
      return px[static_cast<std::size_t>(y) * w + x];
   }
   // As 8-bit channels, as X shows it.
   Image rgb() const;
};

// A one-plane grey PCX picture after loading: its palette keeps six bits.
Image as_loaded_grey(const Image &grey);

// The backdrop: the picture at the screen's depth, multiplied by the tint,
// stretched over the screen, with the white caption at the top-left.
Screen backdrop(int depth, const Image &picture);

// The 32-bit sprite: the picture's colours after a round trip through the
// screen's depth, with alpha from the mask (254 where the mask has no pixel).
struct Sprite {
   int w, h;
   std::vector<std::uint32_t> px;
};
Sprite sprite(int depth, const Image &picture, const Image &mask);

// One frame: the sprite centred on the pointer, drawn 112 times.
Screen frame(const Screen &backdrop, const Sprite &sprite, int pointer_x,
             int pointer_y);

// Where a screenshot differs from the screen, the screen's top-left corner
// at `origin` in the shot. Each channel is compared in the bits that the
// screen's depth and the X server's visual both have: a 16-bit server holds
// the top 5, 6 and 5 bits of a 32-bit screen's channels, and a 24- or
// 30-bit server all the bits of a 15- or 16-bit screen's.
kit::Mismatch compare(const Screen &want, const kit::Frame &got,
                      kit::Point origin = {0, 0});

} // namespace model
