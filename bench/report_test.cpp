// The report's judgements and its template, on made-up results: no
// program runs here.
#include "fit.hpp"
#include "report.hpp"
#include "targets.hpp"

#include "files.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Report, TargetsAreJudgedOnEveryRunOrOnTheSpread)
{
   using bench::Judge;
   const struct {
      Judge judge;
      bench::Stat runs;
      std::string verdict;
   } rows[] = {
       {Judge::spread, {55, 40, 60}, "met"},
       {Judge::spread, {66, 61, 75}, "**missed**"},
       {Judge::spread, {66, 45, 75}, "within the spread: 45 to 75 against 60"},
       {Judge::spread,
        {50, 45, 60.4},
        "within the spread: 45 to 60 against 60"},
       {Judge::every_run, {55, 40, 60}, "met"},
       {Judge::every_run, {50, 45, 60.4}, "**missed**"},
   };
   for (const auto &row : rows)
      EXPECT_EQ(bench::verdict({"t", 60, row.judge, nullptr}, row.runs),
                row.verdict)
          << row.runs.median << " (" << row.runs.low << "–" << row.runs.high
          << ")";
}

TEST(Report, LineFitRecoversAnExactLine)
{
   const bench::Line l = bench::fit_line({{4, 17}, {16, 59}, {64, 227}});
   EXPECT_DOUBLE_EQ(l.a, 3);
   EXPECT_DOUBLE_EQ(l.b, 3.5);
}

TEST(Report, TemplateIsFilledCompletely)
{
   bench::Results res;
   res.machine = "test machine";
   res.repeats = 2;
   res.seconds = 1;
   res.depths = {15, 16, 24, 32};
   bench::Run run;
   run.frames = 100;
   run.first_ms = 50;
   run.rss_mb = 8;
   run.cpu_ms = 25;
   run.all_allocs = 30;
   run.all_allocs_per_s = 1200;
   for (const char *program : {"veilsprite", "veilsprite_noopt"})
      for (int depth : res.depths) {
         res.runs[program][depth] = {run, run};
         res.instructions[program][depth] = {270e6, 218e6};
      }
   for (int depth : res.depths) {
      res.floor_ms[depth] = 25;
      res.floor_instructions[depth] = 218e6;
      for (int k : {1, 2, 4, 8})
         res.scaling[depth].push_back(
             {80 * k, 50 * k, 4.0 * k * k, 3 + 3.5 * 4 * k * k});
   }
   res.utf8_runs = {run, run};
   res.startup = {{320, 200, 103e6, 100e6}, {4000, 3000, 1010e6, 1000e6}};

   kit::TempDir out;
   bench::write_report(res, VEILSPRITE_BENCH_DIR, out.path());
   const std::string text = kit::read_file(out / "performance.md");
   for (const char *expected :
        {"test machine", "| veilsprite_noopt | 32 |", "1200 a second",
         "| `LANG=C.UTF-8` | 50 (50–50) |", "## Where the time goes",
         "| first frame ≤ 60 ms after exec | 16 | 50 (50–50) ms | met |",
         "3.00 + 3.5000 × kpx",
         "| 4000×3000 | 12.00 | 1010.0 | 1000.0 | 1.0100 |",
         "| start-up ≤ 1.02 × loading unchecked, at 32 bits | 4000×3000 | "
         "1.0100 × in "
         "instructions | met |",
         "| start-up ≤ 1.02 × loading unchecked, at 32 bits | 320×200 | 1.0300 "
         "× in "
         "instructions | **missed** |"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
   EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder is left";
   // Every target of the table, with each of its readings.
   for (const bench::Target &t : bench::targets())
      for (const bench::Reading &r : t.read(res))
         EXPECT_NE(text.find("| " + bench::title(t) + " | " + r.where + " | " +
                             r.shown + " | "),
                   std::string::npos)
             << bench::title(t) << " at " << r.where;
}

} // namespace
