// Loads one picture with the library's own loader, off-screen, at one
// colour depth, and writes what it got as a PNG: load_pcx FILE DEPTH OUT.png
// Exit status 0 when it loaded, 1 when the library returned nothing, 2 on a
// usage or write error. Run under valgrind by the tests, which thereby see
// whether the library reads the file cleanly, and compare the picture with
// what the file holds.
#include "png.hpp"
#include "offscreen.hpp"

#include <allegro.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char *argv[])
{
   if (argc != 4) {
      std::fprintf(stderr, "usage: load_pcx FILE DEPTH OUT.png\n");
      return 2;
   }
   try {
      kit::start_offscreen();
      set_color_depth(std::stoi(argv[2]));
      BITMAP *b = load_bitmap(argv[1], NULL);
      if (!b)
         return 1;
      kit::write_png(argv[3], kit::to_image(b));
      destroy_bitmap(b);
   } catch (const std::exception &e) {
      std::fprintf(stderr, "load_pcx: %s\n", e.what());
      return 2;
   }
   return 0;
}
