// The library's own font, drawn off-screen, to know which pixels a caption
// lights up. Kept apart from kit.cpp: the library's header and Xlib's clash.
#include "kit.hpp"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kit {

pictures::Image text_mask(const std::string &text)
{
   // No display, timer or input: only memory bitmaps and the font.
   static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
   if (!ready)
      throw std::runtime_error("cannot start the library off-screen");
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
   return img;
}

} // namespace kit
