// Runs veilsprite on a virtual display of its own, moves the pointer along
// a smooth path for a few seconds, ends it with a key, and saves what was
// shown: a screenshot and an animation.
//
// Usage: showcase OUTDIR [DEPTH]   (DEPTH as the program takes it, 32 by
// default)
// Writes OUTDIR/screenshot.png, the whole screen, and OUTDIR/animation.png,
// an animated PNG of the lap at half size (320x240), small enough for a
// page. A run that fails leaves neither (those of an earlier run are
// removed first).

#include "demo_pictures.hpp"
#include "fixtures.hpp"
#include "apng.hpp"
#include "png.hpp"
#include "scale.hpp"
#include "waits.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The demo ended before the lap did: what it said, in its own words.
struct Ended {
   kit::Result result;
};

// Shows the demo's frame with the pointer at `at`, or throws.
void show(kit::Process &demo, kit::XClient &x, int depth, kit::Point at)
{
   if (kit::show_at(x, at, kit::demo_frame(depth, at),
                    kit::milliseconds(60000)))
      throw std::runtime_error(
          "the screen did not show the sprite at (" + std::to_string(at.x) +
          ", " + std::to_string(at.y) + "); the demo is " + demo.describe());
}

// One line a frame on a terminal, rewritten in place; else a line each.
void progress(int frame, int frames)
{
   static const bool terminal = isatty(STDOUT_FILENO);
   std::printf(terminal ? "\rframe %d of %d" : "frame %d of %d\n", frame,
               frames);
   if (terminal && frame == frames)
      std::printf("\n");
   std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
   if (argc < 2) {
      std::fprintf(stderr, "usage: showcase OUTDIR [DEPTH]\n");
      return 2;
   }
   const std::string out = argv[1], depth_arg = argc > 2 ? argv[2] : "32";
   try {
      std::filesystem::create_directories(out);
      std::filesystem::remove(out + "/screenshot.png");
      std::filesystem::remove(out + "/animation.png");
      kit::World world;
      kit::AppDir app("veilsprite");
      kit::Process demo({app.exe(), depth_arg}, world.env());
      kit::XClient x(world.x.display());
      // The first picture, or the demo's own words if it ends first (a
      // depth it refuses, for one). The depth is the one its caption
      // names: the argument is the program's to read.
      int depth = 0;
      kit::poll_until(kit::after(kit::milliseconds(60000)), [&] {
         depth = kit::depth_in_caption(x.grab().rgb);
         return !demo.running() || depth;
      });
      if (auto ended = demo.wait(kit::milliseconds(0)))
         throw Ended{*ended};
      if (!depth)
         throw std::runtime_error(
             "the screen showed no caption naming a depth; the demo is " +
             demo.describe());
      // One lap of a figure of eight around the middle, each place shown
      // once the screen has it, then a rest where the screenshot is taken.
      std::vector<pictures::Image> frames;
      const int steps = 40;
      for (int i = 0; i <= steps; i++) {
         const double t = 2 * 3.14159265358979 * i / steps;
         show(demo, x, depth,
              {320 + static_cast<int>(190 * std::sin(t)),
               240 + static_cast<int>(110 * std::sin(2 * t))});
         frames.push_back(kit::half_size(x.grab().rgb));
         progress(i + 1, steps + 1);
      }
      show(demo, x, depth, kit::showcase_rest);
      const pictures::Image still = x.grab().rgb;
      const kit::Result r = kit::quit_with_key(demo, x);
      if (!kit::clean_exit_problem(r).empty())
         throw std::runtime_error(kit::clean_exit_problem(r));
      kit::write_png(out + "/screenshot.png", still);
      kit::write_apng(out + "/animation.png", frames, 80);
      std::printf("Wrote %s/screenshot.png and %s/animation.png "
                  "(%zu frames)\n",
                  out.c_str(), out.c_str(), frames.size());
   } catch (const Ended &e) {
      const kit::Result &r = e.result;
      std::fputs(r.out.c_str(), stderr);
      std::fprintf(stderr,
                   "showcase: veilsprite ended before its first frame, with "
                   "%s %d\n",
                   r.exited ? "exit status" : "signal", r.status);
      return r.exited ? r.status : 1;
   } catch (const std::exception &e) {
      std::fprintf(stderr, "showcase: %s\n", e.what());
      return 1;
   }
   return 0;
}
