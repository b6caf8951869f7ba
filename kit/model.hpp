// The independent reference: what the screen must show, worked out from the
// pictures and the library's rules for packing, tinting, stretching and
// blending. Pixels are packed as the library's X11 driver packs them (red
// in the high bits, blue in the low ones) at 15, 16, 24 or 32 bits.
#pragma once

#include "pictures.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace model {

using pictures::Image;
using pictures::Rgb;

// The colour the program multiplies its picture by for the backdrop: a
// darkening blue tint.
inline constexpr Rgb tint_colour = {32, 16, 128};
// How many times each frame draws the sprite, each draw over the last.
inline constexpr int draws_per_frame = 112;
// The demo's screen, the same at every depth.
inline constexpr int screen_w = 640;
inline constexpr int screen_h = 480;

// Which channel the library packs in the high bits. Its X11 driver packs
// red there when the server's visual is one it knows (15, 16, 24 or 32
// bits); on other visuals, a 30-bit one among them, and with no display, it
// keeps its own default, blue high. The order decides where the alpha
// blender's arithmetic borrows between channels, and which channel its
// 15-bit fault hits.
enum class Order { red_high, blue_high };

// Where a depth's pixels keep each channel: its width in bits and its
// shift in the pixel value.
struct Format {
   int rbits, gbits, bbits, rshift, gshift, bshift;
};
Format format(int depth, Order order = Order::red_high);

// makecol at a depth: each channel keeps its top 5, 6 or 8 bits.
std::uint32_t pack(int depth, Rgb c, Order order = Order::red_high);
// getr/getg/getb at a depth: a 5- or 6-bit channel is widened by repeating
// its top bits below it (widen_repeat).
Rgb unpack(int depth, std::uint32_t p, Order order = Order::red_high);
std::uint8_t widen_repeat(unsigned v, int bits);

// The multiply blender at full strength: channel by channel c * tint / 256.
std::uint32_t multiply(int depth, std::uint32_t picture, Rgb tint,
                       Order order = Order::red_high);

// One pixel of a 32-bit sprite (alpha in the top byte) drawn translucently
// over a pixel of the given depth with the alpha blender. The arithmetic is
// the library's packed integer arithmetic, truncation included; at 15 bits
// the library loses the middle bit of the sprite's highest-packed channel
// (red's value 4 of 31, in the usual order).
std::uint32_t alpha_over(int depth, std::uint32_t sprite, std::uint32_t dst,
                         Order order = Order::red_high);

// The alpha a mask pixel gives: half its brightness sum, less 128, at least 0.
int mask_alpha(Rgb mask_pixel);

// A picture as the library holds it at a depth.
struct Screen {
   int depth = 32;
   Order order = Order::red_high;
   int w = screen_w, h = screen_h;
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
// Its pixels are greys (red, green and blue alike): throws
// std::invalid_argument for any other colour, which such a file cannot hold.
Image as_loaded_grey(const Image &grey);

// The picture at a depth, multiplied by the tint, at its own size.
Screen tinted(int depth, const Image &picture, Order order = Order::red_high);

// The caption's text at a depth, "640x480, 16bpp".
std::string caption_text(int depth);

// The backdrop: the tinted picture stretched over the screen, with the
// caption in white at the top-left. The caption comes as the pixels the
// library's font lights for caption_text, white on black (kit::text_mask
// draws them): the model leaves the font to the library.
Screen backdrop(int depth, const Image &picture, const Image &caption,
                Order order = Order::red_high);

// The 32-bit sprite: the picture's colours after a round trip through the
// screen's depth, with alpha from the mask (254 where the mask has no pixel).
struct Sprite {
   int w, h;
   std::vector<std::uint32_t> px;
};
Sprite sprite(int depth, const Image &picture, const Image &mask,
              Order order = Order::red_high);

// One frame: the sprite centred on the pointer, drawn draws_per_frame times.
Screen frame(const Screen &backdrop, const Sprite &sprite, int pointer_x,
             int pointer_y);

// Whether this machine keeps the high byte of a word first (s390x).
bool big_endian_machine();

// What a 16-bit server shows of a 24-bit screen when the program runs on a
// big-endian machine, as measured on s390x: the library's conversion takes
// a pixel's three bytes (red, green, blue) and the next pixel's first as
// one word, and so shows the pixel's green as red, its blue as green and
// the next pixel's red as blue (at a row's end the next row's first pixel,
// after the last pixel 0). A fault of the library's; on little-endian
// machines, and at the other depths, the conversion is right.
Screen big_endian_24_to_16(const Screen &s);

// The w x h part of a screen from (left, top) on: what a
// smaller X screen shows of it.
Screen part(const Screen &s, int left, int top, int w, int h);

// A channel (0 red, 1 green, 2 blue) of the library's pixel at a depth as
// its X11 driver writes it into a visual with `server_bits` for it, as
// measured on 16- and 30-bit servers: cut to its top bits where the server
// has fewer, else scaled to the server's range and rounded down (v * 1023 /
// 31 on a 10-bit channel), but for 15-bit green on a 16-bit server, which
// becomes 2 v + 1.
unsigned to_visual(int depth, int channel, unsigned v, int server_bits);

// The library's screen as its X11 driver shows it on an 8-bit PseudoColor
// server, as a 32-bit screen of the colours shown, measured at every depth.
// The driver fills the colour map with a cube of 8 reds, 8 greens and 4
// blues (pixel value red << 5 | green << 2 | blue, each level's colour its
// bits repeated, 1 of 7 as 36) and shows each channel of a pixel, of n
// bits at its depth, at the level v * (levels - 1) / (2^n - 1), rounded
// down. On such a visual the library keeps its own order, blue high.
Screen in_colour_cube(const Screen &s);

} // namespace model
