#include "scale.hpp"

#include <algorithm>
#include <cstdint>

namespace kit {

// In whole numbers, so that every machine gets the same bytes: along x, a
// source pixel sx covers [sx * w, (sx + 1) * w) and an output pixel x
// covers [x * src.w, (x + 1) * src.w), both in units of 1 / (src.w * w) of
// the picture's width; the same along y. Each output pixel is the mean of
// the source pixels under it, weighted by the area they share, rounded to
// the nearest value (halves up).
pictures::Image scaled_down(const pictures::Image &src, int w, int h)
{
   pictures::Image out(w, h);
   const std::int64_t area = std::int64_t(src.w) * src.h;
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
         std::int64_t sum[3] = {0, 0, 0};
         for (int sy = y * src.h / h; sy * h < (y + 1) * src.h; sy++) {
            const std::int64_t part_y =
                std::min<std::int64_t>((sy + 1) * h, (y + 1) * src.h) -
                std::max<std::int64_t>(sy * h, y * src.h);
            for (int sx = x * src.w / w; sx * w < (x + 1) * src.w; sx++) {
               const std::int64_t part =
                   part_y *
                   (std::min<std::int64_t>((sx + 1) * w, (x + 1) * src.w) -
                    std::max<std::int64_t>(sx * w, x * src.w));
               const pictures::Rgb &p = src.at(sx, sy);
               sum[0] += part * p.r;
               sum[1] += part * p.g;
               sum[2] += part * p.b;
            }
         }
         const auto mean = [&](std::int64_t s) {
            return static_cast<std::uint8_t>((2 * s + area) / (2 * area));
         };
         out.at(x, y) = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
      }
   return out;
}

pictures::Image half_size(const pictures::Image &img)
{
   return scaled_down(img, img.w / 2, img.h / 2);
}

} // namespace kit
