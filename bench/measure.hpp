// Measuring: runs the programs and the library floor and fills Results.
// Nothing here formats or judges.
#pragma once

#include "fixtures.hpp"
#include "model.hpp"

#include <map>
#include <string>
#include <vector>

namespace bench {

// The demo's screen size, as the model has it.
using model::screen_h;
using model::screen_w;

// The median of some runs, with their range.
struct Stat {
   double median = 0, low = 0, high = 0;
};
Stat stat(std::vector<double> v);

// One timed run of a program, read from the frame probe's marks.
struct Run {
   long frames = 0;
   double fps = 0, cpu_ms = 0; // steady state; CPU of the main thread
   double first_ms = 0;        // from before exec to the first frame shown
   double rss_mb = 0;          // peak resident size
   double main_allocs = 0;     // heap allocations a frame, main thread
   double all_allocs = 0;      // the same, every thread of the process
   double all_allocs_per_s = 0;
   // Enough frames to measure a steady state; the rates above are 0 when
   // there are not.
   bool steady() const
   {
      return frames >= 4;
   }
};

// Instruction counts from callgrind, which repeat exactly.
struct Instructions {
   double startup = 0, frame = 0; // to the first frame; per steady frame
};

struct ScalePoint {
   int w, h;
   double drawn_kpx;   // sprite area on the screen, clipped to the screen
   double frame_minsn; // million instructions per frame
};

// Start-up with one kind of pictures at one size, both pictures true
// colour at that size: instructions from exec to the end of the first
// frame, of the program and of veilsprite_unchecked, the same program
// without its checked PCX reader.
struct StartupPoint {
   std::string kind; // one of startup_kinds()
   int w, h;
   double checked, unchecked;
   double bytes; // of the two files together
};

// The kinds of pictures start-up is measured with, in the report's order:
// the generated ones, with their long runs, and photo-like ones with
// detail in every pixel, written by the generator's encoder and by
// netpbm's.
const std::vector<std::string> &startup_kinds();
// The photo-like pictures' noise: up to this much either way in every
// channel.
inline constexpr int startup_noise = 4;

struct Results {
   std::string machine;
   int repeats = 0;
   double seconds = 0;
   std::vector<int> depths;
   // program -> depth -> runs
   std::map<std::string, std::map<int, std::vector<Run>>> runs;
   std::map<int, double> floor_ms; // the floor's median CPU ms a frame
   std::map<std::string, std::map<int, Instructions>> instructions;
   std::map<int, double> floor_instructions;
   std::map<int, std::vector<ScalePoint>> scaling;
   std::vector<StartupPoint> startup; // at 32 bits, kind by kind
   // veilsprite at 32 bits with LANG=C.UTF-8 in its environment; the other
   // runs have no LANG, as the tests run the program.
   std::vector<Run> utf8_runs;
   // The machine's load average over a minute, before each timed run and
   // after the library floor.
   std::vector<double> load;
};

// One run: start, point at the centre, let it draw for `seconds` from its
// first frame, quit with a key. `extra` is added to the program's
// environment. Throws when the frame probe marks no frame.
Run measure_run(kit::World &world, const kit::AppDir &app, int depth,
                double seconds, const kit::Env &extra = {});

// Median CPU milliseconds of one frame's library work, by depth.
std::map<int, double> library_floor(int repetitions, double min_seconds);

// Everything the report shows; progress dots on standard error.
Results measure_all(int repeats, double seconds);

} // namespace bench
