// The library floor: one frame's library work alone, on memory bitmaps and
// with no display: 112 translucent draws of the 32-bit demo sprite into a
// 640x480 bitmap, the full-screen copy and the sprite-sized erase, at each
// depth. The benchmark runner divides the program's cost per frame by this.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct Scene {
   BITMAP *sprite, *buffer, *background, *shown;
};

// The program's own sprite: the shipped pictures, the alpha written the
// same way, so that the floor draws exactly the pixels the program draws.
Scene make_scene(int depth)
{
   set_color_depth(depth);
   BITMAP *picture = load_bitmap(VEILSPRITE_DATA_DIR "/allegro.pcx", NULL);
   set_color_depth(32);
   BITMAP *mask = load_bitmap(VEILSPRITE_DATA_DIR "/mysha.pcx", NULL);
   if (!picture || !mask)
      std::abort();
   Scene s;
   s.sprite = create_bitmap(picture->w, picture->h);
   blit(picture, s.sprite, 0, 0, 0, 0, picture->w, picture->h);
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_write_alpha_blender();
   for (int y = 0; y < s.sprite->h; y++)
      for (int x = 0; x < s.sprite->w; x++) {
         int c = getpixel(mask, x, y);
         int a = (getr(c) + getg(c) + getb(c)) / 2;
         putpixel(s.sprite, x, y, a < 128 ? 0 : a - 128);
      }
   solid_mode();
   destroy_bitmap(mask);
   destroy_bitmap(picture);
   set_color_depth(depth);
   s.buffer = create_bitmap(640, 480);
   s.background = create_bitmap(640, 480);
   s.shown = create_bitmap(640, 480);
   clear_to_color(s.background, makecol(10, 5, 60));
   blit(s.background, s.buffer, 0, 0, 0, 0, 640, 480);
   return s;
}

} // namespace

// Called at the start of every frame of the --frames mode, so that
// callgrind can cut its count there (--dump-before=floor_frame_start).
extern "C" __attribute__((noinline)) void floor_frame_start()
{
   asm volatile("");
}

namespace {

void frame(benchmark::State &state)
{
   Scene s = make_scene(static_cast<int>(state.range(0)));
   const int w = s.sprite->w, h = s.sprite->h;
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

// By depth.
BENCHMARK(frame)->DenseRange(15, 16)->DenseRange(24, 32, 8)->Unit(
    benchmark::kMillisecond);

// library_floor --frames N DEPTH: N frames without Google Benchmark, for
// counting instructions under callgrind.
int frames(int n, int depth)
{
   Scene s = make_scene(depth);
   const int w = s.sprite->w, h = s.sprite->h;
   set_alpha_blender();
   const int x = 320 - w / 2, y = 240 - h / 2;
   for (int f = 0; f < n; f++) {
      floor_frame_start();
      for (int i = 0; i < 112; i++)
         draw_trans_sprite(s.buffer, s.sprite, x, y);
      blit(s.buffer, s.shown, 0, 0, 0, 0, 640, 480);
      blit(s.background, s.buffer, x, y, x, y, w, h);
   }
   floor_frame_start();
   return 0;
}

} // namespace

int main(int argc, char **argv)
{
   // Memory bitmaps only: no display, and no timer (which this system
   // driver cannot run).
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 1;
   if (argc == 4 && std::string(argv[1]) == "--frames")
      return frames(std::atoi(argv[2]), std::atoi(argv[3]));
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
