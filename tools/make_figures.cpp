// Draws the figures of docs/how-it-works.md and writes the page's numbers,
// stage by stage in the program's order, with the library's own calls on
// memory bitmaps (no X server), from the shipped pictures: one function a
// figure or a measurement. Pixels are packed as the library's X11 driver
// packs them on the usual visuals (red in the high bits).
//
// Usage: make_figures DIR          DIR/*.png, and DIR/opacity.tsv, the
//                                  data of the opacity plot that
//                                  tools/opacity.gp turns into
//                                  DIR/opacity.png with gnuplot
//        make_figures --page DIR   DIR/how-it-works.md: the page, from
//                                  tools/how-it-works.md.in with every
//                                  number of it measured here
// (tools/figures runs all three.) Before either, it holds the library's
// alpha blender to the rule the page states, draw by draw, and fails if a
// single draw breaks it.

#include "files.hpp"
#include "png.hpp"
#include "scale.hpp"
#include "model.hpp"
#include "bitmaps.hpp"
#include "offscreen.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pictures::Image;
using pictures::Rgb;

const int depths[] = {16, 15, 24, 32}; // the default depth first
const int draws = model::draws_per_frame;

std::string str(int v)
{
   return std::to_string(v);
}

std::string str(Rgb c)
{
   return "(" + str(c.r) + ", " + str(c.g) + ", " + str(c.b) + ")";
}

// "a, b, c and d"
std::string listed(const std::vector<int> &values)
{
   std::string s;
   for (std::size_t i = 0; i < values.size(); i++) {
      if (i > 0)
         s += i + 1 == values.size() ? " and " : ", ";
      s += str(values[i]);
   }
   return s;
}

void save(const std::string &dir, const std::string &name, const Image &img)
{
   kit::write_png(dir + "/" + name, img);
   std::printf("wrote %s/%s\n", dir.c_str(), name.c_str());
}

// ---- Pictures laid out ----

// Panels side by side with a gap, each with a label under it in the
// library's font.
Image row(const std::vector<Image> &panels,
          const std::vector<std::string> &labels)
{
   const int gap = 8, label = 14;
   int w = -gap, h = 0;
   for (const Image &p : panels) {
      w += p.w + gap;
      h = std::max(h, p.h);
   }
   set_color_depth(32);
   BITMAP *b = create_bitmap(w, h + label);
   clear_to_color(b, makecol(255, 255, 255));
   int x = 0;
   for (std::size_t i = 0; i < panels.size(); i++) {
      BITMAP *p = kit::from_image(panels[i], 32);
      blit(p, b, 0, 0, x, 0, p->w, p->h);
      destroy_bitmap(p);
      if (i < labels.size())
         textout_centre_ex(b, font, labels[i].c_str(), x + panels[i].w / 2,
                           h + 4, makecol(0, 0, 0), -1);
      x += panels[i].w + gap;
   }
   Image out = kit::to_image(b);
   destroy_bitmap(b);
   return out;
}

// Rows one under the other, left-aligned, on white.
Image stack(const std::vector<Image> &rows)
{
   int w = 0, h = 0;
   for (const Image &r : rows) {
      w = std::max(w, r.w);
      h += r.h;
   }
   Image out(w, h, {255, 255, 255});
   int y0 = 0;
   for (const Image &r : rows) {
      for (int y = 0; y < r.h; y++)
         for (int x = 0; x < r.w; x++)
            out.at(x, y0 + y) = r.at(x, y);
      y0 += r.h;
   }
   return out;
}

// A label in the library's font on white, `w` wide, at the left.
Image caption(const std::string &text, int w)
{
   Image out(w, 14, {255, 255, 255});
   set_color_depth(32);
   BITMAP *b = kit::from_image(out, 32);
   textout_ex(b, font, text.c_str(), 0, 3, makecol(0, 0, 0), -1);
   out = kit::to_image(b);
   destroy_bitmap(b);
   return out;
}

// One channel of a picture as grey.
Image channel(const Image &img, int c)
{
   Image out = img;
   for (Rgb &p : out.px) {
      const std::uint8_t v = c == 0 ? p.r : c == 1 ? p.g : p.b;
      p = {v, v, v};
   }
   return out;
}

