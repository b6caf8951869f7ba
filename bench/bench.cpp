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

struct Run {
   double fps = 0, cpu_ms = 0, first_ms = 0, allocs = 0, rss_mb = 0;
   long frames = 0;
};

struct Stat {
   double median = 0, low = 0, high = 0;
};

Stat stat(std::vector<double> v)
{
   std::sort(v.begin(), v.end());
   if (v.empty())
      return {};
   double m = v.size() % 2 ? v[v.size() / 2]
                           : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
   return {m, v.front(), v.back()};
}

std::string fmt(double v, int digits = 2)
{
   char b[64];
   std::snprintf(b, sizeof b, "%.*f", digits, v);
   return b;
}

std::string fmt(const Stat &s, int digits = 2)
{
   return fmt(s.median, digits) + " (" + fmt(s.low, digits) + "–" +
          fmt(s.high, digits) + ")";
}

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
   TempDir scratch;
   auto env = world.env();
   env["LD_PRELOAD"] = build_dir() + "/bench/libframe_probe.so";
   env["PROBE_REPORT"] = scratch / "marks";
   XClient x(world.x.display());
   point_at(x, 320, 240);
   env["PROBE_T0"] = std::to_string(monotonic_ns());
   Process p({app.exe(), std::to_string(depth)}, env);
   std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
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
   if (marks.size() < 4)
      throw std::runtime_error("too few frames");
   Run run;
   run.first_ms = (marks[0].wall - t0) / 1e6;
   run.rss_mb = r.max_rss_kb / 1024.0;
   // Steady state: everything after the first quarter of the frames.
   const Mark &s = marks[marks.size() / 4], &e = marks.back();
   const double n = static_cast<double>(marks.size() - 1 - marks.size() / 4);
   run.frames = static_cast<long>(marks.size());
   run.fps = n / ((e.wall - s.wall) / 1e9);
   run.cpu_ms = (e.cpu - s.cpu) / 1e6 / n;
   run.allocs = (e.allocs - s.allocs) / n;
   return run;
}

// Median CPU milliseconds of one frame's library work, by depth.
std::map<int, double> library_floor(int repetitions, double min_seconds)
{
   TempDir scratch;
   Result r =
       run({build_dir() + "/bench/library_floor",
            "--benchmark_repetitions=" + std::to_string(repetitions),
            "--benchmark_min_time=" + std::to_string(min_seconds),
            "--benchmark_report_aggregates_only=true", "--benchmark_format=csv",
            "--benchmark_filter=frame/.*/320/200"},
           {{"PATH", "/nonexistent"}}, "", milliseconds(600000));
   std::map<int, double> floor;
   std::stringstream ss(r.out);
   std::string line;
   while (std::getline(ss, line)) {
      // "frame/16/320/200_median",iterations,real_time,cpu_time,ms,...
      if (line.find("_median\"") == std::string::npos)
         continue;
      int depth = std::stoi(line.substr(line.find('/') + 1));
      std::stringstream fields(line);
      std::string f;
      std::vector<std::string> cols;
      while (std::getline(fields, f, ','))
         cols.push_back(f);
      floor[depth] = std::stod(cols.at(3));
   }
   if (floor.size() != 4)
      throw std::runtime_error("library floor failed: " + r.out);
   return floor;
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
   return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) +
          " cores, " + fmt(pages * double(page) / (1 << 30), 0) + " GiB, " +
          u.sysname + " " + u.release;
}

