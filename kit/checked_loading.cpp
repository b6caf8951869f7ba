// The program's checked loading (src/load_picture.cpp, linked into the
// kit), so that the loading tested and fuzzed is exactly the one the
// program runs.
#include "checked_loading.hpp"

#include "offscreen_start.hpp"

#include <allegro.h>

#include "../src/load_picture.hpp"

namespace kit {

bool pcx_is_loadable(const std::string &path)
{
   // At 32 bits, as the program loads its mask: a one-plane picture is
   // then converted through its palette, so that a palette the reader never
   // filled in would show under valgrind.
   start_offscreen();
   const int depth = get_color_depth();
   set_color_depth(32);
   BITMAP *picture = load_picture(path.c_str());
   set_color_depth(depth);
   if (!picture)
      return false;
   destroy_bitmap(picture);
   return true;
}

} // namespace kit
