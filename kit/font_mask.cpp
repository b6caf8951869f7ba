// Kept apart from the kit's X client: the library's header and Xlib's clash.
#include "font_mask.hpp"

#include "offscreen_start.hpp"

#include <allegro.h>

namespace kit {

pictures::Image text_mask(const std::string &text)
{
   // Only which pixels are lit counts, so the packing is left as it is.
   start_offscreen_keeping_packing();
   const int depth = get_color_depth();
   set_color_depth(32);
   BITMAP *b =
       create_bitmap(text_length(font, text.c_str()), text_height(font));
   clear_to_color(b, 0);
   textout_ex(b, font, text.c_str(), 0, 0, makecol(255, 255, 255), -1);
   pictures::Image img(b->w, b->h);
   for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++)
         if (getpixel(b, x, y) & 0xFFFFFF)
            img.at(x, y) = {255, 255, 255};
   destroy_bitmap(b);
   set_color_depth(depth);
   return img;
}

} // namespace kit
