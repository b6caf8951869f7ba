/*
 * Turns a filled Results into a markdown page of tables, short figures and two gnuplot pictures.
 * write_report loads the template, the helpers each make one piece of text, and fill puts it where
 * the page has its mark. The scaling and start-up tables also produce the data for their plots,
 * which must be on disk before plot runs gnuplot and is deleted once the picture is drawn. The
 * page is written last, so an exception on the way, from a missing mark, a missing figure or a
 * failed plot, leaves an earlier page untouched.
 */
#include "report.hpp"

#include "fit.hpp"
#include "format.hpp"
#include "targets.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {
namespace {

// One row for each program and depth, in the maps' sorted order. The timed figures summarise all
// the runs of that pair, while the instruction counts are single numbers.
std::string runs_table(const Results &res)
{
   std::ostringstream md;
   md << "| program | depth | frames/s | CPU ms/frame | instructions/frame | "
         "first frame ms | instructions to first frame | peak RSS MB | "
         "allocations/frame, main thread | allocations/frame, all threads "
         "|\n|---|---|---|---|---|---|---|---|---|---|\n";
   for (const auto &[program, by_depth] : res.runs)
      for (const auto &[depth, runs] : by_depth) {
         // Throws std::out_of_range when a program was timed at a depth but has no instruction
         // counts there, so the two maps must cover the same pairs.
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

// Rows follow res.depths, and each depth listed there needs an entry in both floor maps, or at()
// throws.
std::string floor_table(const Results &res)
{
   std::ostringstream md;
   md << "| depth | CPU ms/frame | instructions/frame |\n|---|---|---|\n";
   for (int depth : res.depths)
      md << "| " << depth << " | " << fmt(res.floor_ms.at(depth)) << " | "
         << fmt(res.floor_instructions.at(depth) / 1e6, 3) << " M |\n";
   return md.str();
}

std::string targets_table(const Results &res)
{
   std::ostringstream md;
   md << "| target | where | measured | verdict |\n|---|---|---|---|\n";
   // A target may give several readings, and each gets its own row and its own verdict.
   for (const Target &t : targets())
      for (const Reading &r : t.read(res))
         md << "| " << title(t) << " | " << r.where << " | " << r.shown << " | "
            << verdict(t, r.value) << " |\n";
   return md.str();
}

// Returns the table and writes the same points to `data` for scaling_plot, one block a depth.
// Blocks come in the map's ascending order but the plot picks them by position in res.depths, so
// res.depths must hold the same depths in ascending order.
std::string scaling_table(const Results &res, std::ostream &data)
{
   std::ostringstream md;
   md << "| depth | M instructions = a + b × kpixels | size: M instructions "
         "(residual) |\n|---|---|---|\n";
   for (const auto &[depth, points] : res.scaling) {
      const Line l = scaling_line(points);
      md << "| " << depth << " | " << fmt(l.a, 2) << " + " << fmt(l.b, 4)
         << " × kpx | ";
      // Points outside the fit are still listed, with their distance from the line, and still go
      // to the plot's data. Only the note in the row sets them apart.
      for (const ScalePoint &p : points) {
         md << p.w << "×" << p.h << ": " << fmt(p.frame_minsn, 1) << " ("
            << fmt(residual_percent(p, l), 2) << "%"
            << (fitted(p) ? "" : ", clipped, not fitted") << ") ";
         // The columns are depth, area, measured and fitted instructions. scaling_plot draws 2:3
         // as points and 2:4 as the line, so a change of order here must be made there too.
         data << depth << "\t" << p.drawn_kpx << "\t" << p.frame_minsn << "\t"
              << l.at(p.drawn_kpx) << "\n";
      }
      md << "|\n";
      // Two blank lines end a data set for gnuplot, which is what lets the script choose a depth
      // with `index`.
      data << "\n\n";
   }
   return md.str();
}

// Samples in the two pictures of a start-up point, three a pixel.
double samples(const StartupPoint &p)
{
   // Two pictures of 640×480 hold 2 × 3 × 640 × 480 = 1,843,200 samples, so files of 921,600 bytes
   // together show as 0.50 bytes a sample.
   return 2 * 3 * p.w * double(p.h);
}

// The start-up table, and the plot's data: a block per kind of pictures.
std::string startup_table(const Results &res, std::ostream &data)
{
   std::ostringstream md;
   md << "| pictures | size | megapixels | file bytes a sample | M "
         "instructions to the first frame | without the check | ratio "
         "|\n|---|---|---|---|---|---|---|\n";
   // Going through the kinds on the outside groups the rows whatever the order of res.startup, and
   // gives block i of the data to kind i, which startup_plot_script relies on.
   for (const std::string &kind : startup_kinds()) {
      for (const StartupPoint &p : res.startup) {
         if (p.kind != kind)
            continue;
         // The height becomes a double before the multiplication, so the product is not worked out
         // in int.
         const double mpx = p.w * double(p.h) / 1e6;
         md << "| " << kind << " | " << p.w << "×" << p.h << " | "
            << fmt(mpx, 2) << " | " << fmt(p.bytes / samples(p), 2) << " | "
            << fmt(p.checked / 1e6, 1) << " | " << fmt(p.unchecked / 1e6, 1)
            << " | " << fmt(p.checked / p.unchecked, 4) << " |\n";
         // Megapixels, then millions of instructions with and without the check. The plot divides
         // column 2 by column 3 for the ratio.
         data << mpx << "\t" << p.checked / 1e6 << "\t" << p.unchecked / 1e6
              << "\n";
      }
      data << "\n\n";
   }
   return md.str();
}

std::string environment(const Results &res)
{
   // Both rows are the same program at 32 bits, so the environment is the difference between them.
   // at() throws if veilsprite was not run at that depth.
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

// "low to high" of some figures.
std::string range(const std::vector<double> &v, int digits)
{
   const Stat s = stat(v);
   return fmt(s.low, digits) + " to " + fmt(s.high, digits);
}

// How far the CPU time a frame spreads over the runs of one program at one
// depth, as a share of its median: the least and the most.
std::string cpu_spread(const Results &res)
{
   std::vector<double> spreads;
   for (const auto &[program, by_depth] : res.runs)
      for (const auto &[depth, runs] : by_depth) {
         // Each pair is measured against its own median, so slow and fast programs count alike:
         // runs of 1.9, 2.0 and 2.1 ms give (2.1 - 1.9) / 2.0, or 10%.
         const Stat s = over(runs, &Run::cpu_ms);
         spreads.push_back((s.high - s.low) / s.median * 100);
      }
   return range(spreads, 0) + "%";
}

// The instructions a frame the unoptimised program adds, over the depths.
std::string noopt_extra(const Results &res)
{
   std::vector<double> extra;
   // The difference is taken depth by depth before the range, so it never mixes two depths. The
   // figures are plain instructions, not millions.
   for (int depth : res.depths)
      extra.push_back(res.instructions.at("veilsprite_noopt").at(depth).frame -
                      res.instructions.at("veilsprite").at(depth).frame);
   return range(extra, 0);
}

// The medians of the first frame's time over the depths.
std::string first_frame_medians(const Results &res)
{
   std::vector<double> medians;
   for (int depth : res.depths)
      medians.push_back(
          over(res.runs.at("veilsprite").at(depth), &Run::first_ms).median);
   return range(medians, 0);
}

// The start-up ratio's range for each kind of pictures: "0.98 to 0.99
// (generated), ... and 0.90 to 0.98 (with noise)".
std::string startup_ratios(const Results &res)
{
   const auto &kinds = startup_kinds();
   std::string text;
   for (std::size_t i = 0; i < kinds.size(); i++) {
      std::vector<double> ratios;
      for (const StartupPoint &p : res.startup)
         if (p.kind == kinds[i])
            ratios.push_back(p.checked / p.unchecked);
      // The separator goes before each item but the first, and the last gets the word: three kinds
      // read "a, b and c", two read "a and b".
      text += (i == 0                 ? ""
               : i + 1 < kinds.size() ? ", "
                                      : " and ") +
              range(ratios, 2) + " (" + kinds[i] + ")";
   }
   return text;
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
   // The runs of all programs and depths are pooled here, so the median is over single runs and
   // not over the medians of each program.
   const Stat s = stat(per_s), f = stat(per_frame);
   return fmt(s.median, 0) + " a second (" + fmt(s.low, 0) + "–" +
          fmt(s.high, 0) + " over the runs), " + fmt(f.low, 0) + " to " +
          fmt(f.high, 0) + " a frame";
}

// Runs a gnuplot script that draws OUT_DIR/NAME.png from OUT_DIR/NAME.tsv,
// then removes both; the page's image line, or a note where gnuplot is not
// installed. Throws when gnuplot fails, leaving the script and its data.
std::string plot(const std::string &gnuplot, const std::string &out_dir,
                 const std::string &name, const std::string &script,
                 const std::string &caption,
                 const std::string &size = "800,500")
{
   const std::string gp_path = out_dir + "/" + name + ".gp",
                     png_path = out_dir + "/" + name + ".png",
                     tsv_path = out_dir + "/" + name + ".tsv";
   // The name is checked as a path, not searched for in PATH, so `gnuplot` has to say where the
   // program is. Without it the report is still made, with a note in the picture's place.
   if (!fs::exists(gnuplot)) {
      fs::remove(tsv_path);
      std::fprintf(stderr, "%s was not found: %s has no plot\n",
                   gnuplot.c_str(), png_path.c_str());
      return "(" + gnuplot + " was not found: no plot)";
   }
   // The terminal and output come before the caller's script, because gnuplot draws as soon as it
   // reads a plot command.
   kit::write_file(gp_path, "set terminal png size " + size + "\nset output '" +
                                png_path + "'\nset grid\n" + script);
   // With an old picture gone, finding the file afterwards shows that this run drew it.
   fs::remove(png_path);
   const kit::Result g =
       kit::run({gnuplot, gp_path}, {{"PATH", kit::system_path}});
   if (!kit::clean_exit_problem(g).empty() || !fs::exists(png_path))
      throw std::runtime_error("gnuplot could not draw " + png_path + " from " +
                               gp_path + " and " + tsv_path + ": " +
                               g.describe());
   fs::remove(gp_path);
   fs::remove(tsv_path);
   // The link holds only the file name, as the page is written to the same directory as the
   // picture.
   return "![" + caption + "](" + name + ".png)";
}

std::string scaling_plot(const Results &res, const std::string &gnuplot,
                         const std::string &out_dir)
{
   const std::string data = out_dir + "/performance.tsv";
   std::ostringstream gp;
   gp << "set xlabel 'drawn sprite area (kpixels)'\n"
         "set ylabel 'million instructions per frame'\nset key top left\n"
         "plot ";
   // Each depth is drawn twice in one colour, i + 1: its measured points, then its fitted line.
   // The empty file name makes gnuplot reuse the one before it.
   for (std::size_t i = 0; i < res.depths.size(); i++)
      gp << (i ? ", " : "") << "'" << data << "' index " << i
         << " using 2:3 with points pt 7 lc " << i + 1 << " title '"
         << res.depths[i] << " bpp', '' index " << i
         << " using 2:4 with lines lc " << i + 1 << " notitle";
   gp << "\n";
   return plot(gnuplot, out_dir, "performance", gp.str(),
               "instructions per frame against drawn sprite area");
}

std::string startup_plot(const Results &res, const std::string &gnuplot,
                         const std::string &out_dir)
{
   return plot(gnuplot, out_dir, "performance-startup",
               startup_plot_script(res, out_dir + "/performance-startup.tsv"),
               "start-up with the check against without, and instructions "
               "to the first frame, against picture size",
               "800,800");
}

// Writes `text` wherever the page has @NAME@, at least once.
void fill(std::string &page, const std::string &name, const std::string &text)
{
   const std::string key = "@" + name + "@";
   auto at = page.find(key);
   if (at == std::string::npos)
      throw std::runtime_error("the report template has no " + key);
   // The search goes on after the inserted text, so a text that holds its own mark cannot loop for
   // ever. Marks of other names inside it are left for later calls, which is how the figures in
   // the notes get filled in.
   for (; at != std::string::npos; at = page.find(key, at + text.size()))
      page.replace(at, key.size(), text);
}

} // namespace

// Draws two plots one above the other: the ratio with its target, then the instructions with and
// without the check. `data` must be laid out as startup_table writes it, one block a kind in the
// order of startup_kinds().
std::string startup_plot_script(const Results &res, const std::string &data)
{
   // The ratio's axis holds every ratio and the target.
   const double limit = startup_target().limit;
   // Starting from 1 and the limit keeps both in view when the ratios lie between them. With a
   // limit of 1.05 and ratios of 0.93 and 1.02, the axis runs from 0.925 to 1.055.
   double low = 1, high = limit;
   for (const StartupPoint &p : res.startup) {
      low = std::min(low, p.checked / p.unchecked);
      high = std::max(high, p.checked / p.unchecked);
   }
   std::ostringstream gp;
   gp << "set multiplot layout 2,1\nset xlabel 'picture size (megapixels)'\n"
         "set ylabel 'with the check / without'\nset yrange ["
      << fmt(low - 0.005, 3) << ":" << fmt(high + 0.005, 3)
      << "]\nset key top left\nplot ";
   const auto &kinds = startup_kinds();
   for (std::size_t i = 0; i < kinds.size(); i++)
      gp << "'" << data << "' index " << i
         << " using 1:($2/$3) with linespoints pt 7 lc " << i + 1 << " title '"
         << kinds[i] << "', ";
   // The target is drawn as a constant function, which ends the list the loop left open with a
   // comma. The fixed y range would carry over to the second plot, so it is set back to automatic
   // first.
   gp << limit << " with lines lc 0 dt 3 title 'target, " << limit << "'\n"
      << "set ylabel 'million instructions to the first frame'\n"
         "set autoscale y\nplot ";
   for (std::size_t i = 0; i < kinds.size(); i++)
      gp << (i ? ", " : "") << "'" << data << "' index " << i
         << " using 1:2 with linespoints pt 7 lc " << i + 1 << " title '"
         << kinds[i] << "', '' index " << i << " using 1:3 with lines lc "
         << i + 1 << " dt 2 title '" << kinds[i] << ", unchecked'";
   gp << "\nunset multiplot\n";
   return gp.str();
}

// Needs report.md.in and notes.md in `template_dir`, with each mark filled below in one of them,
// or fill throws. Marks that no call names stay in the page as they are.
void write_report(const Results &res, const std::string &template_dir,
                  const std::string &out_dir, const std::string &gnuplot)
{
   std::string page = kit::read_file(template_dir + "/report.md.in");
   // The notes first: their figures are filled in with the page's.
   fill(page, "NOTES", kit::read_file(template_dir + "/notes.md"));
   std::ostringstream data, startup_data;
   // Both tables are made before any filling because they also yield the plot data, which has to
   // be written out before scaling_plot and startup_plot run.
   const std::string scaling = scaling_table(res, data);
   kit::write_file(out_dir + "/performance.tsv", data.str());
   const std::string startup = startup_table(res, startup_data);
   kit::write_file(out_dir + "/performance-startup.tsv", startup_data.str());
   fill(page, "MACHINE", res.machine);
   fill(page, "REPEATS", std::to_string(res.repeats));
   fill(page, "SECONDS", fmt(res.seconds, 0));
   fill(page, "RUNS", runs_table(res));
   fill(page, "BACKGROUND_ALLOCATIONS", background_allocations(res));
   fill(page, "FLOOR", floor_table(res));
   fill(page, "TARGETS", targets_table(res));
   fill(page, "ENVIRONMENT", environment(res));
   fill(page, "SCALING", scaling);
   fill(page, "PLOT", scaling_plot(res, gnuplot, out_dir));
   fill(page, "STARTUP", startup);
   fill(page, "STARTUP_PLOT", startup_plot(res, gnuplot, out_dir));
   // The work before the first frame is estimated as start-up less one steady frame. It is
   // subtracted before rounding, so the page's figures can differ by one: 50.6 and 8.4 million
   // show as 51 and 8, and their difference as 42.
   const Instructions &at32 = res.instructions.at("veilsprite").at(32);
   for (const auto &[name, text] :
        std::vector<std::pair<const char *, std::string>>{
            {"SCREEN", std::to_string(model::screen_w) + "×" +
                           std::to_string(model::screen_h)},
            {"DRAWS", std::to_string(model::draws_per_frame)},
            {"NOISE", std::to_string(startup_noise)},
            {"CPU_SPREAD", cpu_spread(res)},
            {"LOAD", range(res.load, 1)},
            {"NOOPT_EXTRA", noopt_extra(res)},
            {"STARTUP_MINSN", fmt(at32.startup / 1e6, 0)},
            {"FRAME_MINSN", fmt(at32.frame / 1e6, 0)},
            {"BEFORE_FRAME_MINSN", fmt((at32.startup - at32.frame) / 1e6, 0)},
            {"FIRST_FRAME_MS", first_frame_medians(res)},
            {"FIRST_FRAME_LIMIT", limit_text(first_frame_target())},
            {"STARTUP_RATIOS", startup_ratios(res)},
        })
      fill(page, name, text);
   kit::write_file(out_dir + "/performance.md", page);
}

} // namespace bench
