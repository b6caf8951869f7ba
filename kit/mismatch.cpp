/*
 * Compares two pictures and reports the outcome as text and as PNG files. compare() stops at a
 * size difference or hands the differing pixels to add(), which keeps the count, bounding box,
 * flags and first samples in step; describe() and save() just read that state. `expected` must be
 * set before the first add(), as its size lays out the flags.
 */
#include "mismatch.hpp"

#include "png.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kit {

Mismatch compare(const pictures::Image &expected, const pictures::Image &got)
{
   Mismatch m;
   m.expected = expected;
   m.got = got;
   // With unequal sizes no pixel is looked at: count stays 0 and size_differs alone makes the
   // result true.
   if (expected.w != got.w || expected.h != got.h) {
      m.size_differs = true;
      return m;
   }
   for (int y = 0; y < expected.h; y++)
      for (int x = 0; x < expected.w; x++) {
         const pictures::Rgb e = expected.at(x, y), g = got.at(x, y);
         if (!(e == g))
            m.add({x, y, {e.r, e.g, e.b}, {g.r, g.g, g.b}});
      }
   return m;
}

void Mismatch::add(const Pixel &p)
{
   // The flags are made at the first difference, so for equal pictures the vector stays empty.
   if (differs.empty())
      differs.assign(static_cast<std::size_t>(expected.w) * expected.h, false);
   // The box starts out empty with left and top at 0, which min() would never raise; a first pixel
   // at (5, 7) makes it 5..5, 7..7.
   if (!count) {
      left = right = p.x;
      top = bottom = p.y;
   }
   count++;
   left = std::min(left, p.x);
   right = std::max(right, p.x);
   top = std::min(top, p.y);
   bottom = std::max(bottom, p.y);
   differs[static_cast<std::size_t>(p.y) * expected.w + p.x] = true;
   if (first.size() < 8)
      first.push_back(p);
}

std::string Mismatch::describe() const
{
   char line[200];
   if (size_differs) {
      if (origin_x || origin_y)
         std::snprintf(line, sizeof line,
                       "does not fit: expected %dx%d at (%d, %d), got %dx%d",
                       expected.w, expected.h, origin_x, origin_y, got.w,
                       got.h);
      else
         std::snprintf(line, sizeof line,
                       "size differs: expected %dx%d, got %dx%d", expected.w,
                       expected.h, got.w, got.h);
      return line;
   }
   if (!count)
      return "";
   std::snprintf(line, sizeof line,
                 "%ld of %dx%d pixels differ, within x %d..%d, y %d..%d; "
                 "first ones (x, y): expected -> got, in channels of %d, %d "
                 "and %d bits",
                 count, expected.w, expected.h, left, right, top, bottom,
                 bits[0], bits[1], bits[2]);
   std::string s = line;
   for (const Pixel &p : first) {
      std::snprintf(line, sizeof line,
                    "\n  (%d, %d): (%u, %u, %u) -> (%u, %u, %u)", p.x, p.y,
                    p.expected[0], p.expected[1], p.expected[2], p.got[0],
                    p.got[1], p.got[2]);
      s += line;
   }
   return s;
}

std::string Mismatch::save(const std::string &dir) const
{
   std::filesystem::create_directories(dir);
   const std::string e = dir + "/expected.png", g = dir + "/got.png",
                     d = dir + "/diff.png";
   write_png(e, expected);
   write_png(g, got);
   std::string s = describe() + "\n  expected: " + e + "\n  got:      " + g;
   // After a size difference there are no flags to draw from, so no diff.png is written.
   if (!size_differs) {
      pictures::Image diff = expected;
      for (std::size_t i = 0; i < diff.px.size(); i++) {
         auto &p = diff.px[i];
         // A third of the pixel's mean, so white becomes 765 / 9 = 85 and the red stands out.
         const auto faint = static_cast<std::uint8_t>((p.r + p.g + p.b) / 9);
         p = i < differs.size() && differs[i]
                 ? pictures::Rgb{255, 0, 0}
                 : pictures::Rgb{faint, faint, faint};
      }
      write_png(d, diff);
      s += "\n  diff:     " + d;
   }
   return s;
}

} // namespace kit
