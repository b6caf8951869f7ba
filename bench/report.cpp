#include "report.hpp"

#include "fit.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {
namespace {

std::string fmt(double v, int digits = 2)
{
   char b[64];
   std::snprintf(b, sizeof b, "%.*f", digits, v);
   return b;
}

// The median with the range of the runs in brackets.
std::string fmt(const Stat &s, int digits = 2)
{
   return fmt(s.median, digits) + " (" + fmt(s.low, digits) + "–" +
          fmt(s.high, digits) + ")";
}

template <class Field> Stat over(const std::vector<Run> &runs, Field field)
{
   std::vector<double> v;
   for (const Run &r : runs)
      v.push_back(r.*field);
   return stat(v);
}

std::string verdict(bool met)
{
   return met ? "met" : "**missed**";
}

// Bytes of the bitmaps the program holds at once, at most: the picture, the
// 32-bit sprite and mask, the buffer and its clean copy, and the screen.
double bitmap_mb(int depth, int w, int h)
{
   const double bytes = depth == 15 ? 2 : depth / 8.0;
   return (w * h * (bytes + 4 + 4) + 3 * 640 * 480 * bytes) / (1 << 20);
}

std::string runs_table(const Results &res)
{
   std::ostringstream md;
   md << "| program | depth | frames/s | CPU ms/frame | instructions/frame | "
         "first frame ms | instructions to first frame | peak RSS MB | "
         "allocations/frame, main thread | allocations/frame, all threads "
         "|\n|---|---|---|---|---|---|---|---|---|---|\n";
   for (const auto &[program, by_depth] : res.runs)
      for (const auto &[depth, runs] : by_depth) {
         const Instructions &i = res.instructions.at(program).at(depth);
         md << "| " << program << " | " << depth << " | "
            << fmt(over(runs, &Run::fps), 1) << " | "
            << fmt(over(runs, &Run::cpu_ms)) << " | " << fmt(i.frame / 1e6, 3)
            << " M | " << fmt(over(runs, &Run::first_ms), 0) << " | "
            << fmt(i.startup / 1e6, 1) << " M | "
            << fmt(over(runs, &Run::rss_mb), 1) << " | "
            << fmt(over(runs, &Run::main_allocs), 2) << " | "
            << fmt(over(runs, &Run::all_allocs), 1) << " |\n";
      }
   return md.str();
}

std::string floor_table(const Results &res)
{
   std::ostringstream md;
   md << "| depth | CPU ms/frame | instructions/frame |\n|---|---|---|\n";
   for (int depth : res.depths)
      md << "| " << depth << " | " << fmt(res.floor_ms.at(depth)) << " | "
         << fmt(res.floor_instructions.at(depth) / 1e6, 3) << " M |\n";
   return md.str();
}

// The scaling line is fitted to the sizes that fit on the screen; a larger
// sprite is clipped to its middle, where the flower leaves fewer
// transparent pixels, so it is shown but not fitted.
bool fitted(const ScalePoint &p)
{
   return p.w <= 640 && p.h <= 480;
}

Line scaling_line(const std::vector<ScalePoint> &points)
{
   std::vector<std::pair<double, double>> xy;
   for (const ScalePoint &p : points)
      if (fitted(p))
         xy.push_back({p.drawn_kpx, p.frame_minsn});
   return fit_line(xy);
}

double residual_percent(const ScalePoint &p, const Line &l)
{
   return (p.frame_minsn - l.at(p.drawn_kpx)) / p.frame_minsn * 100;
}

double worst_residual(const Results &res)
{
   double worst = 0;
   for (const auto &[depth, points] : res.scaling) {
      const Line l = scaling_line(points);
      for (const ScalePoint &p : points)
         if (fitted(p))
            worst = std::max(worst, std::abs(residual_percent(p, l)));
   }
   return worst;
}

std::string targets_table(const Results &res)
{
   std::ostringstream md;
   md << "| target | depth | measured | verdict |\n|---|---|---|---|\n";
   const auto &opt = res.instructions.at("veilsprite");
   const auto &noopt = res.instructions.at("veilsprite_noopt");
   const auto &runs = res.runs.at("veilsprite");
   for (int depth : res.depths) {
      const double ratio =
          opt.at(depth).frame / res.floor_instructions.at(depth);
      const double time_ratio =
          over(runs.at(depth), &Run::cpu_ms).median / res.floor_ms.at(depth);
      md << "| frame cost ≤ 1.02 × library floor | " << depth << " | "
         << fmt(ratio, 4) << " × in instructions (" << fmt(time_ratio, 2)
         << " × in time) | " << verdict(ratio <= 1.02) << " |\n";
   }
   for (int depth : res.depths) {
      const double ratio = noopt.at(depth).frame / opt.at(depth).frame;
      md << "| noopt frame cost ≤ 1.03 × optimised | " << depth << " | "
         << fmt(ratio, 4) << " × in instructions | " << verdict(ratio <= 1.03)
         << " |\n";
   }
   for (int depth : res.depths) {
      const Stat first = over(runs.at(depth), &Run::first_ms);
      md << "| first frame ≤ 60 ms after exec | " << depth << " | "
         << fmt(first, 0) << " ms | " << timed_verdict(first, 60) << " |\n";
   }
   for (int depth : res.depths) {
      const double limit = bitmap_mb(depth, 320, 200) + 8;
      const Stat rss = over(runs.at(depth), &Run::rss_mb);
      md << "| peak RSS ≤ bitmaps + 8 MB (" << fmt(limit, 1) << " MB) | "
         << depth << " | " << fmt(rss, 1) << " MB | "
         << verdict(rss.high <= limit) << " |\n";
   }
   for (int depth : res.depths) {
      const Stat allocs = over(runs.at(depth), &Run::main_allocs);
      md << "| zero heap allocations per steady frame (main thread) | " << depth
         << " | " << fmt(allocs, 2) << " | " << verdict(allocs.high == 0)
         << " |\n";
   }
   for (const StartupPoint &p : res.startup) {
      const double ratio = p.checked / p.unchecked;
      md << "| start-up ≤ 1.02 × loading unchecked, " << p.w << "×" << p.h
         << " | 32 | " << fmt(ratio, 4) << " × in instructions | "
         << verdict(ratio <= 1.02) << " |\n";
   }
   const double worst = worst_residual(res);
   md << "| frame cost linear in sprite area (largest residual ≤ 5%) | all | "
      << fmt(worst, 2) << "% | " << verdict(worst <= 5) << " |\n";
   return md.str();
}

std::string scaling_table(const Results &res, std::ostream &data)
{
   std::ostringstream md;
   md << "| depth | M instructions = a + b × kpixels | size: M instructions "
         "(residual) |\n|---|---|---|\n";
   for (const auto &[depth, points] : res.scaling) {
      const Line l = scaling_line(points);
      md << "| " << depth << " | " << fmt(l.a, 2) << " + " << fmt(l.b, 4)
         << " × kpx | ";
      for (const ScalePoint &p : points) {
         md << p.w << "×" << p.h << ": " << fmt(p.frame_minsn, 1) << " ("
            << fmt(residual_percent(p, l), 2) << "%"
            << (fitted(p) ? "" : ", clipped, not fitted") << ") ";
         data << depth << "\t" << p.drawn_kpx << "\t" << p.frame_minsn << "\t"
              << l.at(p.drawn_kpx) << "\n";
      }
      md << "|\n";
      data << "\n\n";
   }
   return md.str();
}

std::string startup_table(const Results &res, std::ostream &data)
{
   std::ostringstream md;
   md << "| pictures | megapixels | M instructions to the first frame | "
         "without the check | ratio |\n|---|---|---|---|---|\n";
   for (const StartupPoint &p : res.startup) {
      const double mpx = p.w * double(p.h) / 1e6;
      md << "| " << p.w << "×" << p.h << " | " << fmt(mpx, 2) << " | "
         << fmt(p.checked / 1e6, 1) << " | " << fmt(p.unchecked / 1e6, 1)
         << " | " << fmt(p.checked / p.unchecked, 4) << " |\n";
      data << mpx << "\t" << p.checked / 1e6 << "\t" << p.unchecked / 1e6
           << "\n";
   }
   return md.str();
}

std::string environment(const Results &res)
{
   const Stat plain_first =
                  over(res.runs.at("veilsprite").at(32), &Run::first_ms),
              plain_rss = over(res.runs.at("veilsprite").at(32), &Run::rss_mb),
              utf8_first = over(res.utf8_runs, &Run::first_ms),
              utf8_rss = over(res.utf8_runs, &Run::rss_mb);
   std::ostringstream md;
   md << "| `veilsprite`, 32 bits | first frame ms | peak RSS MB |\n"
         "|---|---|---|\n| no `LANG` (as measured above) | "
      << fmt(plain_first, 0) << " | " << fmt(plain_rss, 2)
      << " |\n| `LANG=C.UTF-8` | " << fmt(utf8_first, 0) << " | "
      << fmt(utf8_rss, 2) << " |\n";
   return md.str();
}

std::string background_allocations(const Results &res)
{
   std::vector<double> per_s, per_frame;
   for (const auto &[program, by_depth] : res.runs)
      for (const auto &[depth, runs] : by_depth)
         for (const Run &r : runs) {
            per_s.push_back(r.all_allocs_per_s);
            per_frame.push_back(r.all_allocs);
         }
   const Stat s = stat(per_s), f = stat(per_frame);
   return fmt(s.median, 0) + " a second (" + fmt(s.low, 0) + "–" +
          fmt(s.high, 0) + " over the runs), " + fmt(f.low, 0) + " to " +
          fmt(f.high, 0) + " a frame";
}

// Runs a gnuplot script that draws OUT_DIR/NAME.png from OUT_DIR/NAME.tsv,
// then removes both; the page's image line, or a note if gnuplot failed.
std::string plot(const std::string &out_dir, const std::string &name,
                 const std::string &script, const std::string &caption)
{
   const std::string gp_path = out_dir + "/" + name + ".gp";
   std::ofstream(gp_path) << "set terminal png size 800,500\nset output '"
                          << out_dir << "/" << name << ".png'\nset grid\n"
                          << script;
   const kit::Result g =
       kit::run({"/usr/bin/gnuplot", gp_path}, {{"PATH", "/usr/bin:/bin"}});
   fs::remove(gp_path);
   fs::remove(out_dir + "/" + name + ".tsv");
   return g.exited && g.status == 0 ? "![" + caption + "](" + name + ".png)"
                                    : "(gnuplot was not found: no plot)";
}

std::string scaling_plot(const Results &res, const std::string &out_dir)
{
   const std::string data = out_dir + "/performance.tsv";
   std::ostringstream gp;
   gp << "set xlabel 'drawn sprite area (kpixels)'\n"
         "set ylabel 'million instructions per frame'\nset key top left\n"
         "plot ";
   for (std::size_t i = 0; i < res.depths.size(); i++)
      gp << (i ? ", " : "") << "'" << data << "' index " << i
         << " using 2:3 with points pt 7 lc " << i + 1 << " title '"
         << res.depths[i] << " bpp', '' index " << i
         << " using 2:4 with lines lc " << i + 1 << " notitle";
   gp << "\n";
   return plot(out_dir, "performance", gp.str(),
               "instructions per frame against drawn sprite area");
}

// Both programs' counts on the left axis; their ratio, with the target,
// on the right.
std::string startup_plot(const std::string &out_dir)
{
   const std::string data = out_dir + "/performance-startup.tsv";
   return plot(out_dir, "performance-startup",
               "set xlabel 'picture size (megapixels)'\n"
               "set ylabel 'million instructions to the first frame'\n"
               "set y2label 'with the check / without'\nset ytics nomirror\n"
               "set y2tics\nset y2range [0.99:1.03]\nset key top left\n"
               "plot '" +
                   data +
                   "' using 1:2 with linespoints pt 7 lc 1 title "
                   "'veilsprite', '' using 1:3 with lines lc 2 dt 2 title "
                   "'loading unchecked', '' using 1:($2/$3) axes x1y2 with "
                   "linespoints pt 5 lc 3 title 'ratio (right axis)', 1.02 "
                   "axes x1y2 with lines lc 0 dt 3 title 'target'\n",
               "instructions to the first frame against picture size");
}

std::string read_text(const std::string &path)
{
   std::ifstream f(path);
   if (!f)
      throw std::runtime_error("cannot read " + path);
   std::ostringstream s;
   s << f.rdbuf();
   return s.str();
}

void fill(std::string &page, const std::string &name, const std::string &text)
{
   const std::string key = "@" + name + "@";
   const auto at = page.find(key);
   if (at == std::string::npos)
      throw std::runtime_error("the report template has no " + key);
   page.replace(at, key.size(), text);
}

} // namespace

