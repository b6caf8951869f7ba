// The benchmark: runs each program at each depth on a private Xvfb with the
// pointer still at the centre, counts frames from outside through a
// preloaded probe, measures the library floor with Google Benchmark, fits
// frame cost against sprite area, and writes the performance report.
//
// Usage: bench_runner OUTDIR [--quick]
//   OUTDIR/performance.md, OUTDIR/performance.png (if gnuplot is there).
//   --quick: one short run of one program, for CI: a smoke test, no targets.

#include "kit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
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

namespace {

// fps, cpu_ms and allocs are averages over the steady part of a run, whereas frames counts all the
// marks read, the warm-up ones included. first_ms and rss_mb describe the run from its start.
struct Run {
   double fps = 0, cpu_ms = 0, first_ms = 0, allocs = 0, rss_mb = 0;
   long frames = 0;
};

// low and high are the smallest and largest sample, not a confidence interval. All three stay 0
// when there were no samples.
struct Stat {
   double median = 0, low = 0, high = 0;
};

// Takes its samples by value because it sorts them, so the caller's order is kept. {3, 1, 2} gives
// median 2 with range 1 to 3; {4, 1, 3, 2} has two middle values and gives (2 + 3) / 2 = 2.5.
Stat stat(std::vector<double> v)
{
   std::sort(v.begin(), v.end());
   // Must come before the median: with no samples, size() / 2 - 1 would wrap round and front()
   // would be undefined.
   if (v.empty())
      return {};
   double m = v.size() % 2 ? v[v.size() / 2]
                           : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
   return {m, v.front(), v.back()};
}

// Fixed notation with `digits` decimals. snprintf bounds the write, so a longer figure would be
// cut at 63 characters rather than overrun the buffer.
std::string fmt(double v, int digits = 2)
{
   char b[64];
   std::snprintf(b, sizeof b, "%.*f", digits, v);
   return b;
}

// {2.5, 1, 4} with one digit becomes "2.5 (1.0–4.0)".
std::string fmt(const Stat &s, int digits = 2)
{
   return fmt(s.median, digits) + " (" + fmt(s.low, digits) + "–" +
          fmt(s.high, digits) + ")";
}

// The probe stamps its frames with the same clock, which is shared by all processes of the
// machine; that is what lets measure() subtract a time taken here from one taken inside the
// program.
long long monotonic_ns()
{
   timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// One run of a program: start, point at the centre, let it draw for
// `seconds`, quit with a key, and read the probe's marks.
Run measure(World &world, const AppDir &app, int depth, double seconds)
{
   // Declared before the process, so it is destroyed after it and is still there when the marks
   // are read.
   TempDir scratch;
   auto env = world.env();
   // The dynamic linker loads the probe ahead of the libraries, so the probe's blit and malloc are
   // found first and the program itself needs no change.
   env["LD_PRELOAD"] = build_dir() + "/bench/libframe_probe.so";
   env["PROBE_REPORT"] = scratch / "marks";
   XClient x(world.x.display());
   // The pointer is placed before the program starts, so that the first frame is already drawn for
   // the centre of the 640x480 screen.
   point_at(x, 320, 240);
   // Taken as the last step before the start, so that first_ms covers exec, library loading and
   // the program's own set-up.
   env["PROBE_T0"] = std::to_string(monotonic_ns());
   Process p({app.exe(), std::to_string(depth)}, env);
   // The span includes start-up, so the number of frames is not simply fps times seconds.
   std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
   // The probe writes its marks from a destructor, which runs on a normal exit. The program
   // therefore has to be ended by its own key, and be gone, before the file is read.
   Result r = quit_with_key(p, x);
   if (!r.exited || r.status != 0)
      throw std::runtime_error("run failed: " + r.out);

   std::ifstream in(scratch / "marks");
   long long t0, a, b, c;
   in >> t0 >> a >> b;
   struct Mark {
      long long wall, cpu, allocs;
   };
   std::vector<Mark> marks;
   while (in >> a >> b >> c)
      marks.push_back({a, b, c});
   // Four is the least for which size / 4 skips a frame: the steady part then begins at marks[1]
   // and spans two intervals. With a single mark the averages below would divide by zero.
   if (marks.size() < 4)
      throw std::runtime_error("too few frames");
   Run run;
   run.first_ms = (marks[0].wall - t0) / 1e6;
   run.rss_mb = r.max_rss_kb / 1024.0;
   // Steady state: everything after the first quarter of the frames.
   const Mark &s = marks[marks.size() / 4], &e = marks.back();
   // Counts the intervals between marks, not the marks. With 100 marks the steady part starts at
   // marks[25] and n is 100 - 1 - 25 = 74.
   const double n = static_cast<double>(marks.size() - 1 - marks.size() / 4);
   run.frames = static_cast<long>(marks.size());
   // The marks hold running totals, so the last minus the first of the steady part, divided by n,
   // is the cost of one frame; the same holds for the CPU time and allocations below.
   run.fps = n / ((e.wall - s.wall) / 1e9);
   run.cpu_ms = (e.cpu - s.cpu) / 1e6 / n;
   run.allocs = (e.allocs - s.allocs) / n;
   return run;
}

// Median CPU milliseconds of one frame's library work, by depth.
std::map<int, double> library_floor(int repetitions, double min_seconds)
{
   TempDir scratch;
   // With aggregates only, each depth prints a few summary rows instead of one per repetition, and
   // the loop below picks the median out of them. The time limit for the whole run is ten minutes.
   Result r = run({build_dir() + "/bench/library_floor",
                   "--benchmark_repetitions=" + std::to_string(repetitions),
                   "--benchmark_min_time=" + std::to_string(min_seconds),
                   "--benchmark_report_aggregates_only=true",
                   "--benchmark_format=csv", "--benchmark_filter=frame/"},
                  {{"PATH", "/nonexistent"}}, "", milliseconds(600000));
   std::map<int, double> floor;
   std::stringstream ss(r.out);
   std::string line;
   while (std::getline(ss, line)) {
      // "frame/16/320/200_median",iterations,real_time,cpu_time,ms,...
      if (line.find("_median\"") == std::string::npos)
         continue;
      // stoi stops at the first character that is no digit, so the text after the first slash,
      // "16/320/200_median" for instance, gives 16.
      int depth = std::stoi(line.substr(line.find('/') + 1));
      std::stringstream fields(line);
      std::string f;
      std::vector<std::string> cols;
      while (std::getline(fields, f, ','))
         cols.push_back(f);
      // Column 3 is the CPU time, not the wall time before it. It needs no conversion, since the
      // benchmark is registered with milliseconds as its unit. at() throws if the row is too
      // short.
      floor[depth] = std::stod(cols.at(3));
   }
   // One entry for each of the depths 15, 16, 24 and 32. A benchmark that failed to start or
   // stopped half-way ends here too, with its output in the message. Callers may then look up any
   // of the four.
   if (floor.size() != 4)
      throw std::runtime_error("library floor failed: " + r.out);
   return floor;
}

// Instruction counts from callgrind, cut at every call of `marker`: one
// count per stretch between two calls. Starts the command (the program or
// the floor) under callgrind, waits for `dumps` cuts, then ends it with a
// key (the program) or lets it finish (the floor).
std::vector<double> callgrind_cuts(World &world, std::vector<std::string> argv,
                                   const std::string &marker, std::size_t dumps,
                                   bool interactive)
{
   TempDir scratch;
   // callgrind writes out its counts and sets them back to zero each time `marker` is entered, so
   // each file holds one stretch. Separate threads put the thread number at the end of the file
   // name.
   std::vector<std::string> cmd = {
       "/usr/bin/valgrind", "--tool=callgrind", "--separate-threads=yes",
       "--dump-before=" + marker, "--callgrind-out-file=" + (scratch / "out")};
   // The program and its arguments must follow valgrind's options, because valgrind takes its
   // first non-option word as the command to run.
   cmd.insert(cmd.end(), argv.begin(), argv.end());
   Process p(cmd, world.env());
   // Counts the cuts by their "-01" files: out.3-01 counts, while out.3-02, another thread's share
   // of the same cut, does not. The size test keeps substr from being given a start before the
   // beginning of the path.
   auto count = [&] {
      std::size_t n = 0;
      for (const auto &e : fs::directory_iterator(scratch.path()))
         n += e.path().string().size() > 3 &&
              e.path().string().substr(e.path().string().size() - 3) == "-01";
      return n;
   };
   // The program draws until a key ends it, so its cuts are watched from outside. The floor stops
   // after its frames, and `dumps` plays no part for it.
   if (interactive) {
      XClient x(world.x.display());
      point_at(x, 320, 240);
      auto deadline = Clock::now() + std::chrono::minutes(5);
      // Leaves the loop on enough cuts, on the deadline or when the program has ended. Which one
      // it was is not reported here; too few counts are caught after the files are read.
      while (count() < dumps && Clock::now() < deadline && p.running())
         std::this_thread::sleep_for(milliseconds(100));
      // Under callgrind the program runs many times slower, so it gets two minutes to notice the
      // key and finish.
      quit_with_key(p, x, milliseconds(120000));
   }
   else {
      p.wait(std::chrono::minutes(5));
   }
   // out.1-01, out.2-01, ...: the main thread's counts in order.
   std::vector<double> cuts;
   // The names are built from the number instead of listing the directory, whose order is
   // unspecified: position in `cuts` has to mean order in time. The first missing number ends the
   // list.
   for (std::size_t i = 1;; i++) {
      std::ifstream f(scratch / ("out." + std::to_string(i) + "-01"));
      if (!f)
         break;
      std::string line;
      // By default callgrind counts instructions alone, so the number after "totals:" is the
      // instruction count. stod skips the blank before it.
      while (std::getline(f, line))
         if (line.rfind("totals:", 0) == 0)
            cuts.push_back(std::stod(line.substr(7)));
   }
   // Callers read cuts[0] and cuts[1] and take a median from cuts[1] on, so three counts leave at
   // least two for the median.
   if (cuts.size() < 3)
      throw std::runtime_error("callgrind gave too few counts for " + argv[0]);
   return cuts;
}

struct Instructions {
   double startup = 0, frame = 0; // to the first frame; per steady frame
};

// The program: the first cut is start-up up to the first frame; the others
// are one frame each (keypressed is called once a frame).
Instructions program_instructions(World &world, const AppDir &app, int depth)
{
   auto cuts = callgrind_cuts(world, {app.exe(), std::to_string(depth)},
                              "keypressed", 4, true);
   Instructions r;
   // cuts[0] ends at the first call of keypressed, so the stretch up to the second call is added
   // to take in the first frame.
   r.startup = cuts[0] + cuts[1];
   // cuts[1] counts here as well as in startup. The median keeps one odd stretch, such as the
   // program's shutdown, from shifting the figure.
   r.frame = stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
   return r;
}

// The floor: cuts are set-up, the sprite's preparation, then frames.
double floor_instructions(World &world, int depth)
{
   // The floor calls its marker once more after the last frame, so the third frame's count is
   // closed before the bitmaps are destroyed.
   auto cuts = callgrind_cuts(world,
                              {build_dir() + "/bench/library_floor", "--frames",
                               "3", std::to_string(depth)},
                              "floor_frame_start", 0, false);
   return stat(std::vector<double>(cuts.begin() + 1, cuts.end())).median;
}

std::string machine()
{
   // Stays "unknown" where /proc/cpuinfo has no "model name" line, as on some architectures.
   std::string cpu = "unknown";
   std::ifstream info("/proc/cpuinfo");
   for (std::string line; std::getline(info, line);)
      if (line.rfind("model name", 0) == 0) {
         cpu = line.substr(line.find(':') + 2);
         break;
      }
   // The product is taken in double: 4194304 pages of 4096 bytes come to 16 GiB.
   long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
   utsname u;
   uname(&u);
   return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) +
          " cores, " + fmt(pages * double(page) / (1 << 30), 0) + " GiB, " +
          u.sysname + " " + u.release;
}

// Bytes of the bitmaps the program holds at once, at most: the picture, the
// 32-bit sprite and mask, the buffer and its clean copy, and the screen.
double bitmap_mb(int depth, int w, int h)
{
   // A 15-bit pixel is stored in two bytes, where 15 / 8 would give 1.875; the other depths divide
   // evenly into 2, 3 and 4.
   const double bytes = depth == 15 ? 2 : depth / 8.0;
   // For a 320x200 sprite at 16 bits: 64000 × (2 + 4 + 4) + 3 × 307200 × 2 = 2483200 bytes, or
   // about 2.37 MB.
   return (w * h * (bytes + 4 + 4) + 3 * 640 * 480 * bytes) / (1 << 20);
}

} // namespace

