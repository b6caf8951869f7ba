/*
 * Works out by plain arithmetic the pixels a screen should hold. A picture is tinted, stretched
 * and captioned by backdrop(), another is joined with its mask by sprite(), and frame() blends the
 * second over the first around the pointer. Pixels are packed words whose layout format() gives,
 * so one depth and channel order must be kept through all these steps. The remaining functions
 * turn a finished screen or channel into what another pixel layout would show.
 */
#include "model.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace model {

Format format(int depth, Order order)
{
   // Depths other than 15 and 16 get 8-bit channels.
   Format f = depth == 15   ? Format{5, 5, 5, 10, 5, 0}
              : depth == 16 ? Format{5, 6, 5, 11, 5, 0}
                            : Format{8, 8, 8, 16, 8, 0};
   // Red and blue are equally wide at each depth, so swapping their shifts is enough.
   if (order == Order::blue_high)
      std::swap(f.rshift, f.bshift);
   return f;
}

std::uint8_t widen_repeat(unsigned v, int bits)
{
   // The top bits are repeated below the value, so full scale stays full: 5-bit 31 gives 248 | 7 =
   // 255, and 16 gives 128 | 4 = 132. `bits` must be 4 to 8, or a shift count goes negative.
   return static_cast<std::uint8_t>(
       bits == 8 ? v : (v << (8 - bits)) | (v >> (2 * bits - 8)));
}

std::uint32_t pack(int depth, Rgb c, Order order)
{
   Format f = format(depth, order);
   // Low bits are cut, not rounded: (255, 128, 7) at 16 bits packs to 31, 32, 0, which is 0xFC00.
   return (static_cast<std::uint32_t>(c.r >> (8 - f.rbits)) << f.rshift) |
          (static_cast<std::uint32_t>(c.g >> (8 - f.gbits)) << f.gshift) |
          (static_cast<std::uint32_t>(c.b >> (8 - f.bbits)) << f.bshift);
}

Rgb unpack(int depth, std::uint32_t p, Order order)
{
   Format f = format(depth, order);
   auto field = [&](int shift, int bits) {
      return widen_repeat((p >> shift) & ((1u << bits) - 1), bits);
   };
   return {field(f.rshift, f.rbits), field(f.gshift, f.gbits),
           field(f.bshift, f.bbits)};
}

std::uint32_t multiply(int depth, std::uint32_t picture, Rgb tint, Order order)
{
   // The tint takes the same loss of bits as a pixel of this depth. Dividing by 256 darkens even
   // under white: 255 * 255 / 256 = 254.
   Rgb p = unpack(depth, picture, order),
       t = unpack(depth, pack(depth, tint, order), order);
   return pack(depth,
               {static_cast<std::uint8_t>(p.r * t.r / 256),
                static_cast<std::uint8_t>(p.g * t.g / 256),
                static_cast<std::uint8_t>(p.b * t.b / 256)},
               order);
}

std::uint32_t alpha_over(int depth, std::uint32_t sprite, std::uint32_t dst,
                         Order order)
{
   // Unsigned 64-bit throughout, as the library computes: a negative
   // difference wraps, and the fields of one word borrow from each other.
   std::uint64_t a = sprite >> 24;
   const Rgb s = unpack(32, sprite & 0xFFFFFF, order);
   if (depth == 24 || depth == 32) {
      // Alpha 255 becomes 256 and gives the sprite's colour exactly; alpha 0 stays 0 and leaves
      // dst as it was.
      std::uint64_t n = a ? a + 1 : 0;
      std::uint64_t x = sprite & 0xFFFFFF, y = dst;
      std::uint64_t rb = ((x & 0xFF00FF) - (y & 0xFF00FF)) * n / 256 + y;
      std::uint64_t g = ((x & 0xFF00) - (y & 0xFF00)) * n / 256 + (y & 0xFF00);
      return static_cast<std::uint32_t>((rb & 0xFF00FF) | (g & 0xFF00));
   }
   // Here the weight runs from 0 to 32, so alphas 1 to 6 also leave dst unchanged.
   std::uint64_t n = a ? (a + 1) / 8 : 0;
   const std::uint64_t mask = depth == 16 ? 0x7E0F81F : 0x3E07C1F;
   std::uint64_t x = pack(depth, s, order);
   // The library's 15-bit blender loses this bit of the sprite's colour:
   // the middle bit of the channel packed highest.
   if (depth == 15)
      x &= ~std::uint64_t{0x1000};
   // Green moves to the upper half and red and blue stay below, leaving gaps between the fields so
   // one multiplication serves all three; the last line folds the halves together again.
   x = (x | (x << 16)) & mask;
   std::uint64_t y = ((dst & 0xFFFF) | (std::uint64_t{dst} << 16)) & mask;
   std::uint64_t res = ((x - y) * n / 32 + y) & mask;
   return static_cast<std::uint32_t>((res & 0xFFFF) | (res >> 16));
}

