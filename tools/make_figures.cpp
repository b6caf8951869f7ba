// Draws the figures of docs/how-it-works.md, stage by stage in the
// program's order, with the library's own calls on memory bitmaps (no X
// server), from the shipped pictures: one function a figure.
//
// Usage: make_figures [DIR]   (default: docs/figures)
// Writes DIR/*.png, and DIR/opacity.tsv, the data of the opacity plot that
// tools/opacity.gp turns into DIR/opacity.png with gnuplot (tools/figures
// runs both). Prints the numbers the page quotes.

#include "files.hpp"
#include "png.hpp"
#include "scale.hpp"
#include "model.hpp"
#include "bitmaps.hpp"
#include "offscreen.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pictures::Image;
using pictures::Rgb;

void save(const std::string &dir, const std::string &name, const Image &img)
{
   kit::write_png(dir + "/" + name, img);
   std::printf("wrote %s/%s\n", dir.c_str(), name.c_str());
}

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

BITMAP *load(const char *name, int depth)
{
   set_color_depth(depth);
   BITMAP *b =
       load_bitmap((std::string(VEILSPRITE_DATA_DIR "/") + name).c_str(), NULL);
   if (!b)
      throw std::runtime_error(std::string("cannot load ") + name);
   return b;
}

// The alpha of each sprite pixel in false colour: black where it is 0,
// the soft band 1 to 40 from blue through green to yellow, and above it
// grey rising to white.
Image alpha_map(BITMAP *sprite)
{
   Image out(sprite->w, sprite->h);
   for (int y = 0; y < sprite->h; y++)
      for (int x = 0; x < sprite->w; x++) {
         const int a = geta32(getpixel(sprite, x, y));
         Rgb c = {0, 0, 0};
         if (a > 0 && a <= 40) {
            const int t = (a - 1) * 255 / 39;
            c = {static_cast<std::uint8_t>(t > 127 ? (t - 128) * 2 : 0),
                 static_cast<std::uint8_t>(std::min(255, 80 + t)),
                 static_cast<std::uint8_t>(t < 128 ? 255 - 2 * t : 0)};
         }
         else if (a > 40) {
            const auto v = static_cast<std::uint8_t>(96 + (a - 41) * 159 / 213);
            c = {v, v, v};
         }
         out.at(x, y) = c;
      }
   return out;
}