int main(int argc, char *argv[])
{
   if (argc < 2) {
      std::fprintf(stderr, "usage: bench_runner OUTDIR [--quick]\n");
      return 2;
   }
   const std::string out = argv[1];
   const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
   fs::create_directories(out);
   const std::vector<int> depths = {15, 16, 24, 32};
   try {
      World world;
      if (quick) {
         AppDir app("veilsprite");
         Run r = measure(world, app, 16, 1.0);
         std::printf("veilsprite 16bpp: %ld frames, %.1f fps, %.2f ms CPU a "
                     "frame, first frame after %.0f ms, %.1f MB peak, %.1f "
                     "allocations a frame\n",
                     r.frames, r.fps, r.cpu_ms, r.first_ms, r.rss_mb, r.allocs);
         auto floor = library_floor(2, 0.05);
         std::printf("library floor 16bpp: %.2f ms a frame\n", floor[16]);
         return 0;
      }

      const int repeats = 5;
      const double seconds = 3.0;
      std::map<std::string, std::map<int, std::vector<Run>>> runs;
      std::fprintf(stderr, "timed runs ");
      // Repetitions form the outer loop, so a slow spell of the machine is spread over programs
      // and depths instead of falling on all five runs of one of them.
      for (int rep = 0; rep < repeats; rep++)
         for (const std::string &program : programs())
            for (int depth : depths) {
               AppDir app(program);
               runs[program][depth].push_back(
                   measure(world, app, depth, seconds));
               std::fprintf(stderr, ".");
            }
      std::fprintf(stderr, "\n");
      const auto floor = library_floor(repeats, 1.0);
      std::fprintf(stderr, "callgrind runs ");

      // Instructions, which unlike time repeat exactly from run to run.
      std::map<std::string, std::map<int, Instructions>> insn;
      std::map<int, double> floor_insn;
      for (int depth : depths) {
         for (const std::string &program : programs())
            insn[program][depth] =
                program_instructions(world, AppDir(program), depth);
         floor_insn[depth] = floor_instructions(world, depth);
         std::fprintf(stderr, ".");
      }

      // Scaling: instructions per frame against the sprite's drawn area.
      const std::vector<std::pair<int, int>> sizes = {
          {80, 50}, {160, 100}, {320, 200}, {640, 400}, {1280, 800}};
      std::map<int, std::vector<std::pair<double, double>>> scaling;
      for (auto [w, h] : sizes) {
         AppDir app("veilsprite", false);
         app.put("allegro.pcx",
                 pictures::encode_pcx_rgb(pictures::make_scene(w, h)));
         app.put("mysha.pcx",
                 pictures::encode_pcx_grey(pictures::make_mask(w, h)));
         for (int depth : depths) {
            double drawn = std::min(w, 640) * double(std::min(h, 480));
            // One point is added per size, in the order of `sizes`. The fit below pairs the two
            // lists by index, so that order has to hold.
            scaling[depth].push_back(
                {drawn, program_instructions(world, app, depth).frame / 1e6});
            std::fprintf(stderr, ".");
         }
      }
      std::fprintf(stderr, "\n");

      // Opening the file empties it, and this happens after the last measurement: one that throws
      // leaves an earlier report as it was.
      std::ofstream md(out + "/performance.md");
      md << "# Performance\n\n"
         << "Measured by `tools/bench`, which regenerates this page and its "
            "plot. Machine: "
         << machine() << ". Two kinds of figure: times, from each program run "
         << repeats << " times for " << seconds
         << " s per depth on a private Xvfb with the pointer still at the "
            "centre, frames counted from outside the program by a preloaded "
            "probe that notes every copy onto the screen (medians, with the "
            "range over the runs in brackets; CPU time is the main thread's "
            "over the steady state, the first quarter of the frames left "
            "out); and instruction counts from callgrind, cut at each call "
            "of `keypressed` (once a frame), which repeat exactly from run "
            "to run. This machine's times vary by 10 to 30% from run to run "
            "even for the memory-only floor, so the ratios below are judged "
            "on instructions.\n\n";
      md << "## Runs\n\n| program | depth | frames/s | CPU ms/frame | "
            "instructions/frame | first frame ms | instructions to first "
            "frame | peak RSS MB | allocations/frame |\n|---|---|---|---|---|"
            "---|---|---|---|\n";
      // Filled for veilsprite alone, as the targets further down judge its start-up, memory,
      // allocations and time.
      std::map<int, Stat> first, rss, allocs, cpu;
      for (const std::string &program : programs())
         for (int depth : depths) {
            std::vector<double> f, c, t, m, a;
            for (const Run &r : runs[program][depth]) {
               f.push_back(r.fps);
               c.push_back(r.cpu_ms);
               t.push_back(r.first_ms);
               m.push_back(r.rss_mb);
               a.push_back(r.allocs);
            }
            if (program == "veilsprite") {
               first[depth] = stat(t);
               rss[depth] = stat(m);
               allocs[depth] = stat(a);
               cpu[depth] = stat(c);
            }
            const Instructions &i = insn[program][depth];
            md << "| " << program << " | " << depth << " | " << fmt(stat(f), 1)
               << " | " << fmt(stat(c)) << " | " << fmt(i.frame / 1e6, 3)
               << " M | " << fmt(stat(t), 0) << " | " << fmt(i.startup / 1e6, 1)
               << " M | " << fmt(stat(m), 1) << " | " << fmt(stat(a), 2)
               << " |\n";
         }
      md << "\nThe library floor, one frame's library work alone on memory "
            "bitmaps (`bench/library_floor.cpp`, Google Benchmark; the same "
            "sprite, 112 draws, the full-screen copy and the erase):\n\n"
            "| depth | CPU ms/frame | instructions/frame |\n|---|---|---|\n";
      for (int depth : depths)
         md << "| " << depth << " | " << fmt(floor.at(depth)) << " | "
            << fmt(floor_insn[depth] / 1e6, 3) << " M |\n";

      auto verdict = [](bool ok) { return ok ? "met" : "**missed**"; };
      md << "\n## Targets\n\n| target | depth | measured | verdict |\n|---|"
            "---|---|---|\n";
      for (int depth : depths) {
         // The verdict rests on this ratio of instructions; the ratio of times is printed beside
         // it for information.
         double ratio = insn["veilsprite"][depth].frame / floor_insn[depth];
         md << "| frame cost ≤ 1.02 × library floor | " << depth << " | "
            << fmt(ratio, 4) << " × in instructions ("
            << fmt(cpu[depth].median / floor.at(depth), 2) << " × in time) | "
            << verdict(ratio <= 1.02) << " |\n";
      }
      for (int depth : depths) {
         double ratio = insn["veilsprite_noopt"][depth].frame /
                        insn["veilsprite"][depth].frame;
         md << "| noopt frame cost ≤ 1.03 × optimised | " << depth << " | "
            << fmt(ratio, 4) << " × in instructions | "
            << verdict(ratio <= 1.03) << " |\n";
      }
      for (int depth : depths)
         md << "| first frame ≤ 60 ms after exec | " << depth << " | "
            << fmt(first[depth].median, 0) << " ms | "
            << verdict(first[depth].median <= 60) << " |\n";
      for (int depth : depths) {
         // At 16 bits the bitmaps come to about 2.37 MB, which makes the limit 10.4 MB.
         double limit = bitmap_mb(depth, 320, 200) + 8;
         md << "| peak RSS ≤ bitmaps + 8 MB (" << fmt(limit, 1) << " MB) | "
            << depth << " | " << fmt(rss[depth].median, 1) << " MB | "
            << verdict(rss[depth].median <= limit) << " |\n";
      }
      // Counts cannot be negative, so a median of exactly 0 over five runs means that at least
      // three of them had no allocation in their steady part.
      for (int depth : depths)
         md << "| zero heap allocations per steady frame | " << depth << " | "
            << fmt(allocs[depth].median, 2) << " | "
            << verdict(allocs[depth].median == 0) << " |\n";

      md << "\n## Scaling\n\nInstructions per frame of `veilsprite` "
            "against the area of the sprite that is drawn: the sprite's own "
            "area, clipped to the 640×480 screen (the 1280×800 sprite draws "
            "640×480 of itself), with a least-squares line per depth and "
            "each size's residual.\n\n| depth | M instructions = a + b × "
            "kpixels | size: M instructions (residual) |\n|---|---|---|\n";
      // The line is fitted to the sizes that fit on the screen; the
      // 1280x800 sprite is clipped to its middle, where the flower leaves
      // fewer transparent pixels, so it is shown but not fitted.
      std::ofstream data(out + "/performance.tsv");
      double worst = 0;
      for (int depth : depths) {
         const auto &pts = scaling[depth];
         double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
         for (std::size_t i = 0; i < pts.size(); i++) {
            if (sizes[i].first > 640 || sizes[i].second > 480)
               continue;
            double x = pts[i].first / 1000, y = pts[i].second;
            n++;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
         }
         // The closed form of least squares, which needs at least two different areas or its
         // denominator is 0. The fitted sizes have x = 4, 16, 64 and 256, so the denominator is 4
         // × 69904 - 340² = 164016.
         double b = (n * sxy - sx * sy) / (n * sxx - sx * sx),
                a = (sy - b * sx) / n;
         md << "| " << depth << " | " << fmt(a, 2) << " + " << fmt(b, 4)
            << " × kpx | ";
         for (std::size_t i = 0; i < pts.size(); i++) {
            const bool fitted = sizes[i].first <= 640 && sizes[i].second <= 480;
            double fit = a + b * pts[i].first / 1000;
            // Relative to the measured value and signed: 50 measured against 49 on the line is
            // +2%.
            double res = (pts[i].second - fit) / pts[i].second * 100;
            if (fitted)
               worst = std::max(worst, std::abs(res));
            md << sizes[i].first << "×" << sizes[i].second << ": "
               << fmt(pts[i].second, 1) << " (" << fmt(res, 2) << "%"
               << (fitted ? "" : ", clipped, not fitted") << ") ";
            // The plot reads columns 2 and 3 as the measured points, and 2 and 4 as the fitted
            // line.
            data << depth << "\t" << pts[i].first / 1000 << "\t"
                 << pts[i].second << "\t" << fit << "\n";
         }
         md << "|\n";
         // Two blank lines end a data set for gnuplot, which is how `index` finds each depth's
         // block in the script below.
         data << "\n\n";
      }
      md << "\nLargest residual of the fitted sizes: " << fmt(worst, 2)
         << "% (target ≤ 5%: " << verdict(worst <= 5) << ").\n\n";
      // Closing flushes the data to disk before gnuplot, a separate process, reads it; the script
      // is closed early for the same reason.
      data.close();

      std::ofstream plot(out + "/performance.gp");
      plot << "set terminal png size 800,500\nset output '" << out
           << "/performance.png'\nset xlabel 'drawn sprite area (kpixels)'\n"
              "set ylabel 'million instructions per frame'\nset key top "
              "left\nset grid\nplot ";
      // Two curves per depth, points and line, share a colour. The empty file name makes gnuplot
      // use the previous one again, and i serves as block number because the blocks were written
      // in the order of `depths`.
      for (std::size_t i = 0; i < depths.size(); i++)
         plot << (i ? ", " : "") << "'" << out << "/performance.tsv' index "
              << i << " using 2:3 with points pt 7 lc " << i + 1 << " title '"
              << depths[i] << " bpp', '' index " << i
              << " using 2:4 with lines lc " << i + 1 << " notitle";
      plot << "\n";
      plot.close();
      Result g = run({"/usr/bin/gnuplot", out + "/performance.gp"},
                     {{"PATH", "/usr/bin:/bin"}});
      // The image is linked only after gnuplot has succeeded, so without it the report is still
      // complete and has no dead link.
      if (g.exited && g.status == 0)
         md << "![instructions per frame against drawn sprite area]"
               "(performance.png)\n\n";
      fs::remove(out + "/performance.gp");
      fs::remove(out + "/performance.tsv");
      // Found next to the source file through the path given to the compiler, so the notes are
      // read from the source tree at run time.
      std::ifstream notes(fs::path(__FILE__).parent_path() / "notes.md");
      md << notes.rdbuf();
      std::printf("Wrote %s/performance.md\n", out.c_str());
   } catch (const std::exception &e) {
      std::fprintf(stderr, "bench_runner: %s\n", e.what());
      return 1;
   }
   return 0;
}
