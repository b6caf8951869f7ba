// Kept apart from the kit's X client: the library's header and Xlib's clash.
#include "bitmaps.hpp"

#include <allegro.h>

#include <cstdint>
#include <stdexcept>

namespace kit {

pictures::Image to_image(BITMAP *b)
{
   // Taken from the bitmap, not the library's current colour depth, so set_color_depth has no
   // effect here; an 8-bit bitmap is still read through the current palette.
   const int depth = bitmap_color_depth(b);
   pictures::Image img(b->w, b->h);
   for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++) {
         int c = getpixel(b, x, y);
         img.at(x, y) = {static_cast<std::uint8_t>(getr_depth(depth, c)),
                         static_cast<std::uint8_t>(getg_depth(depth, c)),
                         static_cast<std::uint8_t>(getb_depth(depth, c))};
      }
   return img;
}

// The caller owns the result and frees it with destroy_bitmap.
BITMAP *from_image(const pictures::Image &img, int depth)
{
   BITMAP *b = create_bitmap_ex(depth, img.w, img.h);
   if (!b)
      throw std::runtime_error("out of memory for a bitmap");
   for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++) {
         const pictures::Rgb &p = img.at(x, y);
         // Below 24 bits the low bits are lost: at 16, red 203 is kept as 203 >> 3 = 25.
         putpixel(b, x, y, makecol_depth(depth, p.r, p.g, p.b));
      }
   return b;
}

} // namespace kit
