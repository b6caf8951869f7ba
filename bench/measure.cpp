#include "measure.hpp"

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
   Env env = world.env();
   env.insert(extra.begin(), extra.end());
   env["LD_PRELOAD"] = build_dir() + "/bench/libframe_probe.so";
   env["PROBE_REPORT"] = scratch / "marks";
   XClient x(world.x.display());
   point_at(x, {320, 240});
   env["PROBE_T0"] = std::to_string(monotonic_ns());
   Process p({app.exe(), std::to_string(depth)}, env);
   // The run is a span of time, not a wait for something to happen.
   std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
   Result r = quit_with_key(p, x);
   if (!clean_exit_problem(r).empty())
      throw std::runtime_error("run failed: " + r.describe());

   struct Mark {
      long long wall, cpu, allocs, all_allocs;
   };
   std::ifstream in(scratch / "marks");
   long long t0, ignored;
   in >> t0 >> ignored >> ignored >> ignored;
   std::vector<Mark> marks;
   for (Mark m; in >> m.wall >> m.cpu >> m.allocs >> m.all_allocs;)
      marks.push_back(m);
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

// Instruction counts from callgrind, cut at every call of `marker`: one
// count per stretch between two calls. Starts the command under callgrind,
// then, for the program, waits for `dumps` cuts and ends it with a key;
// the floor ends by itself.
std::vector<double> callgrind_cuts(World &world, std::vector<std::string> argv,
                                   const std::string &marker, std::size_t dumps,
                                   bool interactive)
{
   TempDir scratch;
   std::vector<std::string> cmd = {
       "/usr/bin/valgrind", "--tool=callgrind", "--separate-threads=yes",
       "--dump-before=" + marker, "--callgrind-out-file=" + (scratch / "out")};
   cmd.insert(cmd.end(), argv.begin(), argv.end());
   Process p(cmd, world.env());
   // out.1-01, out.2-01, ...: the main thread's counts in order.
   auto cut = [&](std::size_t i) {
      return scratch / ("out." + std::to_string(i) + "-01");
   };
   if (interactive) {
      XClient x(world.x.display());
      point_at(x, {320, 240});
      // A deadline only: start-up with the largest pictures takes minutes
      // under callgrind on a busy machine.
      poll_until(
          after(std::chrono::minutes(20)),
          [&] { return fs::exists(cut(dumps)) || !p.running(); },
          milliseconds(100));
      quit_with_key(p, x, milliseconds(120000));
   }
   else {
      p.wait(std::chrono::minutes(5));
   }
   std::vector<double> cuts;
   for (std::size_t i = 1; fs::exists(cut(i)); i++) {
      std::ifstream f(cut(i));
      for (std::string line; std::getline(f, line);)
         if (line.rfind("totals:", 0) == 0)
            cuts.push_back(std::stod(line.substr(7)));
   }
   if (cuts.size() < 3)
      throw std::runtime_error("callgrind gave too few counts for " + argv[0]);
   return cuts;
}

// The program: the first cut is start-up up to the first frame; the others
// are one frame each (keypressed is called once a frame).
Instructions program_instructions(World &world, const AppDir &app, int depth)
{
   auto cuts = callgrind_cuts(world, {app.exe(), std::to_string(depth)},
                              "keypressed", 4, true);
   Instructions r;
   r.startup = cuts[0] + cuts[1];
   r.frame = stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
   return r;
}

// Start-up alone, the same first two cuts, without waiting for more frames.
double startup_instructions(World &world, const AppDir &app, int depth)
{
   auto cuts = callgrind_cuts(world, {app.exe(), std::to_string(depth)},
                              "keypressed", 2, true);
   return cuts[0] + cuts[1];
}

// The floor: cuts are set-up, the sprite's preparation, then frames.
double floor_instructions(World &world, int depth)
{
   auto cuts = callgrind_cuts(world,
                              {build_dir() + "/bench/library_floor", "--frames",
                               "3", std::to_string(depth)},
                              "floor_frame_start", 0, false);
   return stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
}

} // namespace

Results measure_all(int repeats, double seconds)
{
   Results res;
   res.machine = machine();
   res.repeats = repeats;
   res.seconds = seconds;
   res.depths = {15, 16, 24, 32};
   World world;

   std::fprintf(stderr, "timed runs ");
   for (int rep = 0; rep < repeats; rep++) {
      for (const std::string &program : programs())
         for (int depth : res.depths) {
            AppDir app(program);
            res.runs[program][depth].push_back(
                steady(measure_run(world, app, depth, seconds)));
            std::fprintf(stderr, ".");
         }
      res.utf8_runs.push_back(steady(measure_run(
          world, AppDir("veilsprite"), 32, seconds, {{"LANG", "C.UTF-8"}})));
   }
   std::fprintf(stderr, "\nlibrary floor\n");
   res.floor_ms = library_floor(repeats, 1.0);

   std::fprintf(stderr, "callgrind runs ");
   for (int depth : res.depths) {
      for (const std::string &program : programs())
         res.instructions[program][depth] =
             program_instructions(world, AppDir(program), depth);
      res.floor_instructions[depth] = floor_instructions(world, depth);
      std::fprintf(stderr, ".");
   }
   for (auto [w, h] : std::vector<std::pair<int, int>>{
            {80, 50}, {160, 100}, {320, 200}, {640, 400}, {1280, 800}}) {
      AppDir app("veilsprite", false);
      app.put("allegro.pcx",
              pictures::encode_pcx_rgb(pictures::make_picture(w, h)));
      app.put("mysha.pcx",
              pictures::encode_pcx_grey(pictures::make_mask(w, h)));
      for (int depth : res.depths) {
         const double drawn = std::min(w, 640) * double(std::min(h, 480));
         res.scaling[depth].push_back(
             {w, h, drawn / 1000,
              program_instructions(world, app, depth).frame / 1e6});
         std::fprintf(stderr, ".");
      }
   }
   // Start-up against picture size, with the header check and without.
   const std::vector<std::pair<int, int>> sizes = {
       {320, 200},   {640, 480},   {1024, 768}, {1600, 1200},
       {2400, 1800}, {3200, 2400}, {4000, 3000}};
   for (auto [w, h] : sizes) {
      const auto scene = pictures::encode_pcx_rgb(pictures::make_picture(w, h));
      const auto mask = pictures::encode_pcx_rgb(pictures::make_mask(w, h));
      StartupPoint point{w, h, 0, 0};
      for (auto [program, count] :
           {std::pair{"veilsprite", &point.checked},
            std::pair{"veilsprite_unchecked", &point.unchecked}}) {
         AppDir app(program, false);
         app.put("allegro.pcx", scene);
         app.put("mysha.pcx", mask);
         *count = startup_instructions(world, app, 32);
      }
      res.startup.push_back(point);
      std::fprintf(stderr, ".");
   }
   std::fprintf(stderr, "\n");
   return res;
}

} // namespace bench
