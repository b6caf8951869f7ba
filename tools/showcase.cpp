// Runs veilsprite on a virtual display of its own, moves the pointer along
// a smooth path for a few seconds, ends it with a key, and saves what was
// shown: a screenshot and an animation.
//
// Usage: showcase OUTDIR [DEPTH]   (default depth 32)
// Writes OUTDIR/screenshot.png, the whole screen, and OUTDIR/animation.png,
// an animated PNG of the lap at half size (320x240), small enough for a
// page.

#include "demo.hpp"
#include "image.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char *argv[])
{
   if (argc < 2) {
      std::fprintf(stderr, "usage: showcase OUTDIR [DEPTH]\n");
      return 2;
   }
   const std::string out = argv[1], depth = argc > 2 ? argv[2] : "32";
   try {
      std::filesystem::create_directories(out);
      kit::World world;
      kit::AppDir app("veilsprite");
      kit::Process demo({app.exe(), depth}, world.env());
      kit::XClient x(world.x.display());
      // One lap of a figure of eight around the middle, each place shown
      // once the screen has it, then a rest where the screenshot is taken.
      std::vector<pictures::Image> frames;
      const int steps = 40;
      for (int i = 0; i <= steps; i++) {
         const double t = 2 * 3.14159265358979 * i / steps;
         const kit::Point at = {320 + static_cast<int>(190 * std::sin(t)),
                                240 + static_cast<int>(110 * std::sin(2 * t))};
         if (kit::show_at(x, at, kit::demo_frame(std::atoi(depth.c_str()), at)))
            throw std::runtime_error("the screen did not show the sprite at (" +
                                     std::to_string(at.x) + ", " +
                                     std::to_string(at.y) + ")");
         frames.push_back(kit::half_size(x.grab().rgb));
      }
      const kit::Point rest = {390, 250};
      if (kit::show_at(x, rest,
                       kit::demo_frame(std::atoi(depth.c_str()), rest)))
         throw std::runtime_error("the screen did not show the resting sprite");
      const pictures::Image still = x.grab().rgb;
      const kit::Result r = kit::quit_with_key(demo, x);
      if (!kit::clean_exit_problem(r).empty())
         throw std::runtime_error(kit::clean_exit_problem(r));
      kit::write_png(out + "/screenshot.png", still);
      kit::write_apng(out + "/animation.png", frames, 80);
      std::printf("Wrote %s/screenshot.png and %s/animation.png "
                  "(%zu frames)\n",
                  out.c_str(), out.c_str(), frames.size());
   } catch (const std::exception &e) {
      std::fprintf(stderr, "showcase: %s\n", e.what());
      return 1;
   }
   return 0;
}
