// The report's judgements and its template, on made-up results: no
// program runs here.
#include "fit.hpp"
#include "report.hpp"
#include "results.hpp"
#include "targets.hpp"

#include "files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// Each row's runs are the median, the low and the high, judged against a limit of 60. For an upper
// bound the high end decides: 40 to 60 is met because the limit itself counts as within, 61 to 75
// is missed because even the best run is over, and 45 to 75 straddles the limit. A lower bound
// swaps the ends, so 60 to 75 is met. Under every_run a straddling range is missed, with no
// verdict in between.
TEST(Report, TargetsAreJudgedOnEveryRunOrOnTheSpreadOnEitherSide)
{
   using bench::Bound;
   using bench::Judge;
   const struct {
      Judge judge;
      Bound bound;
      bench::Stat runs;
      std::string verdict;
   } rows[] = {
       {Judge::spread, Bound::at_most, {55, 40, 60}, "met"},
       {Judge::spread, Bound::at_most, {66, 61, 75}, "**missed**"},
       {Judge::spread,
        Bound::at_most,
        {66, 45, 75},
        "within the spread: 45 to 75 against 60"},
       {Judge::spread,
        Bound::at_most,
        {50, 45, 60.4},
        "within the spread: 45 to 60 against 60"},
       {Judge::every_run, Bound::at_most, {55, 40, 60}, "met"},
       {Judge::every_run, Bound::at_most, {50, 45, 60.4}, "**missed**"},
       {Judge::spread, Bound::at_least, {66, 60, 75}, "met"},
       {Judge::spread, Bound::at_least, {55, 40, 59.6}, "**missed**"},
       {Judge::spread,
        Bound::at_least,
        {66, 45, 75},
        "within the spread: 45 to 75 against 60"},
       {Judge::every_run, Bound::at_least, {66, 59.6, 75}, "**missed**"},
   };
   // The ends are compared before they are rounded: 60.4 and 59.6 would both print as 60, yet the
   // first is over an upper bound of 60 and the second falls short of a lower one.
   for (const auto &row : rows)
      EXPECT_EQ(
          bench::verdict({"t", 60, row.judge, nullptr, row.bound}, row.runs),
          row.verdict)
          << (row.bound == Bound::at_most ? "at most: " : "at least: ")
          << row.runs.median << " (" << row.runs.low << "–" << row.runs.high
          << ")";
   // The title says which side of the limit is met.
   EXPECT_EQ(bench::title({"fps {} a second", 30, Judge::spread, nullptr,
                           Bound::at_least}),
             "fps ≥ 30 a second");
   // The bound is left out here, which has to mean at_most, as in the rows of targets().
   EXPECT_EQ(bench::title({"cost {}%", 2.5, Judge::every_run, nullptr}),
             "cost ≤ 2.5%");
}

TEST(Report, LineFitRecoversAnExactLine)
{
   // The points lie on 3 + 3.5 x: 3 + 3.5 × 4 = 17, 3 + 3.5 × 16 = 59 and 3 + 3.5 × 64 = 227. So a
   // is the constant term and b the slope.
   const bench::Line l = bench::fit_line({{4, 17}, {16, 59}, {64, 227}});
   EXPECT_DOUBLE_EQ(l.a, 3);
   EXPECT_DOUBLE_EQ(l.b, 3.5);
}