// The part of a picture at (x, y), w x h, each pixel made `k` x `k`.
Image zoomed(const Image &img, int x, int y, int w, int h, int k)
{
   Image out(w * k, h * k);
   for (int j = 0; j < h * k; j++)
      for (int i = 0; i < w * k; i++)
         out.at(i, j) = img.at(x + i / k, y + j / k);
   return out;
}

// ---- The library's bitmaps ----

BITMAP *load(const std::string &path, int depth)
{
   set_color_depth(depth);
   BITMAP *b = load_bitmap(path.c_str(), NULL);
   if (!b)
      throw std::runtime_error("cannot load " + path);
   return b;
}

BITMAP *load_shipped(const char *name, int depth)
{
   return load(std::string(VEILSPRITE_DATA_DIR "/") + name, depth);
}

BITMAP *filled(int depth, int w, int h, Rgb c)
{
   set_color_depth(depth);
   BITMAP *b = create_bitmap(w, h);
   clear_to_color(b, makecol(c.r, c.g, c.b));
   return b;
}

Rgb pixel(BITMAP *b, int x, int y)
{
   const int depth = bitmap_color_depth(b), c = getpixel(b, x, y);
   return {static_cast<std::uint8_t>(getr_depth(depth, c)),
           static_cast<std::uint8_t>(getg_depth(depth, c)),
           static_cast<std::uint8_t>(getb_depth(depth, c))};
}

// ---- Measurements ----

// The alpha blender's rule, held to the library. One draw of a 32-bit
// sprite pixel of alpha a over a backdrop pixel moves each channel by
// (sprite - backdrop) * n / 256 whole steps, rounded down, with n = a + 1
// (0 for alpha 0), rounded down to a multiple of 8 at 15 and 16 bits; a
// step is 1 of 255 at 24 and 32 bits, 8 at 15 and 16 bits (4 for 16-bit
// green). Two channels add to that: at 24 and 32 bits red, packed in one
// word with blue above green, takes the backdrop's green into its sum,
// ((sprite - backdrop) * n + green) / 256; at 15 bits the blender drops
// the middle bit (value 4 of 31) of the sprite's red first. Every alpha,
// every sprite value against every backdrop value of each channel, one
// draw each. Returns the number of draws checked.
long check_rule()
{
   const int side = 256;
   long checked = 0;
   // Sprite value x and backdrop value y in every channel, each channel
   // through all of them in its own order, so that red meets many greens.
   auto spread = [](int v) {
      return Rgb{static_cast<std::uint8_t>(v),
                 static_cast<std::uint8_t>((v * 5 + 1) & 255),
                 static_cast<std::uint8_t>(255 - v)};
   };
   set_color_depth(32);
   BITMAP *sprite = create_bitmap(side, side);
   for (int depth : depths) {
      BITMAP *backdrop = create_bitmap_ex(depth, side, side),
             *dst = create_bitmap_ex(depth, side, side);
      set_color_depth(depth);
      std::vector<Rgb> backdrop_of(side); // by row, as the library holds it
      for (int y = 0; y < side; y++) {
         const Rgb d = spread(y);
         hline(backdrop, 0, y, side - 1, makecol(d.r, d.g, d.b));
         backdrop_of[y] = pixel(backdrop, 0, y);
      }
      const model::Format f = model::format(depth);
      const int bits[] = {f.rbits, f.gbits, f.bbits};
      for (int a = 0; a < 256; a++) {
         for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
               const Rgb s = spread(x);
               reinterpret_cast<std::uint32_t *>(sprite->line[y])[x] =
                   makeacol32(s.r, s.g, s.b, a);
            }
         blit(backdrop, dst, 0, 0, 0, 0, side, side);
         set_alpha_blender();
         draw_trans_sprite(dst, sprite, 0, 0);
         int n = a ? a + 1 : 0;
         if (depth < 24)
            n = n / 8 * 8;
         for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
               const Rgb s8 = spread(x), d8 = backdrop_of[y],
                         got8 = pixel(dst, x, y);
               const int sv[] = {s8.r, s8.g, s8.b}, dv[] = {d8.r, d8.g, d8.b},
                         gv[] = {got8.r, got8.g, got8.b};
               for (int c = 0; c < 3; c++) {
                  const int drop = 8 - bits[c];
                  int s = sv[c] >> drop;
                  const int d = dv[c] >> drop, got = gv[c] >> drop;
                  if (depth == 15 && c == 0)
                     s &= ~4;
                  int sum = (s - d) * n;
                  if (depth >= 24 && c == 0)
                     sum += dv[1];
                  // Rounded down, for negative sums too.
                  const int move = sum >= 0 ? sum / 256 : -((-sum + 255) / 256);
                  if (got != d + move)
                     throw std::runtime_error(
                         "the alpha blender breaks the rule at " + str(depth) +
                         " bits, alpha " + str(a) + ", channel " + str(c) +
                         ": sprite " + str(s8) + " over " + str(d8) +
                         " gives " + str(got8));
                  checked++;
               }
            }
      }
      destroy_bitmap(backdrop);
      destroy_bitmap(dst);
   }
   destroy_bitmap(sprite);
   return checked;
}

