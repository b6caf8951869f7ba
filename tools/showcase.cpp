// Runs veilsprite on a virtual display of its own, moves the pointer along
// a smooth path for a few seconds, ends it with a key, and saves what was
// shown: a screenshot and an animation.
//
// Usage: showcase OUTDIR [DEPTH]   (default depth 32)
// Writes OUTDIR/screenshot.png and OUTDIR/animation.png (animated PNG).

#include "kit.hpp"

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
      if (!kit::wait_stable(x)) {
         std::fprintf(stderr, "showcase: the program showed nothing\n");
         return 1;
      }
      // One lap of a figure of eight around the middle, then a rest where
      // the screenshot is taken.
      std::vector<pictures::Image> frames;
      const int steps = 40;
      for (int i = 0; i <= steps; i++) {
         double t = 2 * 3.14159265358979 * i / steps;
         kit::point_at(x, 320 + static_cast<int>(190 * std::sin(t)),
                       240 + static_cast<int>(110 * std::sin(2 * t)));
         if (auto f = kit::wait_stable(x, kit::milliseconds(3000)))
            frames.push_back(f->rgb);
      }
      kit::point_at(x, 390, 250);
      auto still = kit::wait_stable(x);
      kit::Result r = kit::quit_with_key(demo, x);
      if (!still || frames.empty() || !r.exited || r.status != 0) {
         std::fprintf(stderr, "showcase: the run did not go as planned%s%s\n",
                      r.out.empty() ? "" : ": ", r.out.c_str());
         return 1;
      }
      kit::write_png(out + "/screenshot.png", still->rgb);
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