// Made-up results with a different figure at every depth, so that a
// target reading the wrong field or the wrong depth shows another value.
bench::Results made_up_results()
{
   // The tables expected by the tests below are worked out from these figures, so a change here
   // needs new lines there.
   bench::Results res;
   res.machine = "test machine";
   res.repeats = 2;
   res.seconds = 1;
   res.depths = {15, 16, 24, 32};
   // A pair holds the figures of the first and the second run, and its median is their mean: 61
   // and 65 ms make 63. At 16 bits the instruction counts break two limits, 206 / 200 = 1.03
   // against 1.02 for the frame cost and 216.3 / 206 = 1.05 against 1.03 for noopt; the other
   // depths stay inside both.
   const struct {
      int depth;
      double first_ms[2], rss_mb[2], cpu_ms[2], main_allocs[2];
      double frame, noopt_frame, floor_frame, floor_ms;
   } rows[] = {
       {15, {40, 44}, {9, 10}, {20, 22}, {0, 0}, 202e6, 202e6, 200e6, 20},
       {16,
        {61, 65},
        {10.5, 10.5},
        {20, 20},
        {0, 0.5},
        206e6,
        216.3e6,
        200e6,
        20},
       {24, {58, 64}, {11, 11.2}, {25, 30}, {0, 0}, 270e6, 272.7e6, 300e6, 25},
       {32,
        {50, 60},
        {12, 12.4},
        {12, 16},
        {0, 0},
        200.02e6,
        200.02e6,
        200e6,
        10},
   };
   for (const auto &row : rows) {
      // Both programs get the same runs and differ only in the instruction counts set below.
      for (int i : {0, 1}) {
         bench::Run run;
         run.frames = 100;
         run.fps = 50;
         run.first_ms = row.first_ms[i];
         run.rss_mb = row.rss_mb[i];
         run.cpu_ms = row.cpu_ms[i];
         run.main_allocs = row.main_allocs[i];
         run.all_allocs = 30;
         run.all_allocs_per_s = 1200;
         res.runs["veilsprite"][row.depth].push_back(run);
         res.runs["veilsprite_noopt"][row.depth].push_back(run);
      }
      res.instructions["veilsprite"][row.depth] = {270e6, row.frame};
      res.instructions["veilsprite_noopt"][row.depth] = {275e6,
                                                         row.noopt_frame};
      res.floor_instructions[row.depth] = row.floor_frame;
      res.floor_ms[row.depth] = row.floor_ms;
      // On the line 3 + 3.5 x, but for the clipped size, which is not
      // fitted.
      for (int k : {1, 2, 4, 8})
         res.scaling[row.depth].push_back(
             {80 * k, 50 * k, 4.0 * k * k, 3 + 3.5 * 4 * k * k});
      // The line would give 3 + 3.5 × 307.2 = 1078.2 here, so 1200 lies 121.8 off it, which is
      // 10.15% of the measured figure. If this point were counted, the linearity target of 5%
      // would be missed instead of met at 0.00%.
      res.scaling[row.depth].push_back({1280, 800, 307.2, 1200});
   }
   // A copy of the 32-bit runs in which just the second first_ms is changed: the first frame
   // becomes 60 (50–70) ms, while the memory stays at 12.20 (12.00–12.40).
   res.utf8_runs = res.runs["veilsprite"][32];
   res.utf8_runs[1].first_ms = 70;
   // Bytes of 0.25, 1.5 and 1.25 a sample at 320×200 (384000 samples),
   // 0.125, 1.125 and 1.25 at 4000×3000 (72 million).
   res.startup = {
       {"generated", 320, 200, 101e6, 100e6, 96000},
       {"generated", 4000, 3000, 1015e6, 1000e6, 9e6},
       {"with noise", 320, 200, 100.5e6, 100e6, 576000},
       {"with noise", 4000, 3000, 1020e6, 1000e6, 81e6},
       {"with noise, by ppmtopcx", 320, 200, 99e6, 100e6, 480000},
       {"with noise, by ppmtopcx", 4000, 3000, 1010e6, 1000e6, 90e6},
   };
   // The highest load is in the middle, so the page's "2.8 to 9.7" has to come from the least and
   // the greatest, not from the first and the last.
   res.load = {2.8, 9.7, 5};
   return res;
}

// The lines of the page after `from` and before `to`, blank lines left
// out at both ends.
std::string section(const std::string &page, const std::string &from,
                    const std::string &to)
{
   // A marker that is not found comes back as a text naming it, so the caller's comparison fails
   // and shows which one was missing.
   auto start = page.find(from);
   if (start == std::string::npos)
      return "(no " + from + ")";
   start = page.find_first_not_of('\n', start + from.size());
   const auto end = page.find(to, start);
   if (end == std::string::npos)
      return "(no " + to + " after " + from + ")";
   // The last character kept is the line break after the last line with text, so the result ends
   // in one newline however many blank lines come before `to`.
   return page.substr(start, page.find_last_not_of('\n', end - 1) + 2 - start);
}