// What the library reads for every grey of a mask of one plane with a grey
// palette, or of three planes: a 256 x 1 mask of the greys 0 to 255, saved
// by the project's PCX writer and loaded at 32 bits, as the program loads
// its mask.
std::vector<int> read_greys(bool one_plane)
{
   Image greys(256, 1);
   for (int g = 0; g < 256; g++)
      greys.at(g, 0) = {static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(g)};
   kit::TempDir tmp;
   const std::string path = tmp / "greys.pcx";
   kit::write_file(path, one_plane ? pictures::encode_pcx_grey(greys)
                                   : pictures::encode_pcx_rgb(greys));
   BITMAP *mask = load(path, 32);
   std::vector<int> read;
   for (int g = 0; g < 256; g++) {
      const Rgb c = pixel(mask, g, 0);
      if (c.g != c.r || c.b != c.r)
         throw std::runtime_error("a grey is read as a colour");
      read.push_back(c.r);
   }
   destroy_bitmap(mask);
   return read;
}

// The alpha the program gives the sprite for each mask grey 0 to 255 as
// the library reads it (read_greys): the program's own steps on a white
// picture, the alphas read back from the sprite.
std::vector<int> alphas_of(const std::vector<int> &greys)
{
   set_color_depth(32);
   BITMAP *white = filled(32, 256, 1, {255, 255, 255}),
          *mask = create_bitmap(256, 1);
   for (int g = 0; g < 256; g++)
      putpixel(mask, g, 0, makecol(greys[g], greys[g], greys[g]));
   BITMAP *sprite = kit::sprite_with_alpha(white, mask);
   std::vector<int> alphas;
   for (int g = 0; g < 256; g++)
      alphas.push_back(geta32(getpixel(sprite, g, 0)));
   for (BITMAP *b : {white, mask, sprite})
      destroy_bitmap(b);
   return alphas;
}

// The distinct values, in order, that are at least `from` and below `to`.
std::vector<int> distinct(const std::vector<int> &values, int from, int to)
{
   std::set<int> s;
   for (int v : values)
      if (v >= from && v < to)
         s.insert(v);
   return {s.begin(), s.end()};
}

// A white sprite pixel of alpha a drawn n times over black at a depth.
Rgb white_over_black(int depth, int a, int n)
{
   set_color_depth(32);
   BITMAP *sprite = create_bitmap(1, 1);
   putpixel(sprite, 0, 0, makeacol32(255, 255, 255, a));
   BITMAP *dst = filled(depth, 1, 1, {0, 0, 0});
   set_alpha_blender();
   for (int i = 0; i < n; i++)
      draw_trans_sprite(dst, sprite, 0, 0);
   const Rgb c = pixel(dst, 0, 0);
   destroy_bitmap(sprite);
   destroy_bitmap(dst);
   return c;
}

// A white picture after the program's tint, at a depth.
Rgb tinted_white(int depth)
{
   BITMAP *b = filled(depth, 1, 1, {255, 255, 255});
   kit::tint(b);
   const Rgb c = pixel(b, 0, 0);
   destroy_bitmap(b);
   return c;
}

