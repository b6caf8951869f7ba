// Writes the demo's two pictures, allegro.pcx and mysha.pcx, into a folder.
//
// Usage: make_pictures [DIR] [WIDTH HEIGHT]   (default: data 320 200)

#include "pictures.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Makes both pictures at one shared size and writes the first as RGB and the second as grey,
// returning 2 for a bad size and 1 when an exception stops it.
int main(int argc, char *argv[])
{
   std::string dir = argc > 1 ? argv[1] : "data";
   // A width given without a height is ignored; text that is not a number becomes 0, which the
   // check below rejects.
   int w = argc > 3 ? std::atoi(argv[2]) : 320;
   int h = argc > 3 ? std::atoi(argv[3]) : 200;
   if (w < 1 || h < 1 || w > 65535 || h > 65535) {
      std::fprintf(stderr, "make_pictures: bad size %dx%d\n", w, h);
      return 2;
   }
   const std::string picture = dir + "/allegro.pcx", mask = dir + "/mysha.pcx";
   try {
      // The picture is written before the mask is made, so a failure in the second step leaves a
      // new allegro.pcx without its matching mysha.pcx.
      pictures::write_file(
          picture, pictures::encode_pcx_rgb(pictures::make_picture(w, h)));
      pictures::write_file(
          mask, pictures::encode_pcx_grey(pictures::make_mask(w, h)));
   } catch (const std::exception &e) {
      std::fprintf(stderr, "make_pictures: %s\n", e.what());
      return 1;
   }
   std::printf("wrote %s and %s (%dx%d)\n", picture.c_str(), mask.c_str(), w,
               h);
   return 0;
}