TEST(Report, TemplateIsFilledCompletely)
{
   kit::TempDir out;
   // No gnuplot is named, so the default one draws the plots if it is installed; the texts
   // expected below do not depend on that.
   bench::write_report(made_up_results(), VEILSPRITE_BENCH_DIR, out.path());
   const std::string text = kit::read_file(out / "performance.md");
   // The figures in the running text can be traced to made_up_results: 29% is the spread of cpu_ms
   // at 32 bits, (16 − 12) / 14; 10300000 is 216.3 M less 206 M at 16 bits; 42 and 63 ms are the
   // lowest and the highest median of the first frame over the depths. Exactly 1.125 bytes a
   // sample are expected as 1.12.
   for (const char *expected :
        {"test machine",
         "| veilsprite_noopt | 32 | 50.0 (50.0–50.0) | 14.00 (12.00–16.00) | "
         "200.020 M | 55 (50–60) | 275.0 M | 12.2 (12.0–12.4) | 0.00 "
         "(0.00–0.00) | 30.0 (30.0–30.0) |",
         "1200 a second",
         "| `LANG=C.UTF-8` | 60 (50–70) | 12.20 (12.00–12.40) |",
         "| 24 | 25.00 | 300.000 M |", "## Where the time goes",
         "| 16 | 3.00 + 3.5000 × kpx | 80×50: 17.0 (0.00%) ",
         "1280×800: 1200.0 (10.15%, clipped, not fitted) |",
         "| with noise | 4000×3000 | 12.00 | 1.12 | 1020.0 | 1000.0 | 1.0200 |",
         // The figures in the words, the notes' among them.
         "spreads over 0 to 29% of its median",
         "2.8 to 9.7 on the machine's cores",
         "0 to 10300000 instructions a frame more", "is 270 million",
         "remaining 70 million", "lie from 42 to 63 ms, against",
         "pictures, 1.01 to 1.01 (generated), 1.00 to 1.02 (with noise) and "
         "0.99 to 1.01 (with noise, by ppmtopcx) times as many"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
   // This works only while neither the template's words nor the made-up texts contain an @ of
   // their own.
   EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder is left";
   // Every kind of pictures together, in the kinds' order.
   EXPECT_EQ(
       section(text,
               "without the check | ratio |\n|---|---|---|---|---|---|---|",
               "\n\n"),
       "| generated | 320×200 | 0.06 | 0.25 | 101.0 | 100.0 | 1.0100 |\n"
       "| generated | 4000×3000 | 12.00 | 0.12 | 1015.0 | 1000.0 | 1.0150 |\n"
       "| with noise | 320×200 | 0.06 | 1.50 | 100.5 | 100.0 | 1.0050 |\n"
       "| with noise | 4000×3000 | 12.00 | 1.12 | 1020.0 | 1000.0 | 1.0200 |\n"
       "| with noise, by ppmtopcx | 320×200 | 0.06 | 1.25 | 99.0 | 100.0 | "
       "0.9900 |\n"
       "| with noise, by ppmtopcx | 4000×3000 | 12.00 | 1.25 | 1010.0 | "
       "1000.0 | 1.0100 |\n");
}

// The whole table is compared, so a row added to targets() or a changed limit needs new lines
// here. Some figures sit right on a limit and have to be met: 60 ms at 32 bits, and the start-up
// ratios 101 / 100 and 1010 / 1000 against 1.01. The time ratio is shown but not judged: at 32
// bits the median of 12 and 16 ms over a floor of 10 ms is 1.40, and the row is still met.
TEST(Report, EveryTargetIsReadFromItsOwnFigures)
{
   kit::TempDir out;
   // Peak memory is judged on the highest run less the bitmaps: 10 − 2.37 = 7.63 at 15 bits is
   // within 8, 10.5 − 2.37 = 8.13 at 16 is not, 11.2 − 3.31 = 7.89 at 24 is, and 12.4 − 4.25 =
   // 8.15 at 32 is not.
   bench::write_report(made_up_results(), VEILSPRITE_BENCH_DIR, out.path());
   // Worked out by hand from made_up_results: the bitmaps are 2.37 MB at
   // 15 and 16 bits, 3.31 at 24 and 4.25 at 32.
   EXPECT_EQ(
       section(kit::read_file(out / "performance.md"), "## Targets",
               "## Environment"),
       "| target | where | measured | verdict |\n|---|---|---|---|\n"
       "| frame cost ≤ 1.02 × library floor | 15 | 1.0100 × in instructions "
       "(1.05 × in time) | met |\n"
       "| frame cost ≤ 1.02 × library floor | 16 | 1.0300 × in instructions "
       "(1.00 × in time) | **missed** |\n"
       "| frame cost ≤ 1.02 × library floor | 24 | 0.9000 × in instructions "
       "(1.10 × in time) | met |\n"
       "| frame cost ≤ 1.02 × library floor | 32 | 1.0001 × in instructions "
       "(1.40 × in time) | met |\n"
       "| noopt frame cost ≤ 1.03 × optimised | 15 | 1.0000 × in "
       "instructions | met |\n"
       "| noopt frame cost ≤ 1.03 × optimised | 16 | 1.0500 × in "
       "instructions | **missed** |\n"
       "| noopt frame cost ≤ 1.03 × optimised | 24 | 1.0100 × in "
       "instructions | met |\n"
       "| noopt frame cost ≤ 1.03 × optimised | 32 | 1.0000 × in "
       "instructions | met |\n"
       "| first frame ≤ 60 ms after exec | 15 | 42 (40–44) ms | met |\n"
       "| first frame ≤ 60 ms after exec | 16 | 63 (61–65) ms | **missed** "
       "|\n"
       "| first frame ≤ 60 ms after exec | 24 | 61 (58–64) ms | within the "
       "spread: 58 to 64 against 60 |\n"
       "| first frame ≤ 60 ms after exec | 32 | 55 (50–60) ms | met |\n"
       "| peak RSS ≤ 8 MB over the bitmaps | 15 | 9.5 (9.0–10.0) MB, bitmaps "
       "2.4 MB "
       "| met |\n"
       "| peak RSS ≤ 8 MB over the bitmaps | 16 | 10.5 (10.5–10.5) MB, bitmaps "
       "2.4 "
       "MB | **missed** |\n"
       "| peak RSS ≤ 8 MB over the bitmaps | 24 | 11.1 (11.0–11.2) MB, bitmaps "
       "3.3 "
       "MB | met |\n"
       "| peak RSS ≤ 8 MB over the bitmaps | 32 | 12.2 (12.0–12.4) MB, bitmaps "
       "4.2 "
       "MB | **missed** |\n"
       "| zero heap allocations per steady frame (main thread) | 15 | 0.00 "
       "(0.00–0.00) | met |\n"
       "| zero heap allocations per steady frame (main thread) | 16 | 0.25 "
       "(0.00–0.50) | **missed** |\n"
       "| zero heap allocations per steady frame (main thread) | 24 | 0.00 "
       "(0.00–0.00) | met |\n"
       "| zero heap allocations per steady frame (main thread) | 32 | 0.00 "
       "(0.00–0.00) | met |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | generated, "
       "320×200 | 1.0100 × in instructions | met |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | generated, "
       "4000×3000 | 1.0150 × in instructions | **missed** |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | with noise, "
       "320×200 | 1.0050 × in instructions | met |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | with noise, "
       "4000×3000 | 1.0200 × in instructions | **missed** |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | with noise, by "
       "ppmtopcx, 320×200 | 0.9900 × in instructions | met |\n"
       "| start-up ≤ 1.01 × loading unchecked, at 32 bits | with noise, by "
       "ppmtopcx, 4000×3000 | 1.0100 × in instructions | met |\n"
       "| frame cost linear in sprite area (largest residual ≤ 5%) | all | "
       "0.00% | met |\n");
}

TEST(Report, StartupPlotDrawsTheTargetOfItsRow)
{
   const std::string script =
       bench::startup_plot_script(made_up_results(), "data.tsv");
   std::ostringstream target;
   // The limit is taken from the table, so a change there also changes what the script has to
   // contain.
   target << bench::startup_target().limit << " with lines";
   EXPECT_NE(script.find(target.str()), std::string::npos) << script;
   // The quotes are part of the search: without the closing one, the second kind would also be
   // found inside the third kind's name.
   for (const char *kind :
        {"'generated'", "'with noise'", "'with noise, by ppmtopcx'"})
      EXPECT_NE(script.find(kind), std::string::npos) << kind << "\n" << script;
}

TEST(Report, FailuresAreReportedNotWritten)
{
   kit::TempDir out;
   // This program starts but fails, and its words on standard error have to reach the exception's
   // message.
   const std::string broken = out / "gnuplot";
   kit::write_script(broken,
                     "#!/bin/sh\necho 'no such terminal' >&2\nexit 1\n");
   // In the first row gnuplot does not exist either, so the error expected there is that of
   // writing performance.tsv, which therefore has to be written ahead of the page.
   const struct {
      std::string out_dir, gnuplot, error;
   } rows[] = {
       // A folder that cannot be written.
       {out / "missing", "/nonexistent/gnuplot",
        "cannot write " + out / "missing" + "/performance.tsv"},
       // gnuplot failing, with what it said.
       {out.path(), broken, "no such terminal"},
   };
   for (const auto &row : rows) {
      try {
         bench::write_report(made_up_results(), VEILSPRITE_BENCH_DIR,
                             row.out_dir, row.gnuplot);
         // Reached only when write_report returns normally. An exception that is not a
         // runtime_error is not caught here and fails the test too.
         ADD_FAILURE() << "no error for " << row.error;
      } catch (const std::runtime_error &e) {
         EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos)
             << e.what();
      }
   }
   // The second row's folder can be written, so this shows that the page comes after the plots: a
   // failing gnuplot leaves no page behind.
   EXPECT_FALSE(std::filesystem::exists(out / "performance.md"));
}

// A stand-in for gnuplot that draws nothing: it makes the file the script
// names as its output, so that the page links its plots.
struct EmptyPlots : kit::TempDir {
   // The base class is constructed before this member, so the folder's path is known when the name
   // is joined to it.
   const std::string gnuplot = *this / "gnuplot";
   EmptyPlots()
   {
      // The plot script arrives as the first argument and has to hold a line of exactly the form
      // set output '...', with single quotes and nothing after them; sed takes the path from it
      // and the redirection creates that file empty.
      kit::write_script(gnuplot, R"(#!/bin/sh
out=$(sed -n "s/^set output '\(.*\)'$/\1/p" "$1")
: >"$out"
)");
   }
};

// The first line where a file written here and a committed one part, with
// both sides; "" when they are the same.
std::string first_difference(const std::string &written,
                             const std::string &committed)
{
   // Equal texts leave here, so the loop below ends at the first line that differs or, at the
   // latest, where both texts run out.
   if (written == committed)
      return "";
   std::istringstream a(written), b(committed);
   for (int line = 1;; line++) {
      std::string x, y;
      // The flags are needed besides the lines: an extra empty line at one end leaves x and y both
      // empty and shows only in the flags. Texts that differ only in the last line break run out
      // together, which is reported as (end) on both sides.
      const bool more_a = bool(std::getline(a, x)),
                 more_b = bool(std::getline(b, y));
      if (x != y || more_a != more_b || !more_a)
         return "line " + std::to_string(line) +
                "\n  written:   " + (more_a ? x : "(end)") +
                "\n  committed: " + (more_b ? y : "(end)");
   }
}

TEST(Report, SavedResultsAreReadBackExactly)
{
   // The measured results, every figure to its last digit: read and
   // written again, the same file.
   kit::TempDir again;
   // The whole file is compared, its '#' lines included, so a changed field name, field order or
   // heading in results.cpp needs the committed file written anew.
   const std::string committed = bench::results_file(VEILSPRITE_DOCS_DIR);
   bench::save_results(bench::load_results(committed),
                       bench::results_file(again.path()));
   EXPECT_EQ(first_difference(kit::read_file(bench::results_file(again.path())),
                              kit::read_file(committed)),
             "");
   // Made-up results, saved and read back: the same page.
   kit::TempDir out;
   EmptyPlots plots;
   const std::string direct = out / "direct", saved = out / "saved";
   // The folders have to exist first, since write_report fails on a missing one.
   std::filesystem::create_directories(direct);
   std::filesystem::create_directories(saved);
   const bench::Results res = made_up_results();
   bench::write_report(res, VEILSPRITE_BENCH_DIR, direct, plots.gnuplot);
   bench::save_results(res, bench::results_file(saved));
   bench::write_report(bench::load_results(bench::results_file(saved)),
                       VEILSPRITE_BENCH_DIR, saved, plots.gnuplot);
   EXPECT_EQ(kit::read_file(saved + "/performance.md"),
             kit::read_file(direct + "/performance.md"));
}

TEST(Report, SavedResultsThatCannotBeReadSayWhere)
{
   kit::TempDir out;
   const std::string path = bench::results_file(out.path());
   bench::save_results(made_up_results(), path);
   const std::string good = kit::read_file(path);
   // Gives the number of the first line that begins with `start`, in the "N: " form that
   // load_results puts before its message. The line breaks ahead of the match are counted and one
   // is added, so a record after n breaks is on line n + 1. The '#' lines cannot match, as they do
   // not begin with a record's name.
   const auto line_of = [&](const std::string &start) {
      const auto at = good.find("\n" + start) + 1;
      return std::to_string(
                 std::count(good.begin(), good.begin() + long(at), '\n') + 1) +
             ": ";
   };
   // Each bad file is the good one with a single change. If the text to change is gone, the test
   // is marked as failed rather than passing an unchanged file off as a broken one.
   const auto replaced = [&](const std::string &from, const std::string &to) {
      std::string text = good;
      const auto at = text.find(from);
      if (at == std::string::npos)
         ADD_FAILURE() << "the saved results have no " << from;
      else
         text.replace(at, from.size(), to);
      return text;
   };
   // One row for each way to fail: a field that is no number, a field too many, an unknown record,
   // a field too few and a missing figure. Taking the first figure out of utf8_run moves the
   // others up by one, so it is the last name, all_allocs_per_s, that finds nothing. The floor
   // moved to 25 bits reads without error and is noticed only when the whole file is checked for
   // depth 24, so that message has no line number.
   const struct {
      std::string text, error;
   } rows[] = {
       {replaced("\nrepeats\t2\n", "\nrepeats\ttwo\n"),
        line_of("repeats") + "repeats is not a number: two"},
       {replaced("\nseconds\t1\n", "\nseconds\t1\t2\n"),
        line_of("seconds") + "a field too many: 2"},
       {replaced("\nmachine\t", "\nmachines\t"),
        line_of("machine") + "no record is named machines"},
       {replaced("\nutf8_run\t100\t", "\nutf8_run\t"),
        line_of("utf8_run") + "no all_allocs_per_s"},
       {replaced("\nfloor\t24\t", "\nfloor\t25\t"),
        path + " has no figures for the library floor at 24 bits"},
   };
   for (const auto &row : rows) {
      kit::write_file(path, row.text);
      try {
         bench::load_results(path);
         ADD_FAILURE() << "no error for " << row.error;
      } catch (const std::runtime_error &e) {
         EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos)
             << e.what();
      }
   }
}