int mask_alpha(Rgb m)
{
   // Channel sums up to 257 give 0. White gives 382 - 128 = 254, so the result never reaches 255.
   int half = (m.r + m.g + m.b) / 2;
   return half < 128 ? 0 : half - 128;
}

Image Screen::rgb() const
{
   Image img(w, h);
   for (std::size_t i = 0; i < px.size(); i++)
      img.px[i] = unpack(depth, px[i], order);
   return img;
}

Image as_loaded_grey(const Image &grey)
{
   Image img = grey;
   for (Rgb &p : img.px) {
      if (p.r != p.g || p.g != p.b)
         throw std::invalid_argument(
             "a one-plane picture holds greys, not (" + std::to_string(p.r) +
             ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")");
      // Cut to six bits and widened again: 200 becomes 50, then 203, while 0 and 255 stay.
      unsigned six = p.r >> 2;
      auto v = static_cast<std::uint8_t>((six << 2) | (six >> 4));
      p = {v, v, v};
   }
   return img;
}

Screen tinted(int depth, const Image &picture, Order order)
{
   Screen s;
   s.depth = depth;
   s.order = order;
   s.w = picture.w;
   s.h = picture.h;
   for (const Rgb &p : picture.px)
      s.px.push_back(
          multiply(depth, pack(depth, p, order), tint_colour, order));
   return s;
}

std::string caption_text(int depth)
{
   return std::to_string(screen_w) + "x" + std::to_string(screen_h) + ", " +
          std::to_string(depth) + "bpp";
}

Screen backdrop(int depth, const Image &picture, const Image &caption,
                Order order)
{
   // The tint comes before the stretch and the caption after it, so the caption is neither tinted
   // nor scaled.
   const Screen t = tinted(depth, picture, order);
   Screen s;
   s.depth = depth;
   s.order = order;
   s.px.resize(static_cast<std::size_t>(s.w) * s.h);
   for (int y = 0; y < s.h; y++) {
      // The library's stretch picks source pixel floor(i * source / dest).
      int sy = static_cast<int>(static_cast<long long>(y) * t.h / s.h);
      for (int x = 0; x < s.w; x++) {
         // For a picture half as wide as the screen, x = 5 reads column 2.
         int sx = static_cast<int>(static_cast<long long>(x) * t.w / s.w);
         s.at(x, y) = t.at(sx, sy);
      }
   }
   const std::uint32_t white = pack(depth, {255, 255, 255}, order);
   for (int y = 0; y < caption.h && y < s.h; y++)
      for (int x = 0; x < caption.w && x < s.w; x++)
         if (caption.at(x, y).r)
            s.at(x, y) = white;
   return s;
}

Sprite sprite(int depth, const Image &picture, const Image &mask, Order order)
{
   Sprite sp{picture.w, picture.h, {}};
   for (int y = 0; y < picture.h; y++) {
      for (int x = 0; x < picture.w; x++) {
         // Picture pixels beyond the mask's edges count as white, hence alpha 254.
         Rgb m =
             (x < mask.w && y < mask.h) ? mask.at(x, y) : Rgb{255, 255, 255};
         // The colour passes through the screen's depth to lose its low bits, then is held in
         // 32-bit form with the alpha in the top byte.
         std::uint32_t colour = pack(
             32, unpack(depth, pack(depth, picture.at(x, y), order), order),
             order);
         sp.px.push_back(static_cast<std::uint32_t>(mask_alpha(m)) << 24 |
                         colour);
      }
   }
   return sp;
}

