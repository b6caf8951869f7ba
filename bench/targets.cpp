/*
 * Holds the performance targets and judges measured results against them. Each row of the table
 * pairs a title and a limit with a function that draws readings from a Results: where it was
 * measured, the value to judge and the text to show. title() puts the limit into the row's name,
 * and verdict() compares the ends of a reading's range with it. Other code finds two of the rows
 * by how their names begin.
 */
#include "targets.hpp"

#include "fit.hpp"
#include "format.hpp"

#include <cmath>
#include <stdexcept>

namespace bench {
namespace {

Stat one(double v)
{
   // A figure without a spread, so its best and worst ends are the same.
   return {v, v, v};
}

// A reading at each depth.
template <class Read>
std::function<std::vector<Reading>(const Results &)> by_depth(Read read)
{
   // The depth is filled in as `where` here, which is why the readers passed in leave it empty.
   return [read](const Results &res) {
      std::vector<Reading> readings;
      for (int depth : res.depths) {
         Reading r = read(res, depth);
         r.where = std::to_string(depth);
         readings.push_back(r);
      }
      return readings;
   };
}

const Instructions &instructions(const Results &res, const char *program,
                                 int depth)
{
   return res.instructions.at(program).at(depth);
}

const std::vector<Run> &runs(const Results &res, int depth)
{
   return res.runs.at("veilsprite").at(depth);
}

// Bytes of the bitmaps the program holds at once, at most: the picture, the
// 32-bit sprite and mask, the buffer and its clean copy, and the screen.
double bitmap_mb(int depth, int w, int h)
{
   // 15 bits take two whole bytes, not 15 / 8 = 1.875.
   const double bytes = depth == 15 ? 2 : depth / 8.0;
   return (w * h * (bytes + 4 + 4) + 3 * screen_w * screen_h * bytes) /
          (1 << 20);
}

// Each depth is compared with its own line. The absolute value makes a point below the line count
// like one above it, and sizes that are not fitted are left out.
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

} // namespace

const std::vector<Target> &targets()
{
   static const std::vector<Target> table = {
       {"frame cost {} × library floor", 1.02, Judge::every_run,
        by_depth([](const Results &res, int depth) {
           // Only the instruction ratio is judged; the time ratio goes into the text alone. With
           // 206 M against a floor of 200 M the value is 1.03, over the limit of 1.02.
           const double ratio = instructions(res, "veilsprite", depth).frame /
                                res.floor_instructions.at(depth);
           const double time = over(runs(res, depth), &Run::cpu_ms).median /
                               res.floor_ms.at(depth);
           return Reading{"", one(ratio),
                          fmt(ratio, 4) + " × in instructions (" +
                              fmt(time, 2) + " × in time)"};
        })},
       {"noopt frame cost {} × optimised", 1.03, Judge::every_run,
        by_depth([](const Results &res, int depth) {
           const double ratio =
               instructions(res, "veilsprite_noopt", depth).frame /
               instructions(res, "veilsprite", depth).frame;
           return Reading{"", one(ratio), fmt(ratio, 4) + " × in instructions"};
        })},
       {"first frame {} ms after exec", 60, Judge::spread,
        by_depth([](const Results &res, int depth) {
           const Stat first = over(runs(res, depth), &Run::first_ms);
           return Reading{"", first, fmt(first, 0) + " ms"};
        })},
       {"peak RSS {} MB over the bitmaps", 8, Judge::every_run,
        by_depth([](const Results &res, int depth) {
           // The bitmaps are worked out for a 320×200 picture and taken off all three figures, so
           // the limit applies to what is left, while the text shows the whole.
           const double bitmaps = bitmap_mb(depth, 320, 200);
           const Stat rss = over(runs(res, depth), &Run::rss_mb);
           return Reading{
               "",
               {rss.median - bitmaps, rss.low - bitmaps, rss.high - bitmaps},
               fmt(rss, 1) + " MB, bitmaps " + fmt(bitmaps, 1) + " MB"};
        })},
       {"zero heap allocations per steady frame (main thread)", 0,
        Judge::every_run, by_depth([](const Results &res, int depth) {
           // With a limit of 0, a single run with 0.5 allocations a frame misses the target. The
           // name has no {}, so title() leaves it as it is.
           const Stat allocs = over(runs(res, depth), &Run::main_allocs);
           return Reading{"", allocs, fmt(allocs, 2)};
        })},
       {"start-up {} × loading unchecked, at 32 bits", 1.01, Judge::every_run,
        [](const Results &res) {
           std::vector<Reading> readings;
           for (const StartupPoint &p : res.startup) {
              // These points go by kind and size instead of depth, so `where` is put together here
              // without by_depth.
              const double ratio = p.checked / p.unchecked;
              readings.push_back({p.kind + ", " + std::to_string(p.w) + "×" +
                                      std::to_string(p.h),
                                  one(ratio),
                                  fmt(ratio, 4) + " × in instructions"});
           }
           return readings;
        }},
       {"frame cost linear in sprite area (largest residual {}%)", 5,
        Judge::every_run,
        [](const Results &res) {
           const double worst = worst_residual(res);
           return std::vector<Reading>{
               {"all", one(worst), fmt(worst, 2) + "%"}};
        }},
   };
   return table;
}

namespace {

const Target &target_starting(const std::string &start)
{
   // Finds `start` only at the very beginning of a name.
   for (const Target &t : targets())
      if (t.name.rfind(start, 0) == 0)
         return t;
   // Renaming a row without changing its lookup ends here, a mistake in the program and not in the
   // results.
   throw std::logic_error("the targets have no row \"" + start + "...\"");
}

} // namespace

const Target &startup_target()
{
   return target_starting("start-up ");
}

const Target &first_frame_target()
{
   return target_starting("first frame ");
}

std::string limit_text(const Target &t)
{
   char limit[32];
   // %g drops trailing zeros, so 60 gives "60" and 1.02 gives "1.02".
   std::snprintf(limit, sizeof limit, "%g", t.limit);
   return limit;
}

std::string title(const Target &t)
{
   std::string name = t.name;
   const auto at = name.find("{}");
   return at == std::string::npos
              ? name
              : name.replace(at, 2,
                             (t.bound == Bound::at_most ? "≤ " : "≥ ") +
                                 limit_text(t));
}

std::string verdict(const Target &t, const Stat &value)
{
   // The readings' best and worst ends against the limit.
   const bool most = t.bound == Bound::at_most;
   // For an upper bound the low end is the best: 45 to 75 against 60 has its best inside and its
   // worst outside.
   const double best = most ? value.low : value.high,
                worst = most ? value.high : value.low;
   const auto within = [&](double v) {
      return most ? v <= t.limit : v >= t.limit;
   };
   // If the worst end is within the limit, so is the whole range; the limit itself counts as
   // within.
   if (within(worst))
      return "met";
   if (t.judge == Judge::every_run || !within(best))
      return "**missed**";
   // Rounded to whole numbers, which suits the table's one spread row, in ms; an end of 60.4 reads
   // as 60.
   return "within the spread: " + fmt(value.low, 0) + " to " +
          fmt(value.high, 0) + " against " + fmt(t.limit, 0);
}

} // namespace bench