// The committed page is what the report draws from the committed results,
// every figure in it among them.
TEST(Report, CommittedPageIsDrawnFromTheSavedResults)
{
   kit::TempDir out;
   // Without the plot files the page would carry a note in place of the links, and the comparison
   // would depend on whether gnuplot is installed.
   EmptyPlots plots;
   bench::write_report(
       bench::load_results(bench::results_file(VEILSPRITE_DOCS_DIR)),
       VEILSPRITE_BENCH_DIR, out.path(), plots.gnuplot);
   EXPECT_EQ(
       first_difference(kit::read_file(out / "performance.md"),
                        kit::read_file(VEILSPRITE_DOCS_DIR "/performance.md")),
       "")
       << "docs/performance.md is not what the report draws from "
          "docs/performance-results.tsv: `tools/bench --report` draws it "
          "again";
}

TEST(Report, MissingGnuplotLeavesANoteForThePlots)
{
   kit::TempDir out;
   bench::write_report(made_up_results(), VEILSPRITE_BENCH_DIR, out.path(),
                       "/nonexistent/gnuplot");
   const std::string text = kit::read_file(out / "performance.md");
   EXPECT_NE(text.find("(/nonexistent/gnuplot was not found: no plot)"),
             std::string::npos);
   // A Markdown link to a plot ends in ".png)", so none may be left pointing at a picture that was
   // not drawn.
   EXPECT_EQ(text.find(".png)"), std::string::npos);
}

} // namespace
