// Draws the desktop icon from the demo's own look: the translucent flower
// over a pane of the darkened, blue-tinted stained glass, as one of the
// program's frames at 32 bits, drawn at 256 pixels and scaled down by area
// averaging for the smaller sizes.
//
// Usage: make_icons [DIR]   (default: data/icons)
// Writes DIR/veilsprite-48.png, -64, -128 and -256.

#include "image.hpp"
#include "model.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

pictures::Image icon(int size)
{
   const pictures::Image scene = pictures::make_scene(size, size);
   const pictures::Image mask = pictures::make_mask(size, size);
   model::Screen pane;
   pane.w = pane.h = size;
   for (const pictures::Rgb &p : scene.px)
      pane.px.push_back(model::multiply(32, model::pack(32, p), {32, 16, 128}));
   return model::frame(pane, model::sprite(32, scene, mask), size / 2, size / 2)
       .rgb();
}

// Each target pixel is the mean of the source area it covers.
pictures::Image scaled(const pictures::Image &src, int size)
{
   pictures::Image out(size, size);
   const double k = static_cast<double>(src.w) / size;
   for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
         double sum[3] = {0, 0, 0}, area = 0;
         for (int sy = int(y * k); sy < std::ceil((y + 1) * k); sy++)
            for (int sx = int(x * k); sx < std::ceil((x + 1) * k); sx++) {
               const double w = (std::min<double>(sx + 1, (x + 1) * k) -
                                 std::max<double>(sx, x * k)) *
                                (std::min<double>(sy + 1, (y + 1) * k) -
                                 std::max<double>(sy, y * k));
               const pictures::Rgb &p = src.at(sx, sy);
               sum[0] += w * p.r;
               sum[1] += w * p.g;
               sum[2] += w * p.b;
               area += w;
            }
         out.at(x, y) = {static_cast<std::uint8_t>(std::lround(sum[0] / area)),
                         static_cast<std::uint8_t>(std::lround(sum[1] / area)),
                         static_cast<std::uint8_t>(std::lround(sum[2] / area))};
      }
   return out;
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
         kit::write_png(path, size == 256 ? large : scaled(large, size));
         std::printf("wrote %s\n", path.c_str());
      }
   } catch (const std::exception &e) {
      std::fprintf(stderr, "make_icons: %s\n", e.what());
      return 1;
   }
   return 0;
}
