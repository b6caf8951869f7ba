#include "measure.hpp"

#include "netpbm.hpp"
#include "waits.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace kit;
namespace fs = std::filesystem;

namespace bench {

Stat stat(std::vector<double> v)
{
   std::sort(v.begin(), v.end());
   if (v.empty())
      return {};
   double m = v.size() % 2 ? v[v.size() / 2]
                           : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
   return {m, v.front(), v.back()};
}

namespace {

long long monotonic_ns()
{
   timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string machine()
{
   std::string cpu = "unknown";
   std::ifstream info("/proc/cpuinfo");
   for (std::string line; std::getline(info, line);)
      if (line.rfind("model name", 0) == 0) {
         cpu = line.substr(line.find(':') + 2);
         break;
      }
   long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
   utsname u;
   uname(&u);
   char gib[32];
   std::snprintf(gib, sizeof gib, "%.0f", pages * double(page) / (1 << 30));
   return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) +
          " cores, " + gib + " GiB, " + u.sysname + " " + u.release;
}

// The load average over the last minute.
double load_average()
{
   std::ifstream in("/proc/loadavg");
   double load;
   if (!(in >> load))
      throw std::runtime_error("cannot read the load average");
   return load;
}

// A run for the report: one with too few frames to tell a steady state
// from the start says nothing.
Run steady(const Run &run)
{
   if (!run.steady())
      throw std::runtime_error("too few frames in a run for the report");
   return run;
}

} // namespace

Run measure_run(World &world, const AppDir &app, int depth, double seconds,
                const Env &extra)
{
   TempDir scratch;
   const std::string probe = build_dir() + "/bench/libframe_probe.so",
                     marks_path = scratch / "marks";
   Env env = world.env();
   env.insert(extra.begin(), extra.end());
   env["LD_PRELOAD"] = probe;
   env["PROBE_REPORT"] = marks_path;
   XClient x(world.x.display());
   point_at(x, {screen_w / 2, screen_h / 2});
   env["PROBE_T0"] = std::to_string(monotonic_ns());
   Process p({app.exe(), std::to_string(depth)}, env);
   const std::string what =
       fs::path(app.exe()).filename().string() + " " + std::to_string(depth);
   // The probe makes its file at the first frame shown; a key pressed
   // before then would end the run before it has a frame.
   poll_until(after(patience),
              [&] { return fs::exists(marks_path) || !p.running(); });
   if (!fs::exists(marks_path))
      throw std::runtime_error("the frame probe " + probe +
                               " marked no frame of " + what + ": " +
                               p.describe());
   // The run is a span of time, not a wait for something to happen.
   std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
   Result r = quit_with_key(p, x);
   if (!clean_exit_problem(r).empty())
      throw std::runtime_error("run failed: " + r.describe());

   struct Mark {
      long long wall, cpu, allocs, all_allocs;
   };
   std::ifstream in(marks_path);
   long long t0, ignored;
   if (!(in >> t0 >> ignored >> ignored >> ignored))
      throw std::runtime_error("the frame probe wrote no marks of " + what +
                               " into " + marks_path + ": " + r.describe());
   std::vector<Mark> marks;
   for (Mark m; in >> m.wall >> m.cpu >> m.allocs >> m.all_allocs;)
      marks.push_back(m);
   if (!in.eof() || marks.empty())
      throw std::runtime_error(
          "the frame probe's marks of " + what + " in " + marks_path +
          (marks.empty() ? " hold no frame"
                         : " hold a line that is not a frame's"));
   Run run;
   run.frames = static_cast<long>(marks.size());
   run.rss_mb = r.max_rss_kb / 1024.0;
   if (!run.steady())
      return run;
   run.first_ms = (marks[0].wall - t0) / 1e6;
   // Steady state: everything after the first quarter of the frames.
   const Mark &s = marks[marks.size() / 4], &e = marks.back();
   const double n = static_cast<double>(marks.size() - 1 - marks.size() / 4);
   const double wall_s = (e.wall - s.wall) / 1e9;
   run.fps = n / wall_s;
   run.cpu_ms = (e.cpu - s.cpu) / 1e6 / n;
   run.main_allocs = (e.allocs - s.allocs) / n;
   run.all_allocs = (e.all_allocs - s.all_allocs) / n;
   run.all_allocs_per_s = (e.all_allocs - s.all_allocs) / wall_s;
   return run;
}

std::map<int, double> library_floor(int repetitions, double min_seconds)
{
   Result r = run({build_dir() + "/bench/library_floor",
                   "--benchmark_repetitions=" + std::to_string(repetitions),
                   "--benchmark_min_time=" + std::to_string(min_seconds),
                   "--benchmark_report_aggregates_only=true",
                   "--benchmark_format=csv", "--benchmark_filter=frame/"},
                  {{"PATH", "/nonexistent"}}, "", milliseconds(600000));
   std::map<int, double> floor;
   std::stringstream lines(r.out);
   for (std::string line; std::getline(lines, line);) {
      // "frame/16_median",iterations,real_time,cpu_time,ms,...
      if (line.find("_median\"") == std::string::npos)
         continue;
      const int depth = std::stoi(line.substr(line.find('/') + 1));
      std::stringstream fields(line);
      std::vector<std::string> cols;
      for (std::string f; std::getline(fields, f, ',');)
         cols.push_back(f);
      floor[depth] = std::stod(cols.at(3));
   }
   if (floor.size() != 4)
      throw std::runtime_error("library floor failed: " + r.out);
   return floor;
}

namespace {

// A command under callgrind, which cuts its count at every call of
// `marker` and writes one file a stretch between two calls into a
// folder of its own.
class Callgrind {
 public:
   Callgrind(World &world, const std::vector<std::string> &argv,
             const std::string &marker)
       : what_(argv.at(0)), process_(command(argv, marker), world.env())
   {
   }
   Process &process()
   {
      return process_;
   }
   // The main thread's i-th count, from 1 (out.1-01, out.2-01, ...).
   std::string cut(std::size_t i) const
   {
      return scratch_ / ("out." + std::to_string(i) + "-01");
   }
   // The counts written so far, in order; at least `least` of them.
   std::vector<double> cuts(std::size_t least) const
   {
      std::vector<double> counts;
      for (std::size_t i = 1; fs::exists(cut(i)); i++) {
         std::ifstream f(cut(i));
         for (std::string line; std::getline(f, line);)
            if (line.rfind("totals:", 0) == 0)
               counts.push_back(std::stod(line.substr(7)));
      }
      if (counts.size() < least)
         throw std::runtime_error(
             "callgrind gave " + std::to_string(counts.size()) +
             " counts for " + what_ + ", not " + std::to_string(least));
      return counts;
   }