// What the program draws after the tint, drawn in the translucent mode the
// tint leaves and in solid mode: the stretch, the caption, the copies and
// the sprite's draws, at every depth. Throws if the mode changes a pixel.
void check_drawing_mode_blind(BITMAP *sprite)
{
   for (int depth : depths) {
      BITMAP *out[2];
      for (int trans = 0; trans < 2; trans++) {
         BITMAP *picture = load_shipped("allegro.pcx", depth);
         set_color_depth(depth);
         BITMAP *buffer = create_bitmap(model::screen_w, model::screen_h);
         out[trans] = create_bitmap(model::screen_w, model::screen_h);
         drawing_mode(trans ? DRAW_MODE_TRANS : DRAW_MODE_SOLID, NULL, 0, 0);
         set_multiply_blender(0, 0, 0, 255);
         stretch_blit(picture, buffer, 0, 0, picture->w, picture->h, 0, 0,
                      buffer->w, buffer->h);
         textout_ex(buffer, font, model::caption_text(depth).c_str(), 0, 0,
                    makecol(255, 255, 255), -1);
         set_alpha_blender();
         draw_trans_sprite(buffer, sprite, 100, 100);
         blit(buffer, out[trans], 0, 0, 0, 0, buffer->w, buffer->h);
         solid_mode();
         destroy_bitmap(picture);
         destroy_bitmap(buffer);
      }
      for (int y = 0; y < out[0]->h; y++)
         for (int x = 0; x < out[0]->w; x++)
            if (getpixel(out[0], x, y) != getpixel(out[1], x, y))
               throw std::runtime_error("the drawing mode changes a frame at " +
                                        str(depth) + " bits");
      destroy_bitmap(out[0]);
      destroy_bitmap(out[1]);
   }
}

// Everything the page and the plot quote.
struct Measured {
   long rule_draws = 0;
   // By the grey stored in the mask: the grey read and the alpha it gives.
   std::vector<int> read3, read1, alpha3, alpha1;
   // The alphas of the shipped mask's sprite; the planes of its file.
   std::vector<int> shipped_alphas;
   int shipped_planes = 0;
   // White over black after a frame's draws, by depth and alpha.
   std::map<int, std::vector<Rgb>> frame_end;
   // A white picture after the tint, by depth.
   std::map<int, Rgb> tinted;
};

// The planes of a PCX file, from its header.
int planes(const std::string &path)
{
   const std::string bytes = kit::read_file(path);
   if (bytes.size() < 128)
      throw std::runtime_error(path + " is no PCX file");
   return static_cast<unsigned char>(bytes[65]);
}

Measured measure()
{
   Measured m;
   m.rule_draws = check_rule();
   m.read3 = read_greys(false);
   m.read1 = read_greys(true);
   m.alpha3 = alphas_of(m.read3);
   m.alpha1 = alphas_of(m.read1);
   BITMAP *picture = load_shipped("allegro.pcx", 32),
          *mask = load_shipped("mysha.pcx", 32);
   BITMAP *sprite = kit::sprite_with_alpha(picture, mask);
   std::vector<int> alphas;
   for (int y = 0; y < sprite->h; y++)
      for (int x = 0; x < sprite->w; x++)
         alphas.push_back(geta32(getpixel(sprite, x, y)));
   m.shipped_alphas = distinct(alphas, 0, 256);
   check_drawing_mode_blind(sprite);
   for (BITMAP *b : {picture, mask, sprite})
      destroy_bitmap(b);
   m.shipped_planes = planes(VEILSPRITE_DATA_DIR "/mysha.pcx");
   for (int depth : depths) {
      for (int a = 0; a < 256; a++)
         m.frame_end[depth].push_back(white_over_black(depth, a, draws));
      m.tinted[depth] = tinted_white(depth);
   }
   // The page speaks of 24 and 32 bits together.
   if (!(m.frame_end[24] == m.frame_end[32]) || !(m.tinted[24] == m.tinted[32]))
      throw std::runtime_error("24 and 32 bits end apart");
   return m;
}

// The alphas from which white over black shows at a depth after a frame
// (a channel moved), from which every channel moved, from which it is nearly as
// far as it gets (every channel at 95% or more of where the highest alpha takes
// it), and from which it gets no further.
struct Band {
   int shows = -1, all = -1, nearly = -1, top = -1; // all: every channel
};
Band band(const Measured &m, int depth)
{
   const std::vector<Rgb> &e = m.frame_end.at(depth);
   Band b;
   for (int a = 254; a >= 1; a--) {
      if (e[a].r || e[a].g || e[a].b)
         b.shows = a;
      if (e[a].r && e[a].g && e[a].b)
         b.all = a;
      if (e[a].r >= 0.95 * e[254].r && e[a].g >= 0.95 * e[254].g &&
          e[a].b >= 0.95 * e[254].b)
         b.nearly = a;
      if (e[a] == e[254])
         b.top = a;
   }
   return b;
}

