// The library floor: one frame's library work alone, on memory bitmaps and
// with no display: 112 translucent draws of the 32-bit demo sprite into a
// 640x480 bitmap, the full-screen copy and the sprite-sized erase, at each
// depth. The benchmark runner divides the program's cost per frame by this.
#include "pictures.hpp"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct Scene {
   BITMAP *sprite, *buffer, *background, *shown;
};

Scene make_scene(int depth, int w, int h)
{
   // The same pictures the program shows, alpha computed as it does.
   const pictures::Image picture = pictures::make_scene(w, h);
   const pictures::Image mask = pictures::make_mask(w, h);
   set_color_depth(32);
   Scene s;
   s.sprite = create_bitmap(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
         const auto &c = picture.at(x, y);
         int a = (mask.at(x, y).r * 3) / 2;
         a = a < 128 ? 0 : a - 128;
         putpixel(s.sprite, x, y, makeacol32(c.r, c.g, c.b, a));
      }
   set_color_depth(depth);
   s.buffer = create_bitmap(640, 480);
   s.background = create_bitmap(640, 480);
   s.shown = create_bitmap(640, 480);
   clear_to_color(s.background, makecol(10, 5, 60));
   blit(s.background, s.buffer, 0, 0, 0, 0, 640, 480);
   return s;
}

void frame(benchmark::State &state)
{
   const int depth = static_cast<int>(state.range(0));
   const int w = static_cast<int>(state.range(1)),
             h = static_cast<int>(state.range(2));
   Scene s = make_scene(depth, w, h);
   set_alpha_blender();
   const int x = 320 - w / 2, y = 240 - h / 2;
   for (auto _ : state) {
      for (int i = 0; i < 112; i++)
         draw_trans_sprite(s.buffer, s.sprite, x, y);
      blit(s.buffer, s.shown, 0, 0, 0, 0, 640, 480);
      blit(s.background, s.buffer, x, y, x, y, w, h);
   }
   destroy_bitmap(s.sprite);
   destroy_bitmap(s.buffer);
   destroy_bitmap(s.background);
   destroy_bitmap(s.shown);
}

// Depth, sprite width, sprite height.
BENCHMARK(frame)
    ->ArgsProduct({{15, 16, 24, 32}, {320}, {200}})
    ->Args({32, 80, 50})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
   // Memory bitmaps only: no display, and no timer (which this system
   // driver cannot run).
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 1;
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