// Bytes of the bitmaps the program holds at once, at most: the picture, the
// 32-bit sprite and mask, the buffer and its clean copy, and the screen.
double bitmap_mb(int depth, int w, int h)
{
   const double bytes = depth == 15 ? 2 : depth / 8.0;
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

      // Scaling: frame cost against the sprite's drawn area.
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
            std::vector<double> cost;
            for (int rep = 0; rep < 3; rep++)
               cost.push_back(measure(world, app, depth, 2.0).cpu_ms);
            double drawn = std::min(w, 640) * double(std::min(h, 480));
            scaling[depth].push_back({drawn, stat(cost).median});
            std::fprintf(stderr, ".");
         }
      }
      std::fprintf(stderr, "\n");

      std::ofstream md(out + "/performance.md");
      md << "# Performance\n\n"
         << "Measured by `tools/bench`, which regenerates this page and its "
            "plot. Machine: "
         << machine() << ". Each program ran " << repeats << " times for "
         << seconds
         << " s per depth on a private Xvfb, the pointer still at the centre. "
            "Frames are counted from outside the program by a preloaded probe "
            "that notes every copy onto the screen; CPU time is the main "
            "thread's, over the steady state (the first quarter of the frames "
            "left out). Figures are medians, with the range over the runs in "
            "brackets.\n\n";
      md << "## Runs\n\n| program | depth | frames/s | CPU ms/frame | first "
            "frame ms | peak RSS MB | allocations/frame "
            "|\n|---|---|---|---|---|"
            "---|---|\n";
      std::map<std::string, std::map<int, Stat>> cpu;
      std::map<int, Stat> first, rss, allocs;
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
            cpu[program][depth] = stat(c);
            if (program == "veilsprite") {
               first[depth] = stat(t);
               rss[depth] = stat(m);
               allocs[depth] = stat(a);
            }
            md << "| " << program << " | " << depth << " | " << fmt(stat(f), 1)
               << " | " << fmt(stat(c)) << " | " << fmt(stat(t), 0) << " | "
               << fmt(stat(m), 1) << " | " << fmt(stat(a), 2) << " |\n";
         }

      auto verdict = [](bool ok) { return ok ? "met" : "**missed**"; };
      md << "\n## Targets\n\n| target | depth | measured | verdict |\n|---|---|"
            "---|---|\n";
      for (int depth : depths) {
         double ratio = cpu["veilsprite"][depth].median / floor.at(depth);
         md << "| frame cost ≤ 1.02 × library floor (" << fmt(floor.at(depth))
            << " ms) | " << depth << " | " << fmt(ratio, 3) << " × | "
            << verdict(ratio <= 1.02) << " |\n";
      }
      for (int depth : depths) {
         double ratio = cpu["veilsprite_noopt"][depth].median /
                        cpu["veilsprite"][depth].median;
         md << "| noopt frame cost ≤ 1.03 × optimised | " << depth << " | "
            << fmt(ratio, 3) << " × | " << verdict(ratio <= 1.03) << " |\n";
      }
      for (int depth : depths)
         md << "| first frame ≤ 60 ms after exec | " << depth << " | "
            << fmt(first[depth].median, 0) << " ms | "
            << verdict(first[depth].median <= 60) << " |\n";
      for (int depth : depths) {
         double limit = bitmap_mb(depth, 320, 200) + 8;
         md << "| peak RSS ≤ bitmaps + 8 MB (" << fmt(limit, 1) << " MB) | "
            << depth << " | " << fmt(rss[depth].median, 1) << " MB | "
            << verdict(rss[depth].median <= limit) << " |\n";
      }
      for (int depth : depths)
         md << "| zero heap allocations per steady frame | " << depth << " | "
            << fmt(allocs[depth].median, 2) << " | "
            << verdict(allocs[depth].median == 0) << " |\n";

      md << "\n## Scaling\n\nFrame CPU cost of `veilsprite` against the area "
            "of the sprite that is drawn (the sprite's own area, clipped to "
            "the 640×480 screen: the 1280×800 sprite draws 640×480 of "
            "itself), with a least-squares line per depth.\n\n| depth | ms = a "
            "+ b × kpixels | sizes: ms (residual) |\n|---|---|---|\n";
      std::ofstream data(out + "/performance.tsv");
      double worst = 0;
      for (int depth : depths) {
         const auto &pts = scaling[depth];
         double n = pts.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
         for (auto [x, y] : pts) {
            sx += x / 1000;
            sy += y;
            sxx += (x / 1000) * (x / 1000);
            sxy += (x / 1000) * y;
         }
         double b = (n * sxy - sx * sy) / (n * sxx - sx * sx),
                a = (sy - b * sx) / n;
         md << "| " << depth << " | " << fmt(a, 3) << " + " << fmt(b, 4)
            << " × kpx | ";
         for (std::size_t i = 0; i < pts.size(); i++) {
            double fit = a + b * pts[i].first / 1000;
            double res = (pts[i].second - fit) / pts[i].second * 100;
            worst = std::max(worst, std::abs(res));
            md << sizes[i].first << "×" << sizes[i].second << ": "
               << fmt(pts[i].second) << " (" << fmt(res, 1) << "%) ";
            data << depth << "\t" << pts[i].first / 1000 << "\t"
                 << pts[i].second << "\t" << fit << "\n";
         }
         md << "|\n";
         data << "\n\n";
      }
      md << "\nLargest residual: " << fmt(worst, 1)
         << "% (target ≤ 5%: " << verdict(worst <= 5) << ").\n\n";
      data.close();

      std::ofstream plot(out + "/performance.gp");
      plot << "set terminal png size 800,500\nset output '" << out
           << "/performance.png'\nset xlabel 'drawn sprite area (kpixels)'\n"
              "set ylabel 'CPU ms per frame'\nset key top left\nset grid\n"
              "plot ";
      for (std::size_t i = 0; i < depths.size(); i++)
         plot << (i ? ", " : "") << "'" << out << "/performance.tsv' index "
              << i << " using 2:3 with points pt 7 title '" << depths[i]
              << " bpp', '' index " << i << " using 2:4 with lines notitle";
      plot << "\n";
      plot.close();
      Result g = run({"/usr/bin/gnuplot", out + "/performance.gp"},
                     {{"PATH", "/usr/bin:/bin"}});
      if (g.exited && g.status == 0) {
         md << "![frame cost against sprite area](performance.png)\n\n";
         fs::remove(out + "/performance.gp");
         fs::remove(out + "/performance.tsv");
      }
      md << "## Where the time goes\n\nSee the notes below the tables "
            "(written by hand after each regeneration).\n";
      std::printf("Wrote %s/performance.md\n", out.c_str());
   } catch (const std::exception &e) {
      std::fprintf(stderr, "bench_runner: %s\n", e.what());
      return 1;
   }
   return 0;
}