// The least grey stored in a three-plane mask that gives alpha a or more.
int grey_for(const Measured &m, int a)
{
   for (int g = 0; g < 256; g++)
      if (m.alpha3[g] >= a)
         return g;
   throw std::runtime_error("no grey gives alpha " + str(a));
}

// ---- The page ----

std::string alpha_table(const Measured &m)
{
   std::string t = "| grey in the mask | three planes: read as | alpha | one "
                   "plane: read as | alpha |\n|---|---|---|---|---|\n";
   for (int g : {0, 85, 86, 87, 88, 89, 90, 91, 92, 96, 112, 128, 170, 255})
      t += "| " + str(g) + " | " + str(m.read3[g]) + " | " + str(m.alpha3[g]) +
           " | " + str(m.read1[g]) + " | " + str(m.alpha1[g]) + " |\n";
   t.pop_back(); // the page's own line break ends it
   return t;
}

std::string frame_end_table(const Measured &m)
{
   std::string t = "| alpha | 16 bits | 15 bits | 24 bits | 32 bits |\n"
                   "|---|---|---|---|---|\n";
   for (int a : {1, 2, 4, 5, 6, 7, 11, 14, 15, 17, 23, 31, 41, 64, 127, 254}) {
      t += "| " + str(a);
      for (int depth : depths)
         t += " | " + str(m.frame_end.at(depth)[a]);
      t += " |\n";
   }
   t.pop_back(); // the page's own line break ends it
   return t;
}

// The number of different ends of white over black that a mask's alphas
// give in a band.
int looks(const std::vector<Rgb> &ends, const std::vector<int> &alphas, Band b)
{
   std::set<std::uint32_t> seen;
   for (int a : alphas)
      if (a >= b.shows && a < b.nearly)
         seen.insert(ends[a].r << 16 | ends[a].g << 8 | ends[a].b);
   return static_cast<int>(seen.size());
}

std::map<std::string, std::string> page_values(const Measured &m)
{
   std::map<std::string, std::string> v;
   v["RULE_DRAWS"] = str(static_cast<int>(m.rule_draws / 1000000)) + " million";
   v["ALPHA_TABLE"] = alpha_table(m);
   v["FRAME_END_TABLE"] = frame_end_table(m);
   v["DRAWS"] = str(draws);
   const std::vector<int> levels1 = distinct(m.read1, 0, 256),
                          alphas1 = distinct(m.alpha1, 0, 256);
   v["ONE_PLANE_LEVELS"] = str(static_cast<int>(levels1.size()));
   v["ONE_PLANE_ALPHAS"] = str(static_cast<int>(alphas1.size()));
   v["ONE_PLANE_LOW_ALPHAS"] = listed(distinct(m.alpha1, 0, 45));
   v["THREE_PLANE_ALPHAS"] =
       str(static_cast<int>(distinct(m.alpha3, 0, 256).size()));
   v["SHIPPED_PLANES"] = m.shipped_planes == 1 ? "one plane" : "three planes";
   v["SHIPPED_LOW_ALPHAS"] = listed(distinct(m.shipped_alphas, 1, 45));
   v["SHIPPED_ALPHAS"] = str(static_cast<int>(m.shipped_alphas.size()));
   for (int depth : depths) {
      const std::string d = str(depth);
      const Band b = band(m, depth);
      const std::vector<Rgb> &e = m.frame_end.at(depth);
      v["SHOWS_" + d] = str(b.shows);
      v["ALL_" + d] = str(b.all);
      v["BELOW_ALL_" + d] = str(b.all - 1);
      v["BELOW_SHOWS_" + d] = str(b.shows - 1);
      v["NEARLY_" + d] = str(b.nearly);
      v["BAND_TO_" + d] = str(b.nearly - 1);
      v["SHIPPED_RIM_SOFT_" + d] =
          listed(distinct(m.shipped_alphas, b.shows, std::min(b.nearly, 45)));
      v["TOP_" + d] = str(b.top);
      v["CEILING_" + d] = str(e[254]);
      v["TINTED_WHITE_" + d] = str(m.tinted.at(depth));
      v["SOFT_FROM_" + d] = str(grey_for(m, b.shows));
      v["SOFT_TO_" + d] = str(grey_for(m, b.nearly) - 1);
      v["TOP_GREY_" + d] = str(grey_for(m, b.top));
      v["ALPHA1_" + d] = str(e[1]);
      v["ALPHA16_" + d] = str(e[16]);
      // How many different looks each kind of mask has in that band.
      v["SOFT_LOOKS3_" + d] = str(looks(e, m.alpha3, b));
      v["SOFT_LOOKS1_" + d] = str(looks(e, m.alpha1, b));
      v["SHIPPED_SOFT_" + d] =
          listed(distinct(m.shipped_alphas, b.shows, b.nearly));
   }
   return v;
}