BITMAP *checkerboard(int w, int h)
{
   set_color_depth(32);
   BITMAP *b = create_bitmap(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         putpixel(b, x, y,
                  (x / 10 + y / 10) % 2 ? makecol(200, 200, 200)
                                        : makecol(120, 120, 120));
   return b;
}

// The opacity one pixel reaches after n draws: a white sprite pixel whose
// alpha comes from a mask of this grey, drawn n times over black at 32
// bits, read back as the fraction of white.
double opacity(int grey, int n)
{
   set_color_depth(32);
   BITMAP *white = create_bitmap(1, 1), *mask = create_bitmap(1, 1),
          *dst = create_bitmap(1, 1);
   clear_to_color(white, makecol(255, 255, 255));
   clear_to_color(mask, makecol(grey, grey, grey));
   clear_to_color(dst, makecol(0, 0, 0));
   BITMAP *sprite = kit::sprite_with_alpha(white, mask);
   set_alpha_blender();
   for (int i = 0; i < n; i++)
      draw_trans_sprite(dst, sprite, 0, 0);
   const double v = getr32(getpixel(dst, 0, 0)) / 255.0;
   for (BITMAP *b : {white, mask, dst, sprite})
      destroy_bitmap(b);
   return v;
}

// 1. The two pictures as shipped.
void pictures_figure(const std::string &dir, BITMAP *picture, BITMAP *mask)
{
   save(dir, "pictures.png",
        row({kit::to_image(picture), kit::to_image(mask)},
            {"allegro.pcx", "mysha.pcx"}));
}

// 2. Brightness to alpha.
void alpha_figure(const std::string &dir, BITMAP *mask, BITMAP *sprite)
{
   save(dir, "alpha.png",
        row({kit::to_image(mask), alpha_map(sprite)},
            {"mask", "alpha: 0 black, 1-40 blue-yellow"}));
}

// 3. One frame's draws, compounding, over a checkerboard.
void draws_figure(const std::string &dir, BITMAP *sprite)
{
   std::vector<Image> draws;
   std::vector<std::string> labels;
   set_alpha_blender();
   int done = 0;
   BITMAP *board = checkerboard(sprite->w, sprite->h);
   for (int n : {1, 2, 8, 32, model::draws_per_frame}) {
      for (; done < n; done++)
         draw_trans_sprite(board, sprite, 0, 0);
      draws.push_back(kit::half_size(kit::to_image(board)));
      labels.push_back(std::to_string(n) + (n == 1 ? " draw" : " draws"));
   }
   save(dir, "draws.png", row(draws, labels));
   destroy_bitmap(board);
}

// 4. Opacity against grey, measured: the plot's data, and the numbers the
// page quotes.
void opacity_data(const std::string &dir)
{
   const int counts[] = {1, 8, 32, model::draws_per_frame};
   auto alpha = [](int grey) {
      return model::mask_alpha({static_cast<std::uint8_t>(grey),
                                static_cast<std::uint8_t>(grey),
                                static_cast<std::uint8_t>(grey)});
   };
   std::string tsv = "# grey\talpha";
   for (int n : counts)
      tsv += "\tn=" + std::to_string(n);
   tsv += "\n";
   for (int grey = 86; grey <= 255; grey++) {
      tsv += std::to_string(grey) + "\t" + std::to_string(alpha(grey));
      for (int n : counts) {
         char v[16];
         std::snprintf(v, sizeof v, "\t%.4f", opacity(grey, n));
         tsv += v;
      }
      tsv += "\n";
   }
   kit::write_file(dir + "/opacity.tsv", tsv);
   std::printf("wrote %s/opacity.tsv\n", dir.c_str());
   for (int grey : {86, 90, 95, 100, 105, 112, 120, 128, 170, 255})
      std::printf("grey %d: alpha %d, opacity after %d/%d/%d/%d draws: %.3f "
                  "%.3f %.3f %.3f\n",
                  grey, alpha(grey), counts[0], counts[1], counts[2], counts[3],
                  opacity(grey, counts[0]), opacity(grey, counts[1]),
                  opacity(grey, counts[2]), opacity(grey, counts[3]));
}

// 5. The tint, channel by channel: `picture` before and after, tinted in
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

// 6. The backdrop: the tinted picture stretched over a 32-bit screen, with
// the caption. Returns the screen's buffer.
BITMAP *backdrop_figure(const std::string &dir, BITMAP *tinted)
{
   set_color_depth(32);
   using model::screen_h;
   using model::screen_w;
   BITMAP *buffer = create_bitmap(screen_w, screen_h);
   stretch_blit(tinted, buffer, 0, 0, tinted->w, tinted->h, 0, 0, screen_w,
                screen_h);
   textout_ex(buffer, font, model::caption_text(32).c_str(), 0, 0,
              makecol(255, 255, 255), -1);
   save(dir, "backdrop.png", kit::to_image(buffer));
   return buffer;
}

// 7. The final frame, the sprite at the middle of the backdrop.
void frame_figure(const std::string &dir, BITMAP *buffer, BITMAP *sprite)
{
   using model::screen_h;
   using model::screen_w;
   BITMAP *background = create_bitmap(screen_w, screen_h),
          *shown = create_bitmap(screen_w, screen_h);
   blit(buffer, background, 0, 0, 0, 0, screen_w, screen_h);
   kit::draw_frame(buffer, sprite, background, shown,
                   screen_w / 2 - sprite->w / 2, screen_h / 2 - sprite->h / 2);
   save(dir, "frame.png", kit::to_image(shown));
   destroy_bitmap(background);
   destroy_bitmap(shown);
}

// 8. 15 bits against 16: one patch of pure colours at alpha 128 over
// black, one draw, at 15 and at 16 bits: the library's 15-bit blender loses
// red's middle bit.
void depth_figure(const std::string &dir)
{
   std::vector<Image> panels;
   const Rgb colours[] = {
       {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {180, 90, 40}};
   for (int depth : {15, 16}) {
      set_color_depth(32);
      BITMAP *src = create_bitmap(5 * 32, 48),
             *mask = create_bitmap(5 * 32, 48);
      for (int i = 0; i < 5; i++)
         rectfill(src, i * 32, 0, i * 32 + 31, 47,
                  makecol(colours[i].r, colours[i].g, colours[i].b));
      clear_to_color(mask, makecol(171, 171, 171)); // alpha 128
      BITMAP *sprite = kit::sprite_with_alpha(src, mask);
      BITMAP *dst = create_bitmap_ex(depth, sprite->w, sprite->h);
      set_color_depth(depth);
      clear_to_color(dst, makecol(0, 0, 0));
      set_alpha_blender();
      draw_trans_sprite(dst, sprite, 0, 0);
      std::printf("%d bits, alpha %d over black:", depth,
                  geta32(getpixel(sprite, 0, 0)));
      for (int i = 0; i < 5; i++) {
         const int c = getpixel(dst, i * 32 + 16, 24);
         std::printf(" (%d,%d,%d)->(%d,%d,%d)", colours[i].r, colours[i].g,
                     colours[i].b, getr_depth(depth, c), getg_depth(depth, c),
                     getb_depth(depth, c));
      }
      std::printf("\n");
      panels.push_back(kit::to_image(dst));
      for (BITMAP *b : {src, mask, sprite, dst})
         destroy_bitmap(b);
   }
   save(dir, "depth-15-16.png", row(panels, {"15 bits", "16 bits"}));
}

} // namespace

int main(int argc, char *argv[])
{
   const std::string dir = argc > 1 ? argv[1] : "docs/figures";
   try {
      kit::start_offscreen();
      BITMAP *picture = load("allegro.pcx", 32), *mask = load("mysha.pcx", 32);
      pictures_figure(dir, picture, mask);
      BITMAP *sprite = kit::sprite_with_alpha(picture, mask);
      alpha_figure(dir, mask, sprite);
      draws_figure(dir, sprite);
      opacity_data(dir);
      tint_figure(dir, picture);
      BITMAP *buffer = backdrop_figure(dir, picture);
      frame_figure(dir, buffer, sprite);
      depth_figure(dir);
      for (BITMAP *b : {picture, mask, sprite, buffer})
         destroy_bitmap(b);
   } catch (const std::exception &e) {
      std::fprintf(stderr, "make_figures: %s\n", e.what());
      return 1;
   }
   return 0;
}
