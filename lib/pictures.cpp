#include "pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace pictures {

std::uint8_t grey_of(const Rgb &p)
{
   return static_cast<std::uint8_t>((p.r * 77 + p.g * 151 + p.b * 28 + 128) >>
                                    8);
}

void put16(std::vector<std::uint8_t> &bytes, std::size_t at, unsigned v)
{
   bytes[at] = v & 0xFF;
   bytes[at + 1] = (v >> 8) & 0xFF;
}

namespace {

std::vector<std::uint8_t> header(int w, int h, int planes, int bytes_per_line)
{
   std::vector<std::uint8_t> hd(128, 0);
   hd[0] = 10; // manufacturer
   hd[1] = 5;  // version 3.0 and later
   hd[2] = 1;  // run-length encoding
   hd[3] = 8;  // bits per pixel per plane
   put16(hd, 8, w - 1);
   put16(hd, 10, h - 1);
   put16(hd, 12, 72);
   put16(hd, 14, 72);
   hd[65] = planes;
   put16(hd, 66, bytes_per_line);
   put16(hd, 68, 1); // colour palette
   return hd;
}

// One plane of one scan line, run-length encoded.
void encode_line(std::vector<std::uint8_t> &out,
                 const std::vector<std::uint8_t> &line)
{
   std::size_t i = 0;
   while (i < line.size()) {
      std::uint8_t v = line[i];
      std::size_t run = 1;
      while (i + run < line.size() && line[i + run] == v && run < 63)
         run++;
      if (run > 1 || v >= 0xC0)
         out.push_back(0xC0 | run);
      out.push_back(v);
      i += run;
   }
}

int line_length(int width, int bytes_per_line)
{
   return bytes_per_line > 0 ? bytes_per_line : width + (width & 1);
}

} // namespace

std::vector<std::uint8_t> encode_pcx_rgb(const Image &img, int bytes_per_line)
{
   const int bpl = line_length(img.w, bytes_per_line);
   std::vector<std::uint8_t> out = header(img.w, img.h, 3, bpl);
   std::vector<std::uint8_t> line(bpl, 0);
   for (int y = 0; y < img.h; y++) {
      for (int plane = 0; plane < 3; plane++) {
         for (int x = 0; x < img.w && x < bpl; x++) {
            const Rgb &p = img.at(x, y);
            line[x] = plane == 0 ? p.r : plane == 1 ? p.g : p.b;
         }
         encode_line(out, line);
      }
   }
   return out;
}

std::vector<std::uint8_t> encode_pcx_grey(const Image &img, int bytes_per_line)
{
   const int bpl = line_length(img.w, bytes_per_line);
   std::vector<std::uint8_t> out = header(img.w, img.h, 1, bpl);
   std::vector<std::uint8_t> line(bpl, 0);
   for (int y = 0; y < img.h; y++) {
      for (int x = 0; x < img.w && x < bpl; x++) {
         line[x] = grey_of(img.at(x, y));
      }
      encode_line(out, line);
   }
   out.push_back(12); // 256-colour palette follows
   for (int i = 0; i < 256; i++)
      out.insert(out.end(), 3, static_cast<std::uint8_t>(i));
   return out;
}

void write_file(const std::string &path, const std::vector<std::uint8_t> &b)
{
   std::FILE *f = std::fopen(path.c_str(), "wb");
   bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
   if (f)
      ok = std::fclose(f) == 0 && ok;
   if (!ok)
      throw std::runtime_error("cannot write " + path);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

std::uint8_t clamp8(double v)
{
   return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

Rgb hue(double h, double value)
{
   // Hue in turns; full saturation.
   h -= std::floor(h);
   double k[3] = {5.0, 3.0, 1.0};
   double c[3];
   for (int i = 0; i < 3; i++) {
      double t = std::fmod(k[i] + h * 6.0, 6.0);
      c[i] = value * (1.0 - std::max(0.0, std::min({t, 4.0 - t, 1.0})));
   }
   return {clamp8(c[0] * 255), clamp8(c[1] * 255), clamp8(c[2] * 255)};
}

// Small deterministic generator, independent of the C library's rand().
struct Lcg {
   std::uint32_t s;
   double next()
   {
      s = s * 1664525u + 1013904223u;
      return (s >> 8) / 16777216.0;
   }
};

} // namespace

Image make_picture(int w, int h)
{
   // Stained glass: coloured cells, each lit towards its seed, with dark
   // leading between them and a faint diagonal sheen over the whole.
   struct Seed {
      double x, y;
      Rgb colour;
   };
   Lcg rng{20261218u};
   std::vector<Seed> seeds;
   const int count = 48;
   for (int i = 0; i < count; i++) {
      double sx = rng.next(), sy = rng.next();
      double hh = rng.next();
      seeds.push_back({sx, sy, hue(hh, 1.0)});
   }
   Image img(w, h);
   const double scale = std::max(w, h);
   for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
         double u = (x + 0.5) / w, v = (y + 0.5) / h;
         // The nearest two seeds, by squared distance: the same order as
         // by distance (where two seeds are as near, the pixel is leading,
         // black whichever is taken), with two square roots a pixel.
         double best2 = 1e18, second2 = 1e18;
         const Seed *near = &seeds[0];
         for (const Seed &s : seeds) {
            double dx = (u - s.x) * w / scale, dy = (v - s.y) * h / scale;
            double d2 = dx * dx + dy * dy;
            if (d2 < best2) {
               second2 = best2;
               best2 = d2;
               near = &s;
            }
            else if (d2 < second2) {
               second2 = d2;
            }
         }
         const double best = std::sqrt(best2), second = std::sqrt(second2);
         double edge = (second - best) * scale; // pixels to the border
         double lead = std::clamp((edge - 1.0) / 1.5, 0.0, 1.0);
         double light = 1.0 - std::min(best * 3.0, 0.55);
         double sheen = 0.12 * (0.5 + 0.5 * std::sin((u + v) * 9.0 * kPi));
         Rgb c = near->colour;
         double k = lead * (light + sheen);
         img.at(x, y) = {clamp8(c.r * k + 40 * sheen * lead),
                         clamp8(c.g * k + 40 * sheen * lead),
                         clamp8(c.b * k + 40 * sheen * lead)};
      }
   }
   return img;
}

Image make_mask(int w, int h)
{
   // A six-petalled flower on black. The sprite's opacity builds up over
   // many draws a frame, so only its dimmest greys look soft on screen,
   // and which ones depends on the depth (docs/how-it-works.md measures
   // them): the rim climbs slowly from 86 to 112, and the heart of the
   // flower then brightens to white.
   Image img(w, h);
   const double cx = w / 2.0, cy = h / 2.0;
   const double radius = std::min(w, h) * 0.48;
   const double rim = std::min(w, h) * 0.12;
   for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
         double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
         double r = std::sqrt(dx * dx + dy * dy);
         double a = std::atan2(dy, dx);
         double edge = radius * (0.74 + 0.26 * std::cos(6.0 * a));
         double t = (edge - r) / rim; // 0 at the outline, 1 a rim inside
         double v = 0;
         if (t > 0 && t <= 1)
            v = 86 + 26 * t * t * (3.0 - 2.0 * t);
         else if (t > 1)
            v = 112 + 143 * std::min(1.0, (t - 1.0) / 1.5);
         std::uint8_t g = clamp8(v);
         img.at(x, y) = {g, g, g};
      }
   }
   return img;
}

} // namespace pictures