// The template with every @NAME@ replaced; a name it does not know, or one
// left over, is an error.
std::string fill(const std::string &text,
                 const std::map<std::string, std::string> &values)
{
   std::string out;
   std::size_t at = 0;
   for (;;) {
      const std::size_t open = text.find('@', at);
      if (open == std::string::npos)
         break;
      const std::size_t close = text.find('@', open + 1);
      if (close == std::string::npos)
         throw std::runtime_error("an @ with no name after it");
      const std::string name = text.substr(open + 1, close - open - 1);
      const auto it = values.find(name);
      if (it == values.end())
         throw std::runtime_error("the page names @" + name +
                                  "@, not measured");
      out += text.substr(at, open - at) + it->second;
      at = close + 1;
   }
   return out + text.substr(at);
}

void write_page(const std::string &dir, const Measured &m)
{
   std::string page =
       fill(kit::read_file(VEILSPRITE_PAGE_TEMPLATE), page_values(m));
   kit::write_file(dir + "/how-it-works.md", page);
   std::printf("wrote %s/how-it-works.md\n", dir.c_str());
}

// ---- The figures, in the program's order ----

// The alpha of each sprite pixel in false colour: black where it is 0,
// the soft band 1 to 40 from blue through green to yellow, and above it
// grey rising to white.
Rgb alpha_colour(int a)
{
   if (a > 0 && a <= 40) {
      const int t = (a - 1) * 255 / 39;
      return {static_cast<std::uint8_t>(t > 127 ? (t - 128) * 2 : 0),
              static_cast<std::uint8_t>(std::min(255, 80 + t)),
              static_cast<std::uint8_t>(t < 128 ? 255 - 2 * t : 0)};
   }
   if (a > 40) {
      const auto v = static_cast<std::uint8_t>(96 + (a - 41) * 159 / 213);
      return {v, v, v};
   }
   return {0, 0, 0};
}

Image alpha_map(BITMAP *sprite)
{
   Image out(sprite->w, sprite->h);
   for (int y = 0; y < sprite->h; y++)
      for (int x = 0; x < sprite->w; x++)
         out.at(x, y) = alpha_colour(geta32(getpixel(sprite, x, y)));
   return out;
}

// The false colours' scale: alpha 0 to 254 left to right, 6 pixels each
// up to 41 so that the soft band reads, ticked at the alphas a one-plane
// mask gives there, and numbered.
Image alpha_scale()
{
   std::vector<int> xs; // the left edge of each alpha
   int w = 0;
   for (int a = 0; a < 255; a++) {
      xs.push_back(w);
      w += a <= 41 ? 6 : 1;
   }
   const int bar = 16, ticks = 4, label = 12;
   set_color_depth(32);
   BITMAP *b = filled(32, w + 24, bar + ticks + label, {255, 255, 255});
   for (int a = 0; a < 255; a++) {
      const Rgb c = alpha_colour(a);
      const int right = a + 1 < 255 ? xs[a + 1] - 1 : w - 1;
      rectfill(b, xs[a], 0, right, bar - 1, makecol(c.r, c.g, c.b));
   }
   for (int a : {0, 5, 11, 17, 23, 29, 35, 41, 127, 254}) {
      const int x = xs[a] + (a <= 41 ? 3 : 0);
      vline(b, x, bar, bar + ticks - 1, makecol(0, 0, 0));
      textout_centre_ex(b, font, str(a).c_str(), x, bar + ticks + 1,
                        makecol(0, 0, 0), -1);
   }
   Image out = kit::to_image(b);
   destroy_bitmap(b);
   return out;
}

