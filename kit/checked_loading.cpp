// The program's checked loading (src/load_picture.cpp, linked into the
// kit), so that the loading tested and fuzzed is exactly the one the
// program runs.
#include "checked_loading.hpp"

#include "offscreen_start.hpp"

#include <allegro.h>

#include <cstdio>

#include "../src/load_picture.hpp"

namespace kit {

bool pcx_is_loadable(const std::string &path)
{
   // What the library reads does not depend on the depth it converts to:
   // a picture is loaded at its own (8 bits in one plane, 24 in three), as
   // that is the quickest, with nothing to convert.
   start_offscreen();
   const int depth = get_color_depth();
   unsigned char header[66] = {}; // what a short file lacks stays 0
   if (FILE *f = std::fopen(path.c_str(), "rb")) {
      (void)std::fread(header, 1, sizeof(header), f);
      std::fclose(f);
   }
   set_color_depth(header[65] == 1 ? 8 : 24);
   BITMAP *picture = load_picture(path.c_str());
   set_color_depth(depth);
   if (!picture)
      return false;
   destroy_bitmap(picture);
   return true;
}

} // namespace kit
