// Bad pictures, memory running out, input storms and signals: every run
// ends with a message or normally, never with a crash or a hang.
#include "corpus.hpp"
#include "kit.hpp"
#include "model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <tuple>

using namespace kit;

namespace {

class Pictures : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
   World world;
   const std::string program = std::get<0>(GetParam());
   const std::string depth = std::to_string(std::get<1>(GetParam()));
};

INSTANTIATE_TEST_SUITE_P(Depths16And32, Pictures,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(16, 32)),
                         [](const auto &info) {
                            return std::get<0>(info.param) + "_" +
                                   std::to_string(std::get<1>(info.param)) +
                                   "bpp";
                         });

TEST_P(Pictures, EveryCraftedFileEndsWithTheMessageOrRunsNormally)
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
         Result r = quit_with_key(p, x, milliseconds(30000));
         ASSERT_TRUE(r.exited) << "ended by signal " << r.status
                               << " or still running; output: " << r.out;
         const std::string message = "Error reading " + app.path(role) + "!\n";
         switch (c.outcome) {
         case Crafted::refused:
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, message);
            break;
         case Crafted::loads:
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "");
            break;
         case Crafted::either:
            EXPECT_TRUE((r.status == 1 && r.out == message) ||
                        (r.status == 0 && r.out.empty()))
                << "status " << r.status << ", output: " << r.out;
         }
      }
   }
}

#ifndef VEILSPRITE_SANITIZED
TEST_P(Pictures, RunningOutOfMemoryAtEachLargeAllocationEndsWithAMessage)
{
   // The n-th allocation of 64 KiB or more fails, for n = 1, 2, ... until
   // a run gets through without reaching it.
   AppDir app(program);
   TempDir scratch;
   const std::string report = scratch / "failed";
   for (int n = 1; n <= 40; n++) {
      SCOPED_TRACE("failing large allocation " + std::to_string(n));
      std::remove(report.c_str());
      auto env = world.env();
      env["LD_PRELOAD"] = build_dir() + "/tests/libfailalloc.so";
      env["FAILALLOC_MIN"] = "65536";
      env["FAILALLOC_NTH"] = std::to_string(n);
      env["FAILALLOC_REPORT"] = report;
      Process p({app.exe(), depth}, env);
      XClient x(world.x.display());
      Result r = quit_with_key(p, x, milliseconds(30000));
      ASSERT_TRUE(r.exited)
          << "ended by signal " << r.status << "; output: " << r.out;
      const bool failed = std::ifstream(report).good();
      if (r.status == 0) {
         EXPECT_EQ(r.out, "");
         if (!failed)
            return; // every large allocation has had its turn
         continue;
      }
      EXPECT_EQ(r.status, 1);
      const bool known =
          r.out == "Out of memory: cannot create a 320x200 bitmap\n" ||
          r.out == "Out of memory: cannot create a 640x480 bitmap\n" ||
          r.out == "Error reading " + app.path("allegro.pcx") + "!\n" ||
          r.out == "Error reading " + app.path("mysha.pcx") + "!\n" ||
          r.out.rfind("Error setting " + depth + " bit graphics mode\n", 0) ==
              0;
      EXPECT_TRUE(known) << "unexpected output: " << r.out;
   }
   ADD_FAILURE() << "more than 40 large allocations";
}
#endif

class Storms : public ::testing::TestWithParam<std::string> {
 protected:
   World world;
   AppDir app{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Storms, ::testing::ValuesIn(programs()));

TEST_P(Storms, ThousandsOfMovesLeaveNoTraceAndKeysEndTheRun)
{
   Process p({app.exe(), "32"}, world.env());
   XClient x(world.x.display());
   ASSERT_TRUE(wait_stable(x));
   // A spiral over the whole screen and beyond its edges, then a stop.
   for (int i = 0; i < 5000; i++) {
      double t = i / 5000.0 * 40.0;
      x.move_pointer(320 + static_cast<int>(std::cos(t) * t * 9),
                     240 + static_cast<int>(std::sin(t) * t * 7));
   }
   point_at(x, 410, 170);
   const auto scene = pictures::make_scene(320, 200);
   const auto mask = model::as_loaded_grey(pictures::make_mask(320, 200));
   EXPECT_EQ(model::wait_for(x, model::frame(model::backdrop(32, scene),
                                             model::sprite(32, scene, mask),
                                             410, 170)),
             "");
   for (const char *key : {"a", "b", "c", "Escape", "Return"})
      x.tap_key(key);
   auto r = p.wait(milliseconds(5000));
   ASSERT_TRUE(r) << "still running after the keys";
   EXPECT_EQ(r->status, 0);
   EXPECT_EQ(r->out, "");
}

TEST_P(Storms, TermAndIntEndTheRunAndRestoreTheDisplay)
{
   XClient x(world.x.display());
   const Frame before = x.grab();
   for (int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(sig);
      Process p({app.exe()}, world.env());
      ASSERT_TRUE(wait_stable(x));
      p.kill_now(sig);
      auto r = p.wait(milliseconds(5000));
      ASSERT_TRUE(r) << "still running after the signal";
      EXPECT_TRUE(wait_for_frame(x, before, milliseconds(5000)))
          << "the program's window is still on the screen";
   }
}

#ifndef VEILSPRITE_SANITIZED
TEST(Memcheck, NormalSessionHasNoInvalidAccessOrUninitialisedUse)
{
   // Valgrind's memcheck over a whole session: start, pictures, frames
   // with the pointer moving, a key. Any error makes it exit with 99.
   World world;
   AppDir app("veilsprite_noopt");
   Process p({"/usr/bin/valgrind", "-q", "--error-exitcode=99",
              "--leak-check=no", app.exe(), "16"},
             world.env());
   XClient x(world.x.display());
   ASSERT_TRUE(wait_stable(x, milliseconds(60000)))
       << "no steady picture under valgrind";
   for (Point at : {Point{100, 100}, Point{600, 20}, Point{320, 240}}) {
      point_at(x, at.x, at.y);
      ASSERT_TRUE(wait_stable(x, milliseconds(60000)));
   }
   Result r = quit_with_key(p, x, milliseconds(60000));
   EXPECT_TRUE(r.exited);
   EXPECT_EQ(r.status, 0) << r.out;
   EXPECT_EQ(r.out, "");
}
#endif

} // namespace
