// Bad pictures, memory running out, input storms and signals: every run
// ends with a message or normally, never with a crash or a hang.
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "pictures.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

using namespace kit;

namespace {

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
   // One connection to the server for all the runs, one after the other.
   XClient x(world.x.display());
   for (const Crafted &c : crafted_pictures()) {
      for (const char *role : {"allegro.pcx", "mysha.pcx"}) {
         SCOPED_TRACE(c.name + " as " + role);
         AppDir app(program);
         app.put(role, c.bytes);
         Process p({app.exe(), depth}, world.env());
         if (c.outcome == Crafted::loads) {
            // NOTE: under qemu-user the unoptimised program took more than
            // the usual patience to show the largest picture (4000x3000,
            // on arm64).
            EXPECT_TRUE(
                wait_stable(x, emulator().empty() ? patience : 4 * patience))
                << "no steady picture on the screen";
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

// A picture that is no regular file is refused at once, as one that cannot
// be read: nothing waits on a FIFO that no one writes to, or reads a device.
TEST_P(CraftedFiles, PictureThatIsNoRegularFileIsRefusedAtOnce)
{
   for (const char *role : {"allegro.pcx", "mysha.pcx"})
      for (const char *kind : {"FIFO", "folder", "device"}) {
         SCOPED_TRACE(std::string(kind) + " as " + role);
         AppDir app(program);
         const std::string path = app.path(role);
         std::filesystem::remove(path);
         if (kind[1] == 'I')
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         else if (kind[1] == 'o')
            std::filesystem::create_directory(path);
         else
            std::filesystem::create_symlink("/dev/zero", path);
         Process p({app.exe(), depth}, world.env());
         const std::optional<Result> r = p.wait(patience);
         ASSERT_TRUE(r) << "still running: " << p.describe();
         expect_failure(*r, "Error reading " + path + "!\n");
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
   XClient x(world.x.display());
   for (int n = 1; n <= 40; n++) {
      SCOPED_TRACE("failing large allocation " + std::to_string(n));
      std::filesystem::remove(report);
      const Env env = with_failing_allocation(world.env(), 65536, n, report);
      Process p({app.exe(), depth}, env);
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

// A file far too short for the size its header gives is refused before its
// picture is made: an allocation that size is never asked for.
TEST_P(MemoryExhaustion, FileFarTooShortForItsSizeIsRefusedFirst)
{
   // 16000x16000 in three planes, 1 GB in 32 bits, with 2000 bytes of runs:
   // up to 63 pixels every two bytes would still leave most lines out.
   std::vector<std::uint8_t> b =
       pictures::encode_pcx_rgb(pictures::Image(1, 1));
   b.resize(128);
   pictures::put16(b, 8, 16000 - 1);
   pictures::put16(b, 10, 16000 - 1);
   pictures::put16(b, 66, 16000);
   for (int i = 0; i < 1000; i++)
      b.insert(b.end(), {0xFF, 0x80});
   AppDir app(program);
   app.put("allegro.pcx", b);
   TempDir scratch;
   const std::string report = scratch / "failed";
   const Env env = with_failing_allocation(world.env(), 64 << 20, 1, report);
   Process p({app.exe(), depth}, env);
   XClient x(world.x.display());
   const Result r = quit_with_key(p, x);
   expect_failure(r, "Error reading " + app.path("allegro.pcx") + "!\n");
   EXPECT_FALSE(std::filesystem::exists(report))
       << "an allocation of " << std::stol(read_file(report))
       << " bytes was asked for";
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

// Ctrl+C, SIGQUIT, SIGTERM and SIGHUP end the run through the program's
// own shutdown, whenever they come, a long load of a picture included: the
// program ends by exactly that signal and prints nothing (the library's
// own handler, which now and then aborts, would say it is shutting down;
// a load run to its end would refuse the picture below), and leaves
// nothing on the server. A signal ignored at start, as a shell does for a
// background job, stays ignored: the demo goes on and a key ends it.
TEST_P(Storms, StopSignalsEndTheRunByThemselvesUnlessIgnored)
{
   XClient x(world.x.display());
   const Screenshot before = x.grab();
   // Start-up with these pictures takes long enough to be hit: after the
   // program's window has appeared, loading the first picture alone took
   // 0.29 s here, and the second and the sprite's alpha pass come after.
   AppDir slow(GetParam(), false);
   slow.put("allegro.pcx",
            pictures::encode_pcx_rgb(pictures::make_picture(3000, 2000)));
   slow.put("mysha.pcx",
            pictures::encode_pcx_grey(pictures::make_mask(3000, 2000)));
   // Sparse files of zeros whose reading takes longer than the test waits
   // (a minute or more: 1x65535 pictures in lines of 65535 bytes, every
   // byte one pixel), run-length encoded and plain: the signal must cut
   // the loading short, and the check of plain data.
   AppDir huge(GetParam(), false), huge_plain(GetParam(), false);
   for (AppDir *dir : {&huge, &huge_plain}) {
      std::vector<std::uint8_t> b =
          pictures::encode_pcx_rgb(pictures::Image(1, 1));
      b.resize(128);
      b[2] = dir == &huge ? 1 : 0;
      pictures::put16(b, 10, 65534);
      pictures::put16(b, 66, 65535);
      dir->put("allegro.pcx", b);
      std::filesystem::resize_file(dir->path("allegro.pcx"),
                                   128 + 3LL * 65535 * 65535);
      dir->put("mysha.pcx", pictures::encode_pcx_grey(pictures::Image(1, 1)));
   }
   enum When { frames, start_up, long_load, long_check, ignored_at_start };
   const struct {
      const char *name;
      int sig;
      When when;
   } rows[] = {
       {"INT", SIGINT, frames},
       {"QUIT", SIGQUIT, frames},
       {"TERM", SIGTERM, frames},
       {"HUP", SIGHUP, frames},
       {"INT", SIGINT, start_up},
       {"QUIT", SIGQUIT, start_up},
       {"TERM", SIGTERM, start_up},
       {"HUP", SIGHUP, start_up},
       {"INT", SIGINT, long_load},
       {"TERM", SIGTERM, long_check},
       {"INT", SIGINT, ignored_at_start},
       {"QUIT", SIGQUIT, ignored_at_start},
       {"TERM", SIGTERM, ignored_at_start},
       {"HUP", SIGHUP, ignored_at_start},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE(std::string("SIG") + row.name +
                   (row.when == frames       ? " during the frames"
                    : row.when == start_up   ? " during start-up"
                    : row.when == long_load  ? " during a long load"
                    : row.when == long_check ? " during a long check"
                                             : ", ignored at start"));
      const std::string trap = row.when == ignored_at_start
                                   ? std::string("trap '' ") + row.name + "; "
                                   : "";
      const std::string &exe = row.when == start_up     ? slow.exe()
                               : row.when == long_load  ? huge.exe()
                               : row.when == long_check ? huge_plain.exe()
                                                        : app.exe();
      Process p({"/bin/sh", "-c", trap + "exec \"$0\" 32", exe}, world.env());
      if (row.when == start_up || row.when == long_load ||
          row.when == long_check)
         ASSERT_TRUE(poll_until(after(patience),
                                [&] { return x.viewable_windows() > 0; }))
             << "no window: " << p.describe();
      else {
         EXPECT_SCREEN_AT(x, {200, 200}, demo_frame(32, {200, 200}));
         ASSERT_TRUE(x.input_grabbed()) << "a running demo holds no grab";
      }
      p.signal(row.sig);
      if (row.when == ignored_at_start) {
         // Still drawing, and a key ends it as usual.
         EXPECT_SCREEN_AT(x, {420, 300}, demo_frame(32, {420, 300}));
         expect_quits_cleanly(p, x);
      }
      else {
         auto r = p.wait(patience);
         ASSERT_TRUE(r) << "still running after the signal";
         EXPECT_FALSE(r->exited) << r->describe();
         EXPECT_EQ(r->status, row.sig) << r->describe();
         // NOTE: under qemu-user the emulator itself says it when the
         // program ends by SIGQUIT (its default action dumps core): that
         // line, and nothing of the program's.
         EXPECT_EQ(r->out, row.sig == SIGQUIT && !emulator().empty()
                               ? "qemu: uncaught target signal 3 (Quit) - "
                                 "core dumped\n"
                               : "");
      }
      EXPECT_TRUE(wait_for_screenshot(x, before, patience))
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
   SKIP_UNDER_EMULATION(
       "valgrind under qemu-user takes most of the test's time (92 s of 120 "
       "on arm64), and on s390x takes the X server's shared memory for "
       "memory no one allocated");
   World world;
   AppDir app("veilsprite_noopt");
   // Fair scheduling: valgrind runs one thread at a time, and without it
   // the drawing thread can keep the library's input thread from ever
   // running, so that the sprite stops following the pointer.
   Process p({"/usr/bin/valgrind", "-q", "--vgdb=no", "--error-exitcode=99",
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
