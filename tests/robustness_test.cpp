// Bad pictures, memory running out, input storms and signals: every run
// ends with a message or normally, never with a crash or a hang.
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "png.hpp"
#include "header_check.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

using namespace kit;

namespace {

// The program's header check on its own, over every crafted file: each
// case one step to either side of one of its limits.
TEST(HeaderCheck, PassesExactlyTheFilesTheLoaderCanBeTrustedWith)
{
   TempDir dir;
   for (const Crafted &c : crafted_pictures()) {
      const std::string path = dir / (c.name + ".pcx");
      write_file(path, c.bytes);
      EXPECT_EQ(pcx_is_loadable(path), c.outcome == Crafted::loads) << c.name;
   }
   EXPECT_FALSE(pcx_is_loadable(dir / "missing.pcx"));
}

// The library's own loader, under valgrind, on every case about how it
// reads a file (the palette's place, plain data, where the data ends): the
// check passes a file exactly when that loader reads it cleanly and shows
// the picture the file holds.
TEST(HeaderCheck, PassesExactlyWhatTheLibraryReadsCleanlyAndRight)
{
   // One run of the loader for every case, each file loaded in a process
   // of its own.
   TempDir dir;
   std::vector<std::string> argv = {"/usr/bin/valgrind",
                                    "-q",
                                    "--error-exitcode=99",
                                    "--leak-check=no",
                                    build_dir() + "/tests/load_pcx",
                                    "32"};
   std::vector<const Crafted *> cases;
   for (const Crafted &c : crafted_pictures()) {
      if (c.holds.px.empty())
         continue;
      cases.push_back(&c);
      write_file(dir / (c.name + ".pcx"), c.bytes);
      argv.insert(argv.end(),
                  {dir / (c.name + ".pcx"), dir / (c.name + ".png")});
   }
   const Result r = run(argv, {{"HOME", dir.path()}}, "", milliseconds(120000));
   ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
   std::map<std::string, int> status;
   std::istringstream lines(r.out);
   for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string word, path;
      int n;
      if (words >> word >> n && word == "status" &&
          std::getline(words >> std::ws, path))
         status[path] = n;
   }
   for (const Crafted *c : cases) {
      SCOPED_TRACE(c->name);
      const std::string path = dir / (c->name + ".pcx"),
                        shown = dir / (c->name + ".png");
      ASSERT_TRUE(status.count(path)) << r.describe();
      // 1: the library returned nothing; 99: valgrind saw a fault.
      const int st = status.at(path);
      ASSERT_TRUE(st == 0 || st == 1 || st == 99) << r.describe();
      std::string library = st == 1    ? "returns nothing"
                            : st == 99 ? "reads it with faults"
                                       : "";
      if (library.empty()) {
         const Mismatch m = compare(c->holds, read_png(shown));
         if (m)
            library = "shows another picture: " + m.describe();
      }
      const bool right = library.empty();
      EXPECT_EQ(pcx_is_loadable(path), right)
          << "the library " << (right ? "reads it right" : library);
      EXPECT_EQ(c->outcome, right ? Crafted::loads : Crafted::refused)
          << "the corpus's outcome";
   }
   EXPECT_GE(cases.size(), 20u);
}

class CraftedFiles
    : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
   World world;
   const std::string program = std::get<0>(GetParam());
   const std::string depth = std::to_string(std::get<1>(GetParam()));
};

INSTANTIATE_TEST_SUITE_P(Depths16And32, CraftedFiles,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(16, 32)),
                         ParamName());

TEST_P(CraftedFiles, EachEndsWithTheMessageOrRunsNormally)
{
   for (const Crafted &c : crafted_pictures()) {
      for (const char *role : {"allegro.pcx", "mysha.pcx"}) {
         SCOPED_TRACE(c.name + " as " + role);
         AppDir app(program);
         app.put(role, c.bytes);
         Process p({app.exe(), depth}, world.env());
         XClient x(world.x.display());
         if (c.outcome == Crafted::loads) {
            EXPECT_TRUE(wait_stable(x)) << "no steady picture on the screen";
         }
         // Quits a run that got going; a refused file has ended already.
         Result r = quit_with_key(p, x);
         ASSERT_TRUE(r.exited) << r.describe();
         const std::string message = "Error reading " + app.path(role) + "!\n";
         if (c.outcome == Crafted::refused)
            expect_failure(r, message);
         else
            expect_clean_exit(r);
      }
   }
}

#ifndef VEILSPRITE_SANITIZED
class MemoryExhaustion : public CraftedFiles {};

INSTANTIATE_TEST_SUITE_P(Depths16And32, MemoryExhaustion,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(16, 32)),
                         ParamName());

