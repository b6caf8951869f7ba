// Draws the desktop icon from the demo's own look: the translucent flower
// over a pane of the darkened, blue-tinted stained glass, as one of the
// program's frames at 32 bits, drawn at 256 pixels and scaled down by area
// averaging for the smaller sizes.
//
// Usage: make_icons [DIR]   (default: data/icons)
// Writes DIR/veilsprite-48.png, -64, -128 and -256.

#include "png.hpp"
#include "scale.hpp"
#include "model.hpp"

#include <cstdio>
#include <string>

namespace {

pictures::Image icon(int size)
{
   const pictures::Image picture = pictures::make_picture(size, size);
   const pictures::Image mask = pictures::make_mask(size, size);
   return model::frame(model::tinted(32, picture),
                       model::sprite(32, picture, mask), size / 2, size / 2)
       .rgb();
}

} // namespace

int main(int argc, char *argv[])
{
   const std::string dir = argc > 1 ? argv[1] : "data/icons";
   try {
      const pictures::Image large = icon(256);
      for (int size : {48, 64, 128, 256}) {
         const std::string path =
             dir + "/veilsprite-" + std::to_string(size) + ".png";
         kit::write_png(
             path, size == 256 ? large : kit::scaled_down(large, size, size));
         std::printf("wrote %s\n", path.c_str());
      }
   } catch (const std::exception &e) {
      std::fprintf(stderr, "make_icons: %s\n", e.what());
      return 1;
   }
   return 0;
}