BITMAP *checkerboard(int depth, int w, int h)
{
   set_color_depth(depth);
   BITMAP *b = create_bitmap(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         putpixel(b, x, y,
                  (x / 10 + y / 10) % 2 ? makecol(200, 200, 200)
                                        : makecol(120, 120, 120));
   return b;
}

// The program's sprite at a depth: the picture loaded at the screen's
// depth, then the 32-bit copy with the mask's alpha.
BITMAP *sprite_at(int depth, BITMAP *mask)
{
   BITMAP *picture = load_shipped("allegro.pcx", depth);
   BITMAP *sprite = kit::sprite_with_alpha(picture, mask);
   destroy_bitmap(picture);
   return sprite;
}

// 1. The two pictures as shipped.
void pictures_figure(const std::string &dir, BITMAP *picture, BITMAP *mask)
{
   save(dir, "pictures.png",
        row({kit::to_image(picture), kit::to_image(mask)},
            {"allegro.pcx", "mysha.pcx"}));
}

// 2. Brightness to alpha, with the false colours' scale.
void alpha_figure(const std::string &dir, BITMAP *mask, BITMAP *sprite)
{
   const Image maps = row({kit::to_image(mask), alpha_map(sprite)},
                          {"mask, as the library reads it", "alpha"});
   const Image scale = alpha_scale();
   save(dir, "alpha.png",
        stack({maps,
               caption("alpha: 0 black, 1 to 40 blue to yellow, "
                       "then grey to white",
                       maps.w),
               scale}));
}

// 3. The tint, channel by channel: `picture` before and after, tinted in
// place as the program tints it.
void tint_figure(const std::string &dir, BITMAP *picture)
{
   const Image before = kit::to_image(picture);
   kit::tint(picture);
   const Image after = kit::to_image(picture);
   std::vector<Image> channels;
   for (const Image *img : {&before, &after})
      for (int c = 0; c < 3; c++)
         channels.push_back(kit::half_size(channel(*img, c)));
   const Rgb t = model::tint_colour;
   auto times = [](const char *name, int v) {
      return std::string(name) + " x " + std::to_string(v) + "/256";
   };
   save(
       dir, "tint.png",
       stack(
           {row({kit::half_size(before), channels[0], channels[1], channels[2]},
                {"before", "red", "green", "blue"}),
            row({kit::half_size(after), channels[3], channels[4], channels[5]},
                {"after", times("red", t.r), times("green", t.g),
                 times("blue", t.b)})}));
}

// The backdrop at a depth: the picture loaded at it, tinted, stretched over
// the screen, with the caption.
BITMAP *backdrop(int depth)
{
   BITMAP *picture = load_shipped("allegro.pcx", depth);
   kit::tint(picture);
   set_color_depth(depth);
   using model::screen_h;
   using model::screen_w;
   BITMAP *buffer = create_bitmap(screen_w, screen_h);
   stretch_blit(picture, buffer, 0, 0, picture->w, picture->h, 0, 0, screen_w,
                screen_h);
   textout_ex(buffer, font, model::caption_text(depth).c_str(), 0, 0,
              makecol(255, 255, 255), -1);
   destroy_bitmap(picture);
   return buffer;
}

// 3. The backdrop as a 32-bit screen holds it.
void backdrop_figure(const std::string &dir)
{
   BITMAP *buffer = backdrop(32);
   save(dir, "backdrop.png", kit::to_image(buffer));
   destroy_bitmap(buffer);
}

// One frame at a depth, the sprite at the middle of the backdrop.
Image frame_at(int depth, BITMAP *mask)
{
   using model::screen_h;
   using model::screen_w;
   BITMAP *sprite = sprite_at(depth, mask), *buffer = backdrop(depth);
   set_color_depth(depth);
   BITMAP *background = create_bitmap(screen_w, screen_h),
          *shown = create_bitmap(screen_w, screen_h);
   blit(buffer, background, 0, 0, 0, 0, screen_w, screen_h);
   kit::draw_frame(buffer, sprite, background, shown,
                   screen_w / 2 - sprite->w / 2, screen_h / 2 - sprite->h / 2);
   Image out = kit::to_image(shown);
   for (BITMAP *b : {sprite, buffer, background, shown})
      destroy_bitmap(b);
   return out;
}

// 4. The frame at the default depth beside 32 bits, and a petal's tip of
// each drawn five times as large.
void frame_figure(const std::string &dir, BITMAP *mask)
{
   const Image f16 = frame_at(16, mask), f32 = frame_at(32, mask);
   save(dir, "frame.png",
        row({kit::half_size(f16), kit::half_size(f32)},
            {"16 bits (the default)", "32 bits"}));
   // The tip of the right-hand petal, on the middle line of the screen.
   const int x = 380, y = 222, w = 48, h = 36;
   save(dir, "rim.png",
        row({zoomed(f16, x, y, w, h, 5), zoomed(f32, x, y, w, h, 5)},
            {"16 bits", "32 bits"}));
}

// 5. One frame's draws, compounding, over a checkerboard, at the default
// depth and at 32 bits.
void draws_figure(const std::string &dir, BITMAP *mask)
{
   std::vector<Image> rows;
   for (int depth : {16, 32}) {
      BITMAP *sprite = sprite_at(depth, mask);
      BITMAP *board = checkerboard(depth, sprite->w, sprite->h);
      std::vector<Image> shown;
      std::vector<std::string> labels;
      set_alpha_blender();
      int done = 0;
      for (int n : {1, 2, 8, 32, draws}) {
         for (; done < n; done++)
            draw_trans_sprite(board, sprite, 0, 0);
         shown.push_back(kit::half_size(kit::to_image(board)));
         labels.push_back(str(n) + (n == 1 ? " draw" : " draws") + ", " +
                          str(depth) + " bits");
      }
      rows.push_back(row(shown, labels));
      destroy_bitmap(sprite);
      destroy_bitmap(board);
   }
   save(dir, "draws.png", stack(rows));
}

// 5. The plot's data: by the grey of a three-plane mask, its alpha, and how
// far white over black gets in a frame at each depth, channel by channel,
// as a fraction of 255.
void opacity_data(const std::string &dir, const Measured &m)
{
   std::string tsv = "# grey\talpha";
   for (int depth : depths)
      for (const char *c : {"red", "green", "blue"})
         tsv += "\t" + str(depth) + " " + c;
   tsv += "\n";
   for (int grey = 86; grey <= 255; grey++) {
      const int a = m.alpha3[grey];
      tsv += str(grey) + "\t" + str(a);
      for (int depth : depths) {
         const Rgb c = m.frame_end.at(depth)[a];
         for (int v : {c.r, c.g, c.b}) {
            char s[16];
            std::snprintf(s, sizeof s, "\t%.4f", v / 255.0);
            tsv += s;
         }
      }
      tsv += "\n";
   }
   kit::write_file(dir + "/opacity.tsv", tsv);
   std::printf("wrote %s/opacity.tsv\n", dir.c_str());
}

void write_figures(const std::string &dir, const Measured &m)
{
   BITMAP *picture = load_shipped("allegro.pcx", 32),
          *mask = load_shipped("mysha.pcx", 32);
   pictures_figure(dir, picture, mask);
   BITMAP *sprite = kit::sprite_with_alpha(picture, mask);
   alpha_figure(dir, mask, sprite);
   tint_figure(dir, picture);
   backdrop_figure(dir);
   frame_figure(dir, mask);
   draws_figure(dir, mask);
   opacity_data(dir, m);
   for (BITMAP *b : {picture, mask, sprite})
      destroy_bitmap(b);
}

} // namespace

int main(int argc, char *argv[])
{
   const bool page = argc > 1 && std::strcmp(argv[1], "--page") == 0;
   const int at = page ? 2 : 1;
   const std::string dir = argc > at ? argv[at]
                           : page    ? "docs"
                                     : "docs/figures";
   try {
      kit::start_offscreen();
      const Measured m = measure();
      if (page)
         write_page(dir, m);
      else
         write_figures(dir, m);
   } catch (const std::exception &e) {
      std::fprintf(stderr, "make_figures: %s\n", e.what());
      return 1;
   }
   return 0;
}
