// The library floor: one frame's library work alone, on memory bitmaps and
// with no display: 112 translucent draws of the 32-bit demo sprite into a
// bitmap the size of the screen, the full-screen copy and the sprite-sized
// erase, at each depth. The benchmark divides the program's cost per frame by
// this.
#include "offscreen.hpp"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

struct Scene {
   BITMAP *sprite, *buffer, *background, *shown;
   int x, y;
};

// The program's own sprite from the shipped pictures, made by the same
// calls, so that the floor draws exactly the pixels the program draws.
Scene make_scene(int depth)
{
   kit::start_offscreen();
   set_color_depth(depth);
   BITMAP *picture = load_bitmap(VEILSPRITE_DATA_DIR "/allegro.pcx", NULL);
   set_color_depth(32);
   BITMAP *mask = load_bitmap(VEILSPRITE_DATA_DIR "/mysha.pcx", NULL);
   if (!picture || !mask)
      std::abort();
   Scene s;
   s.sprite = kit::sprite_with_alpha(picture, mask);
   destroy_bitmap(mask);
   destroy_bitmap(picture);
   set_color_depth(depth);
   const model::Screen screen; // its size, as the model has it
   s.buffer = create_bitmap(screen.w, screen.h);
   s.background = create_bitmap(screen.w, screen.h);
   s.shown = create_bitmap(screen.w, screen.h);
   clear_to_color(s.background, makecol(10, 5, 60));
   blit(s.background, s.buffer, 0, 0, 0, 0, screen.w, screen.h);
   s.x = screen.w / 2 - s.sprite->w / 2;
   s.y = screen.h / 2 - s.sprite->h / 2;
   return s;
}

void destroy(Scene &s)
{
   for (BITMAP *b : {s.sprite, s.buffer, s.background, s.shown})
      destroy_bitmap(b);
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
   for (auto _ : state)
      kit::draw_frame(s.buffer, s.sprite, s.background, s.shown, s.x, s.y);
   destroy(s);
}

// By depth.
BENCHMARK(frame)->DenseRange(15, 16)->DenseRange(24, 32, 8)->Unit(
    benchmark::kMillisecond);

// library_floor --frames N DEPTH: N frames without Google Benchmark, for
// counting instructions under callgrind.
int frames(int n, int depth)
{
   Scene s = make_scene(depth);
   for (int f = 0; f < n; f++) {
      floor_frame_start();
      kit::draw_frame(s.buffer, s.sprite, s.background, s.shown, s.x, s.y);
   }
   floor_frame_start();
   destroy(s);
   return 0;
}

} // namespace

int main(int argc, char **argv)
{
   if (argc == 4 && std::string(argv[1]) == "--frames")
      return frames(std::atoi(argv[2]), std::atoi(argv[3]));
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