TEST_P(MemoryExhaustion, EachLargeAllocationFailingEndsWithAMessage)
{
   // The n-th allocation of 64 KiB or more fails, for n = 1, 2, ... until
   // a run gets through without reaching it.
   AppDir app(program);
   TempDir scratch;
   const std::string report = scratch / "failed";
   const std::vector<std::string> known = {
       out_of_memory_message(320, 200),
       out_of_memory_message(model::screen_w, model::screen_h),
       "Error reading " + app.path("allegro.pcx") + "!\n",
       "Error reading " + app.path("mysha.pcx") + "!\n"};
   for (int n = 1; n <= 40; n++) {
      SCOPED_TRACE("failing large allocation " + std::to_string(n));
      std::filesystem::remove(report);
      const Env env = with_failing_allocation(world.env(), 65536, n, report);
      Process p({app.exe(), depth}, env);
      XClient x(world.x.display());
      Result r = quit_with_key(p, x);
      ASSERT_TRUE(r.exited) << r.describe();
      if (r.status == 0) {
         expect_clean_exit(r);
         if (!std::filesystem::exists(report))
            return; // every large allocation has had its turn
         continue;
      }
      EXPECT_EQ(r.status, 1);
      const bool is_known =
          std::find(known.begin(), known.end(), r.out) != known.end() ||
          r.out.rfind("Error setting " + depth + " bit graphics mode\n", 0) ==
              0;
      EXPECT_TRUE(is_known) << "unexpected output: " << r.out;
   }
   ADD_FAILURE() << "more than 40 large allocations";
}
#endif

class Storms : public ::testing::TestWithParam<std::string> {
 protected:
   World world;
   AppDir app{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Storms, ::testing::ValuesIn(programs()),
                         ParamName());

TEST_P(Storms, ThousandsOfMovesLeaveNoTraceAndKeysEndTheRun)
{
   Process p({app.exe(), "32"}, world.env());
   XClient x(world.x.display());
   EXPECT_SCREEN_AT(x, {320, 240}, demo_frame(32, {320, 240}));
   // A spiral over the whole screen and beyond its edges, then a stop.
   for (int i = 0; i < 5000; i++) {
      double t = i / 5000.0 * 40.0;
      x.move_pointer(320 + static_cast<int>(std::cos(t) * t * 9),
                     240 + static_cast<int>(std::sin(t) * t * 7));
   }
   EXPECT_SCREEN_AT(x, {410, 170}, demo_frame(32, {410, 170}));
   for (const char *key : {"a", "b", "c", "Escape", "Return"})
      x.tap_key(key);
   auto r = p.wait(patience);
   ASSERT_TRUE(r) << "still running after the keys";
   expect_clean_exit(*r);
}

TEST_P(Storms, SignalsEndTheRunUnlessIgnoredAndLeaveTheServerClean)
{
   XClient x(world.x.display());
   const Frame before = x.grab();
   const struct {
      const char *name;
      int sig;
      bool ignored; // at start, as a shell does for a background job
   } rows[] = {
       {"TERM", SIGTERM, false},
       {"INT", SIGINT, false},
       {"INT", SIGINT, true},
       {"QUIT", SIGQUIT, true},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE(std::string("SIG") + row.name +
                   (row.ignored ? ", ignored at start" : ""));
      const std::string trap =
          row.ignored ? std::string("trap '' ") + row.name + "; " : "";
      Process p({"/bin/sh", "-c", trap + "exec \"$0\" 32", app.exe()},
                world.env());
      EXPECT_SCREEN_AT(x, {200, 200}, demo_frame(32, {200, 200}));
      ASSERT_TRUE(x.input_grabbed()) << "a running demo holds no grab";
      p.signal(row.sig);
      if (row.ignored) {
         // Still drawing, and a key ends it as usual.
         EXPECT_SCREEN_AT(x, {420, 300}, demo_frame(32, {420, 300}));
         expect_quits_cleanly(p, x);
      }
      else {
         auto r = p.wait(patience);
         ASSERT_TRUE(r) << "still running after the signal";
         EXPECT_FALSE(r->exited) << r->describe();
         // Ended by that signal; on a busy machine now and then by SIGABRT
         // instead, from inside the library, whose handler shuts it down
         // while its own input thread runs on (seen in one of seven runs under
         // two busy loops a core). Either way it is gone, and so is all it
         // had on the server.
         EXPECT_TRUE(r->status == row.sig || r->status == SIGABRT)
             << r->describe();
      }
      EXPECT_TRUE(wait_for_frame(x, before, patience))
          << "the program's picture is still on the screen";
      EXPECT_EQ(x.viewable_windows(), 0);
      EXPECT_FALSE(x.input_grabbed());
   }
}

#ifndef VEILSPRITE_SANITIZED
TEST(Memcheck, NormalSessionHasNoInvalidAccessOrUninitialisedUse)
{
   // Valgrind's memcheck over a whole session: start, pictures, frames
   // with the pointer moving, a key. Any error makes it exit with 99.
   World world;
   AppDir app("veilsprite_noopt");
   // Fair scheduling: valgrind runs one thread at a time, and without it
   // the drawing thread can keep the library's input thread from ever
   // running, so that the sprite stops following the pointer.
   Process p({"/usr/bin/valgrind", "-q", "--error-exitcode=99",
              "--fair-sched=yes", "--leak-check=no", app.exe(), "16"},
             world.env());
   XClient x(world.x.display());
   for (Point at : {Point{100, 100}, Point{600, 20}, Point{320, 240}})
      EXPECT_TRUE(
          no_mismatch(show_at(x, at, demo_frame(16, at), 4 * patience)));
   expect_clean_exit(quit_with_key(p, x, 4 * patience));
}
#endif

} // namespace