std::string timed_verdict(const Stat &s, double limit)
{
   if (s.high <= limit)
      return "met";
   if (s.low > limit)
      return "**missed**";
   return "within the spread: " + fmt(s.low, 0) + " to " + fmt(s.high, 0) +
          " against " + fmt(limit, 0);
}

void write_report(const Results &res, const std::string &template_dir,
                  const std::string &out_dir)
{
   std::string page = read_text(template_dir + "/report.md.in");
   std::ofstream data(out_dir + "/performance.tsv");
   const std::string scaling = scaling_table(res, data);
   data.close();
   std::ofstream startup_data(out_dir + "/performance-startup.tsv");
   const std::string startup = startup_table(res, startup_data);
   startup_data.close();
   fill(page, "MACHINE", res.machine);
   fill(page, "REPEATS", std::to_string(res.repeats));
   fill(page, "SECONDS", fmt(res.seconds, 0));
   fill(page, "RUNS", runs_table(res));
   fill(page, "BACKGROUND_ALLOCATIONS", background_allocations(res));
   fill(page, "FLOOR", floor_table(res));
   fill(page, "TARGETS", targets_table(res));
   fill(page, "ENVIRONMENT", environment(res));
   fill(page, "SCALING", scaling);
   fill(page, "PLOT", scaling_plot(res, out_dir));
   fill(page, "STARTUP", startup);
   fill(page, "STARTUP_PLOT", startup_plot(out_dir));
   fill(page, "NOTES", read_text(template_dir + "/notes.md"));
   std::ofstream(out_dir + "/performance.md") << page;
}

} // namespace bench
