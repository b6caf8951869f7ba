#include "compare_screen.hpp"

#include <algorithm>
#include <vector>

namespace kit {
namespace {

// One channel as compared: where it lies in the screen's pixels and in the
// shot's, and the screen's value in the compared bits for each value it
// can take, worked out once per comparison.
struct Channel {
   int shift, bits, got_shift, got_bits, compared_bits;
   std::uint32_t got_mask;
   std::vector<unsigned> expected;

   unsigned want(std::uint32_t p) const
   {
      return expected[(p >> shift) & ((1u << bits) - 1)];
   }
   unsigned got(std::uint32_t p, Precision precision) const
   {
      const unsigned seen = (p & got_mask) >> got_shift;
      return precision == Precision::server_bits
                 ? seen
                 : seen >> (got_bits - compared_bits);
   }
};

bool fits(const model::Screen &want, const Screenshot &got, Point origin)
{
   return origin.x >= 0 && origin.y >= 0 && origin.x + want.w <= got.w &&
          origin.y + want.h <= got.h;
}

// The channels as compared; their compared bits into `bits`.
void set_up(Channel ch[3], int bits[3], const model::Screen &want,
            const Screenshot &got, Precision precision)
{
   const model::Format f = model::format(want.depth, want.order);
   const int lib_bits[3] = {f.rbits, f.gbits, f.bbits},
             lib_shift[3] = {f.rshift, f.gshift, f.bshift};
   for (int c = 0; c < 3; c++) {
      Channel &k = ch[c];
      k.shift = lib_shift[c];
      k.bits = lib_bits[c];
      k.got_shift = got.shift(c);
      k.got_bits = got.bits(c);
      k.got_mask = got.masks[c];
      k.compared_bits = precision == Precision::server_bits
                            ? k.got_bits
                            : std::min(k.bits, k.got_bits);
      bits[c] = k.compared_bits;
      for (unsigned v = 0; v < 1u << k.bits; v++)
         k.expected.push_back(
             precision == Precision::server_bits
                 ? model::to_visual(want.depth, c, v, k.got_bits)
                 : v >> (k.bits - k.compared_bits));
   }
}

const std::uint32_t *shot_row(const Screenshot &got, Point origin, int y)
{
   return &got.raw[static_cast<std::size_t>(origin.y + y) * got.w + origin.x];
}

// Whether every pixel agrees (the screen fitting in the shot); pixels the
// same as the one before on both sides need no second look.
bool agree(const Channel ch[3], const model::Screen &want,
           const Screenshot &got, Point origin, Precision precision)
{
   const auto differs = [&](std::uint32_t w, std::uint32_t g) {
      for (int c = 0; c < 3; c++)
         if (ch[c].want(w) != ch[c].got(g, precision))
            return true;
      return false;
   };
   for (int y = 0; y < want.h; y++) {
      const std::uint32_t *w = &want.px[static_cast<std::size_t>(y) * want.w],
                          *g = shot_row(got, origin, y);
      for (int x = 0; x < want.w; x++)
         if ((x == 0 || w[x] != w[x - 1] || g[x] != g[x - 1]) &&
             differs(w[x], g[x]))
            return false;
   }
   return true;
}

} // namespace

bool screen_matches(const model::Screen &want, const Screenshot &got,
                    Point origin, Precision precision)
{
   if (!fits(want, got, origin))
      return false;
   Channel ch[3];
   int bits[3];
   set_up(ch, bits, want, got, precision);
   return agree(ch, want, got, origin, precision);
}

Mismatch compare_screen(const model::Screen &want, const Screenshot &got,
                        Point origin, Precision precision)
{
   Mismatch m;
   if (!fits(want, got, origin)) {
      m.size_differs = true;
      m.origin_x = origin.x;
      m.origin_y = origin.y;
      m.expected = want.rgb();
      m.got = got.rgb;
      return m;
   }
   Channel ch[3];
   set_up(ch, m.bits, want, got, precision);
   const auto row = [&](int y) { return shot_row(got, origin, y); };
   // First only whether they agree, which is the usual answer.
   if (agree(ch, want, got, origin, precision))
      return m;
   // They differ: every pixel, as compared and as 8-bit pictures.
   const auto widen = precision == Precision::server_bits ? widen_rounded
                                                          : model::widen_repeat;
   m.expected = pictures::Image(want.w, want.h);
   m.got = pictures::Image(want.w, want.h);
   for (int y = 0; y < want.h; y++) {
      const std::uint32_t *g = row(y);
      for (int x = 0; x < want.w; x++) {
         Mismatch::Pixel p{x, y, {}, {}};
         std::uint8_t e[3], s[3];
         for (int c = 0; c < 3; c++) {
            p.expected[c] = ch[c].want(want.at(x, y));
            p.got[c] = ch[c].got(g[x], precision);
            e[c] = widen(p.expected[c], m.bits[c]);
            s[c] = widen(p.got[c], m.bits[c]);
         }
         m.expected.at(x, y) = {e[0], e[1], e[2]};
         m.got.at(x, y) = {s[0], s[1], s[2]};
         if (!std::equal(p.expected, p.expected + 3, p.got))
            m.add(p);
      }
   }
   return m;
}

} // namespace kit
