#include "scale.hpp"

#include <algorithm>
#include <cmath>

namespace kit {

pictures::Image scaled_down(const pictures::Image &src, int w, int h)
{
   pictures::Image out(w, h);
   const double kx = static_cast<double>(src.w) / w,
                ky = static_cast<double>(src.h) / h;
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
         double sum[3] = {0, 0, 0}, area = 0;
         for (int sy = int(y * ky); sy < std::ceil((y + 1) * ky); sy++)
            for (int sx = int(x * kx); sx < std::ceil((x + 1) * kx); sx++) {
               const double part = (std::min<double>(sx + 1, (x + 1) * kx) -
                                    std::max<double>(sx, x * kx)) *
                                   (std::min<double>(sy + 1, (y + 1) * ky) -
                                    std::max<double>(sy, y * ky));
               const pictures::Rgb &p = src.at(sx, sy);
               sum[0] += part * p.r;
               sum[1] += part * p.g;
               sum[2] += part * p.b;
               area += part;
            }
         out.at(x, y) = {static_cast<std::uint8_t>(std::lround(sum[0] / area)),
                         static_cast<std::uint8_t>(std::lround(sum[1] / area)),
                         static_cast<std::uint8_t>(std::lround(sum[2] / area))};
      }
   return out;
}

pictures::Image half_size(const pictures::Image &img)
{
   return scaled_down(img, img.w / 2, img.h / 2);
}

} // namespace kit
