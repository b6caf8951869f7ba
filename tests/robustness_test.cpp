// Bad pictures, memory running out, input storms and signals: every run
// ends with a message or normally, never with a crash or a hang.
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "pictures.hpp"
#include "system_scan.hpp"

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

// Every crafted case's verdict is checked in-process (HeaderCheck); here
// the programs act on it: a refused file ends the run with its message,
// and a file that loads shows its frame. The optimised program at 32 bits
// on the normal build runs every case; the others, a case of each outcome
// in each role.
TEST_P(CraftedFiles, EachEndsWithTheMessageOrRunsNormally)
{
   const bool every_case = program == "veilsprite" && depth == "32";
   const int bits = std::get<1>(GetParam());
   // One connection to the server for all the runs, one after the other.
   XClient x(world.x.display());
   for (const Crafted &c : crafted_pictures()) {
      if (!every_case && c.name != "wrong-maker" && c.name != "plain-rgb")
         continue;
      for (const char *role : {"allegro.pcx", "mysha.pcx"}) {
         SCOPED_TRACE(c.name + " as " + role);
         AppDir app(program);
         app.put(role, c.bytes);
         Process p({app.exe(), depth}, world.env());
         // NOTE: under qemu-user the unoptimised program took more than the
         // usual patience to show the largest picture (4000x3000, on arm64).
         const milliseconds wait = emulator().empty() ? patience : 4 * patience;
         if (c.outcome == Crafted::loads && !c.holds.px.empty()) {
            // The picture as the library shows it, in its role.
            const bool picture = role[0] == 'a';
            const pictures::Image &shown = picture ? c.holds : demo_picture();
            const model::Screen back = backdrop(bits, shown);
            const model::Sprite sprite = model::sprite(
                bits, shown, picture ? demo_mask_as_loaded() : c.holds);
            const Point at = {300, 200};
            const model::Screen want = model::frame(back, sprite, at.x, at.y);
            if (want.px != back.px) {
               EXPECT_SCREEN_AT(p, x, at, want);
            }
            else {
               // A sprite clear all over: the screen is the same wherever
               // the pointer is, and its first steady picture is the one.
               const std::optional<Screenshot> shot = wait_stable(x, wait);
               ASSERT_TRUE(shot) << "no steady picture on the screen";
               EXPECT_TRUE(no_mismatch(compare_screen(want, *shot)));
            }
         }
         else if (c.outcome == Crafted::loads) {
            EXPECT_TRUE(wait_stable(x, wait))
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
class MemoryExhaustion : public CraftedFiles {
 protected:
   // `bytes` in the role `role` is refused with the reading message while
   // every allocation of `min_bytes` or more would fail: none is asked for.
   void expect_refused_before_allocating(const char *role,
                                         const std::vector<std::uint8_t> &bytes,
                                         std::size_t min_bytes)
   {
      AppDir app(program);
      app.put(role, bytes);
      TempDir scratch;
      const std::string report = scratch / "failed";
      const Env env =
          with_failing_allocation(world.env(), min_bytes, 1, report);
      Process p({app.exe(), depth}, env);
      XClient x(world.x.display());
      const Result r = quit_with_key(p, x);
      expect_failure(r, "Error reading " + app.path(role) + "!\n");
      EXPECT_FALSE(std::filesystem::exists(report))
          << "an allocation of " << std::stol(read_file(report))
          << " bytes was asked for";
   }
};

INSTANTIATE_TEST_SUITE_P(Depths16And32, MemoryExhaustion,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(16, 32)),
                         ParamName());

TEST_P(MemoryExhaustion, EachLargeAllocationFailingEndsWithItsMessage)
{
   // The program's allocations of 64 KiB or more, in order, with what its
   // failing says ("" where the run goes on without it): the library's
   // 16-bit screen, which it does without; the picture read (three planes
   // and a byte) and made a bitmap at the screen's depth; the 32-bit
   // sprite; the mask, read at 32 bits; the back buffer and the backdrop.
   // The n-th fails, for each n in turn, and the size it asked for says
   // that it was the one in the table.
   AppDir app(program);
   TempDir scratch;
   const std::string report = scratch / "failed";
   const int pixel = std::get<1>(GetParam()) / 8;
   const long picture = 320 * 200, screen = model::screen_w * model::screen_h;
   const std::string picture_unread =
                         "Error reading " + app.path("allegro.pcx") + "!\n",
                     mask_unread =
                         "Error reading " + app.path("mysha.pcx") + "!\n",
                     no_sprite = out_of_memory_message(320, 200),
                     no_screen = out_of_memory_message(model::screen_w,
                                                       model::screen_h);
   struct Allocation {
      long size;
      std::string message;
   };
   std::vector<Allocation> allocations;
   if (pixel == 2)
      allocations.push_back({screen * 2, ""});
   for (const Allocation &a :
        std::vector<Allocation>{{picture * 3 + 1, picture_unread},
                                {picture * pixel, picture_unread},
                                {picture * 4, no_sprite},
                                {picture * 4, mask_unread},
                                {screen * pixel, no_screen},
                                {screen * pixel, no_screen}})
      allocations.push_back(a);
   XClient x(world.x.display());
   for (std::size_t n = 1; n <= allocations.size() + 1; n++) {
      SCOPED_TRACE("failing large allocation " + std::to_string(n));
      std::filesystem::remove(report);
      const Env env = with_failing_allocation(world.env(), 65536,
                                              static_cast<int>(n), report);
      Process p({app.exe(), depth}, env);
      Result r = quit_with_key(p, x);
      ASSERT_TRUE(r.exited) << r.describe();
      if (n > allocations.size()) {
         EXPECT_FALSE(std::filesystem::exists(report))
             << "one more, of " << read_file(report);
         expect_clean_exit(r);
         break;
      }
      const Allocation &want = allocations[n - 1];
      ASSERT_TRUE(std::filesystem::exists(report)) << r.describe();
      EXPECT_EQ(std::stol(read_file(report)), want.size);
      if (want.message.empty())
         expect_clean_exit(r);
      else
         expect_failure(r, want.message);
   }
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
   expect_refused_before_allocating("allegro.pcx", b, 64 << 20);
}

// A file cut short is refused as soon as its bytes run out, before the
// picture read so far is converted: the second picture, loaded at 32 bits,
// would ask for a 2000x2000 bitmap of 16 MB, beside the 12 MB of the three
// planes read.
TEST_P(MemoryExhaustion, FileCutShortIsRefusedBeforeItsConversion)
{
   // Long enough for the header's size by the bound of 63 pixels every two
   // bytes, but each two bytes one pixel: the data runs out a tenth of the
   // way into the first plane's lines.
   const int side = 2000;
   std::vector<std::uint8_t> b =
       pictures::encode_pcx_rgb(pictures::Image(1, 1));
   b.resize(128);
   pictures::put16(b, 8, side - 1);
   pictures::put16(b, 10, side - 1);
   pictures::put16(b, 66, side);
   while (b.size() < 128 + 2 * 3 * side * side / 63 + 2)
      b.insert(b.end(), {0xC1, 0x55});
   expect_refused_before_allocating("mysha.pcx", b, 7 * side * side / 2);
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
   EXPECT_SCREEN_AT(p, x, {320, 240}, demo_frame(32, {320, 240}));
   // A spiral over the whole screen and beyond its edges, then a stop.
   for (int i = 0; i < 5000; i++) {
      double t = i / 5000.0 * 40.0;
      x.move_pointer(320 + static_cast<int>(std::cos(t) * t * 9),
                     240 + static_cast<int>(std::sin(t) * t * 7));
   }
   EXPECT_SCREEN_AT(p, x, {410, 170}, demo_frame(32, {410, 170}));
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
   // Start-up with these pictures takes long enough to be hit: noise, which
   // run-length encoding makes no shorter (22 MB and 7 MB), is quick to make
   // (0.3 s, where the generator's scene and mask of that size took 1.7 s)
   // and slow to load: the first frame came 0.56 to 0.73 s after the
   // program's window appeared here.
   const auto noise = [](std::uint32_t seed) {
      pictures::Image img(3000, 2000);
      for (pictures::Rgb &p : img.px) {
         seed ^= seed << 13;
         seed ^= seed >> 17;
         seed ^= seed << 5;
         p = {static_cast<std::uint8_t>(seed),
              static_cast<std::uint8_t>(seed >> 8),
              static_cast<std::uint8_t>(seed >> 16)};
      }
      return img;
   };
   AppDir slow(GetParam(), false);
   slow.put("allegro.pcx", pictures::encode_pcx_rgb(noise(2463534242u)));
   slow.put("mysha.pcx", pictures::encode_pcx_grey(noise(88675123u)));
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
       // (SIGHUP during the frames: with the other endings, endings_test.)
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
         EXPECT_SCREEN_AT(p, x, {200, 200}, demo_frame(32, {200, 200}));
         ASSERT_TRUE(x.input_grabbed()) << "a running demo holds no grab";
      }
      p.signal(row.sig);
      if (row.when == ignored_at_start) {
         // Still drawing, and a key ends it as usual.
         EXPECT_SCREEN_AT(p, x, {420, 300}, demo_frame(32, {420, 300}));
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

// The sprite's alpha pass looks for a stop signal between its rows: with a
// 7000x7000 picture the pass takes 1.5 s and more (measured here with the
// look left out), and Ctrl+C sent once the second picture is read ends the
// run by that signal within half a second.
TEST_P(Storms, StopSignalDuringTheAlphaPassEndsTheRunAtOnce)
{
   // The first picture black and run-length encoded, 4.7 MB; the second a
   // 3000x3000 grey in plain bytes, whose reading takes long enough to be
   // seen.
   const int side = 7000, mask_side = 3000;
   std::vector<std::uint8_t> picture =
       pictures::encode_pcx_rgb(pictures::Image(1, 1));
   picture.resize(128);
   pictures::put16(picture, 8, side - 1);
   pictures::put16(picture, 10, side - 1);
   pictures::put16(picture, 66, side);
   for (int line = 0; line < 3 * side; line++)
      for (int left = side; left > 0; left -= 63)
         picture.insert(
             picture.end(),
             {static_cast<std::uint8_t>(0xC0 | std::min(63, left)), 0});
   const std::vector<std::uint8_t> grey =
       pictures::encode_pcx_grey(pictures::Image(1, 1));
   std::vector<std::uint8_t> mask(grey.begin(), grey.begin() + 128);
   mask[2] = 0;
   pictures::put16(mask, 8, mask_side - 1);
   pictures::put16(mask, 10, mask_side - 1);
   pictures::put16(mask, 66, mask_side);
   mask.resize(128 + mask_side * mask_side, 100);
   mask.insert(mask.end(), grey.end() - 769, grey.end()); // the palette
   AppDir big(GetParam(), false);
   big.put("allegro.pcx", picture);
   big.put("mysha.pcx", mask);

   XClient x(world.x.display());
   Process p({big.exe(), "16"}, world.env());
   const std::string second = big.path("mysha.pcx");
   const auto reads_second = [&] {
      const std::vector<std::string> open = files_open_in(p.pid());
      return std::find(open.begin(), open.end(), second) != open.end();
   };
   ASSERT_TRUE(poll_until(after(patience), reads_second, milliseconds(1)))
       << "the second picture is never read: " << p.describe();
   ASSERT_TRUE(poll_until(
       after(patience), [&] { return !reads_second(); }, milliseconds(1)))
       << "the second picture is never done with: " << p.describe();
   p.signal(SIGINT);
#ifndef VEILSPRITE_SANITIZED
   const milliseconds bound(500);
#else
   // The sanitizers' bookkeeping of the pictures' 300 MB slows the end
   // (once past half a second, under load); the pass itself, which the
   // bound is to tell from, is slower there too.
   const milliseconds bound(1500);
#endif
   const std::optional<Result> r = p.wait(bound);
   ASSERT_TRUE(r) << "not ended " << bound.count()
                  << " ms after the signal: " << p.describe();
   EXPECT_FALSE(r->exited) << r->describe();
   EXPECT_EQ(r->status, SIGINT) << r->describe();
   EXPECT_EQ(r->out, "");
   EXPECT_EQ(x.viewable_windows(), 0);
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
          no_mismatch(show_at(p, x, at, demo_frame(16, at), 4 * patience)));
   expect_clean_exit(quit_with_key(p, x, 4 * patience));
}
#endif

} // namespace
