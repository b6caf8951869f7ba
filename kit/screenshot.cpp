/*
 * Derives channel widths and shifts from the bits of their masks, and builds or checks screenshots
 * pixel by pixel.
 */
#include "screenshot.hpp"

namespace kit {
namespace {

int mask_bits(std::uint32_t mask)
{
   int n = 0;
   for (; mask; mask >>= 1)
      n += mask & 1;
   return n;
}

int mask_shift(std::uint32_t mask)
{
   int n = 0;
   // The test for zero ends the loop on an empty mask, which has no set bit to stop at.
   while (mask && !(mask & 1)) {
      mask >>= 1;
      n++;
   }
   return n;
}

} // namespace

std::uint8_t widen_rounded(unsigned v, int n)
{
   const unsigned max = (1u << n) - 1;
   // Adding half of max rounds to nearest: n = 5, v = 16 gives (4080 + 15) / 31 = 132.
   return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

int Screenshot::bits(int c) const
{
   return mask_bits(masks[c]);
}

int Screenshot::shift(int c) const
{
   return mask_shift(masks[c]);
}

Screenshot Screenshot::of(const pictures::Image &img)
{
   Screenshot f;
   f.w = img.w;
   f.h = img.h;
   f.rgb = img;
   for (const pictures::Rgb &p : img.px)
      f.raw.push_back(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
   return f;
}

bool Screenshot::all_black() const
{
   for (auto p : raw)
      if (p)
         return false;
   return true;
}

} // namespace kit