 private:
   std::vector<std::string> command(const std::vector<std::string> &argv,
                                    const std::string &marker) const
   {
      std::vector<std::string> cmd = {"/usr/bin/valgrind",
                                      "--tool=callgrind",
                                      "--vgdb=no",
                                      "--separate-threads=yes",
                                      "--dump-before=" + marker,
                                      "--callgrind-out-file=" +
                                          (scratch_ / "out")};
      cmd.insert(cmd.end(), argv.begin(), argv.end());
      return cmd;
   }

   TempDir scratch_; // before the process, which writes into it
   std::string what_;
   Process process_;
};

// The program's counts, cut at each call of keypressed (once a frame): the
// first is start-up up to the first frame, each other one frame. Waits for
// `cuts` of them, then ends the program with a key.
std::vector<double> program_cuts(World &world, const AppDir &app, int depth,
                                 std::size_t cuts)
{
   Callgrind c(world, {app.exe(), std::to_string(depth)}, "keypressed");
   XClient x(world.x.display());
   point_at(x, {screen_w / 2, screen_h / 2});
   // A deadline only: start-up with the largest pictures takes minutes
   // under callgrind on a busy machine.
   poll_until(
       after(std::chrono::minutes(20)),
       [&] { return fs::exists(c.cut(cuts)) || !c.process().running(); },
       milliseconds(100));
   quit_with_key(c.process(), x, milliseconds(120000));
   return c.cuts(cuts);
}

// The program: start-up to the end of the first frame, and a steady frame.
Instructions program_instructions(World &world, const AppDir &app, int depth)
{
   const auto cuts = program_cuts(world, app, depth, 4);
   Instructions r;
   r.startup = cuts[0] + cuts[1];
   r.frame = stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
   return r;
}

// Start-up alone, the same first two cuts, without waiting for more frames.
double startup_instructions(World &world, const AppDir &app, int depth)
{
   const auto cuts = program_cuts(world, app, depth, 2);
   return cuts[0] + cuts[1];
}

// The floor, which draws three frames and ends by itself: its cuts are
// set-up, the sprite's preparation, then one a frame.
double floor_instructions(World &world, int depth)
{
   Callgrind c(world,
               {build_dir() + "/bench/library_floor", "--frames", "3",
                std::to_string(depth)},
               "floor_frame_start");
   c.process().wait(std::chrono::minutes(5));
   const auto cuts = c.cuts(3);
   return stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
}

// Each program at each depth, `repeats` times, and veilsprite at 32 bits
// with a locale.
void timed_runs(World &world, Results &res)
{
   std::fprintf(stderr, "timed runs ");
   for (int rep = 0; rep < res.repeats; rep++) {
      for (const std::string &program : programs())
         for (int depth : res.depths) {
            AppDir app(program);
            res.load.push_back(load_average());
            res.runs[program][depth].push_back(
                steady(measure_run(world, app, depth, res.seconds)));
            std::fprintf(stderr, ".");
         }
      res.load.push_back(load_average());
      res.utf8_runs.push_back(
          steady(measure_run(world, AppDir("veilsprite"), 32, res.seconds,
                             {{"LANG", "C.UTF-8"}})));
   }
   std::fprintf(stderr, "\n");
}

// Both programs and the floor at every depth, in instructions.
void instruction_counts(World &world, Results &res)
{
   std::fprintf(stderr, "callgrind runs ");
   for (int depth : res.depths) {
      for (const std::string &program : programs())
         res.instructions[program][depth] =
             program_instructions(world, AppDir(program), depth);
      res.floor_instructions[depth] = floor_instructions(world, depth);
      std::fprintf(stderr, ".");
   }
}

// A frame's instructions against the sprite's size, at every depth.
void frame_scaling(World &world, Results &res)
{
   for (auto [w, h] : std::vector<std::pair<int, int>>{
            {80, 50}, {160, 100}, {320, 200}, {640, 400}, {1280, 800}}) {
      AppDir app("veilsprite", false);
      app.put("allegro.pcx",
              pictures::encode_pcx_rgb(pictures::make_picture(w, h)));
      app.put("mysha.pcx",
              pictures::encode_pcx_grey(pictures::make_mask(w, h)));
      for (int depth : res.depths) {
         const double drawn =
             std::min(w, screen_w) * double(std::min(h, screen_h));
         res.scaling[depth].push_back(
             {w, h, drawn / 1000,
              program_instructions(world, app, depth).frame / 1e6});
         std::fprintf(stderr, ".");
      }
   }
}

// The picture with noise of up to startup_noise either way in every
// channel, the same on every run: as much data a sample as a photograph
// has.
pictures::Image with_noise(pictures::Image img)
{
   std::uint32_t state = 2463534242u; // xorshift32's own example seed
   for (pictures::Rgb &p : img.px)
      for (std::uint8_t *c : {&p.r, &p.g, &p.b}) {
         state ^= state << 13;
         state ^= state >> 17;
         state ^= state << 5;
         const int v = *c + static_cast<int>(state % (2 * startup_noise + 1)) -
                       startup_noise;
         *c = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
   return img;
}

// Both pictures of a kind at a size, in three planes, as allegro.pcx and
// mysha.pcx in `app`.
void put_startup_pictures(AppDir &app, const std::string &kind, int w, int h)
{
   const auto &kinds = startup_kinds();
   pictures::Image scene = pictures::make_picture(w, h),
                   mask = pictures::make_mask(w, h);
   if (kind != kinds.at(0)) {
      scene = with_noise(scene);
      mask = with_noise(mask);
   }
   if (kind == kinds.at(2)) {
      write_netpbm_pcx(app.path("allegro.pcx"), scene, false);
      write_netpbm_pcx(app.path("mysha.pcx"), mask, false);
   }
   else {
      app.put("allegro.pcx", pictures::encode_pcx_rgb(scene));
      app.put("mysha.pcx", pictures::encode_pcx_rgb(mask));
   }
}

// Start-up against picture size, with the checked reader and without, at 32
// bits, for every kind of pictures.
void startup_scaling(World &world, Results &res)
{
   const std::vector<std::pair<int, int>> sizes = {
       {320, 200},   {640, 480},   {1024, 768}, {1600, 1200},
       {2400, 1800}, {3200, 2400}, {4000, 3000}};
   for (const std::string &kind : startup_kinds())
      for (auto [w, h] : sizes) {
         StartupPoint point{kind, w, h, 0, 0, 0};
         for (auto [program, count] :
              {std::pair{"veilsprite", &point.checked},
               std::pair{"veilsprite_unchecked", &point.unchecked}}) {
            AppDir app(program, false);
            put_startup_pictures(app, kind, w, h);
            point.bytes = double(fs::file_size(app.path("allegro.pcx")) +
                                 fs::file_size(app.path("mysha.pcx")));
            *count = startup_instructions(world, app, 32);
         }
         res.startup.push_back(point);
         std::fprintf(stderr, ".");
      }
}

} // namespace

const std::vector<std::string> &startup_kinds()
{
   static const std::vector<std::string> kinds = {"generated", "with noise",
                                                  "with noise, by ppmtopcx"};
   return kinds;
}

Results measure_all(int repeats, double seconds)
{
   Results res;
   res.machine = machine();
   res.repeats = repeats;
   res.seconds = seconds;
   res.depths = {15, 16, 24, 32};
   World world;
   timed_runs(world, res);
   std::fprintf(stderr, "library floor\n");
   res.floor_ms = library_floor(repeats, 1.0);
   res.load.push_back(load_average());
   instruction_counts(world, res);
   frame_scaling(world, res);
   startup_scaling(world, res);
   std::fprintf(stderr, "\n");
   return res;
}

} // namespace bench