Screen frame(const Screen &backdrop, const Sprite &sprite, int pointer_x,
             int pointer_y)
{
   Screen s = backdrop;
   // The halves round down: a sprite 5 wide has its column 2 at the pointer.
   const int left = pointer_x - sprite.w / 2, top = pointer_y - sprite.h / 2;
   for (int y = 0; y < sprite.h; y++) {
      for (int x = 0; x < sprite.w; x++) {
         int sx = left + x, sy = top + y;
         if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h)
            continue;
         std::uint32_t p =
             sprite.px[static_cast<std::size_t>(y) * sprite.w + x];
         std::uint32_t &d = s.at(sx, sy);
         // A draw that leaves the pixel as it was leaves it so for every
         // draw after it too.
         for (int i = 0; i < draws_per_frame; i++) {
            // Each draw blends over the previous draw's result, so the order and number of draws
            // matter until the pixel settles.
            const std::uint32_t next = alpha_over(s.depth, p, d, s.order);
            if (next == d)
               break;
            d = next;
         }
      }
   }
   return s;
}

unsigned to_visual(int depth, int channel, unsigned v, int server_bits)
{
   const Format f = format(depth, Order::red_high);
   const int bits = channel == 0 ? f.rbits : channel == 1 ? f.gbits : f.bbits;
   if (server_bits <= bits)
      return v >> (bits - server_bits);
   // This case sets the added low bit even for 0, which becomes 1; the scaling below would give 0.
   if (depth == 15 && channel == 1 && server_bits == 6)
      return v << 1 | 1;
   // Scaled and rounded down, which differs from widen_repeat: 5-bit 16 gives 16 * 255 / 31 = 131,
   // not 132.
   return v * ((1u << server_bits) - 1) / ((1u << bits) - 1);
}

bool big_endian_machine()
{
   const std::uint16_t word = 1;
   unsigned char first;
   std::memcpy(&first, &word, 1);
   return first == 0;
}

Screen big_endian_24_to_16(const Screen &s)
{
   Screen out = s;
   for (std::size_t i = 0; i < s.px.size(); i++) {
      const std::uint32_t next = i + 1 < s.px.size() ? s.px[i + 1] : 0;
      // The bytes move up by one and the next pixel's top byte fills the gap, across row ends too:
      // 0x112233 before 0x445566 becomes 0x223344. The last pixel gets 0.
      out.px[i] = (s.px[i] & 0xFFFF) << 8 | (next >> 16 & 0xFF);
   }
   return out;
}

Screen part(const Screen &s, int left, int top, int w, int h)
{
   Screen out{s.depth, s.order, w, h, {}};
   out.px.resize(static_cast<std::size_t>(w) * h);
   // Nothing is clipped here, so the rectangle must lie within `s`.
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         out.at(x, y) = s.at(left + x, top + y);
   return out;
}

} // namespace model

namespace model {

Screen in_colour_cube(const Screen &s)
{
   Screen out{32, Order::red_high, s.w, s.h, {}};
   out.px.resize(s.px.size());
   const Format f = format(s.depth, s.order);
   const int bits[3] = {f.rbits, f.gbits, f.bbits},
             shift[3] = {f.rshift, f.gshift, f.bshift},
             cube_bits[3] = {3, 3, 2};
   for (std::size_t i = 0; i < s.px.size(); i++) {
      std::uint8_t c[3];
      for (int k = 0; k < 3; k++) {
         const unsigned max = (1u << bits[k]) - 1,
                        levels = (1u << cube_bits[k]) - 1;
         // Rounds down to one of 8 levels for red and green or 4 for blue: 5-bit red 16 gives 16 *
         // 7 / 31 = 3.
         const unsigned level = ((s.px[i] >> shift[k]) & max) * levels / max;
         // The level's bits repeated down the byte.
         unsigned v = 0;
         // Level 3 in three bits lands at shifts 5, 2 and -1: 96 | 12 | 1 = 109. The negative
         // shift keeps the top bits of the last copy.
         for (int at = 8 - cube_bits[k]; at > -cube_bits[k]; at -= cube_bits[k])
            v |= at >= 0 ? level << at : level >> -at;
         c[k] = static_cast<std::uint8_t>(v);
      }
      out.px[i] = pack(32, {c[0], c[1], c[2]});
   }
   return out;
}

} // namespace model
