// Bad pictures, memory running out, input storms and signals: every run
// ends with a message or normally, never with a crash or a hang.
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "checked_loading.hpp"
#include "loading_reference.hpp"
#include "pictures.hpp"
#include "png.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>

using namespace kit;

namespace {

// The program's checked loading on its own, over every crafted file: each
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

// The program's check and the byte-at-a-time reference give one verdict on
// the file at `path`, which goes to `verdict` if given.
::testing::AssertionResult agree(const std::string &path,
                                 bool *verdict = nullptr)
{
   const bool check = pcx_is_loadable(path),
              reference = reference_pcx_is_loadable(path);
   if (verdict)
      *verdict = check;
   if (check == reference)
      return ::testing::AssertionSuccess();
   return ::testing::AssertionFailure()
          << path << ": the check " << (check ? "passes" : "refuses")
          << " it, the reference " << (reference ? "passes" : "refuses")
          << " it";
}

TEST(HeaderCheck, AgreesWithTheReferenceOnEveryKeptPicture)
{
   // The crafted pictures, large ones included.
   TempDir dir;
   for (const Crafted &c : crafted_pictures()) {
      const std::string path = dir / (c.name + ".pcx");
      write_file(path, c.bytes);
      EXPECT_TRUE(agree(path));
   }
   // The fuzzer's seeds and what it found.
   int kept = 0;
   for (const char *folder : {"seeds", "found"}) {
      const std::filesystem::path at = std::string(FUZZ_INPUTS) + "/" + folder;
      if (std::filesystem::exists(at))
         for (const auto &entry : std::filesystem::directory_iterator(at)) {
            EXPECT_TRUE(agree(entry.path()));
            kept++;
         }
   }
   EXPECT_GT(kept, 0) << "no fuzz inputs in " << FUZZ_INPUTS;
   // The pictures another encoder writes.
   write_netpbm_pcx(dir / "netpbm-picture.pcx", demo_picture(), false);
   write_netpbm_pcx(dir / "netpbm-mask.pcx", pictures::make_mask(320, 200),
                    true);
   for (const char *name : {"netpbm-picture.pcx", "netpbm-mask.pcx"}) {
      EXPECT_TRUE(agree(dir / name));
      EXPECT_TRUE(pcx_is_loadable(dir / name)) << name;
   }
}

// Pixel data of every shape where the lines and the data end: stretches of
// pixels of every length, runs of every count alone and in rows, crossing
// line ends or not; the data cut just before, at and after the last line's
// end, near the start or a few 64 KiB in (past the ends of buffers that
// read it); in both encodings, with one plane's palette whole, one byte
// short or missing.
TEST(HeaderCheck, AgreesWithTheReferenceWhereLinesAndDataEnd)
{
   constexpr long block = 65536;
   TempDir dir;
   const std::string path = dir / "case.pcx";
   std::minstd_rand rng(23);
   const auto pick = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
   int passed = 0, refused = 0;
   for (int k = 0; k < 160; k++) {
      // Narrow lines, where runs often cross a line's end, and wider ones.
      const int planes = k % 2 ? 3 : 1,
                width = k % 4 < 2 ? 1 + pick(9) : 1 + pick(300),
                line = width + pick(2);
      const long scan = static_cast<long>(line) * planes;
      // Where the last line is to end (in the data), and where a run byte
      // is put just before a block's end (its value then in the next).
      const long target =
          k % 3 == 0 ? 1 + pick(40) : (k % 3) * block - 12 + pick(24);
      const long run_at = (target / block) * block - 1 - pick(3);
      // Data well past the target, tracking where each line ends.
      std::vector<std::uint8_t> data;
      std::vector<long> line_ends;
      long x = 0;
      const auto add_pixels = [&](long n) {
         for (; n > 0; n--) {
            // Mostly bytes with one of the two top bits set, and 12s,
            // which would pass for a palette's marker.
            const std::uint8_t v = 0x40 + pick(0x80);
            data.push_back(pick(8) == 0 ? 12 : pick(4) ? v : pick(0xC0));
            if (++x == scan) {
               x = 0;
               line_ends.push_back(static_cast<long>(data.size()));
            }
         }
      };
      const auto add_runs = [&](int n) {
         for (; n > 0; n--) {
            const int count = pick(3) ? pick(8) : pick(64);
            data.push_back(0xC0 | count);
            // Values often with both top bits set, as bright ones are.
            data.push_back(pick(2) ? 0xC0 + pick(64) : pick(256));
            x += count;
            if (x >= scan) {
               x = 0;
               line_ends.push_back(static_cast<long>(data.size()));
            }
         }
      };
      while (static_cast<long>(data.size()) < target + 64) {
         const long size = static_cast<long>(data.size());
         if (size < run_at - 16 && run_at - size < 400) {
            // Runs in a row over the block's end, one of them at `run_at`.
            add_pixels(run_at - 2 * pick(8) - size);
            add_runs(12);
         }
         else if (pick(2))
            add_pixels(pick(3) ? pick(18) : 8 * pick(40));
         else
            add_runs(pick(3) ? 1 : 1 + pick(12));
      }
      // The line ending nearest the target.
      std::size_t last = 0;
      for (std::size_t l = 0; l < line_ends.size(); l++)
         if (std::abs(line_ends[l] - target) <
             std::abs(line_ends[last] - target))
            last = l;
      // After the data, one plane's palette: none, one byte short, whole.
      std::vector<std::vector<std::uint8_t>> tails = {{}};
      if (planes == 1)
         for (int n : {767, 768}) {
            tails.push_back(std::vector<std::uint8_t>(1 + n, 0x20));
            tails.back()[0] = 12;
         }
      const int near = static_cast<int>(last) + 1;
      for (int height : {near - 1, near, near + 1})
         for (int cut : {-1, 0, 1, 2})
            for (int encoding : {1, 0})
               for (const std::vector<std::uint8_t> &tail : tails) {
                  if (height < 1 || height > static_cast<int>(line_ends.size()))
                     continue;
                  std::vector<std::uint8_t> b =
                      pictures::encode_pcx_rgb(pictures::Image(1, 1));
                  b.resize(128);
                  b[2] = encoding;
                  pictures::put16(b, 8, width - 1);
                  pictures::put16(b, 10, height - 1);
                  b[65] = planes;
                  pictures::put16(b, 66, line);
                  const long end =
                      std::min<long>(line_ends[height - 1] + cut, data.size());
                  b.insert(b.end(), data.begin(), data.begin() + end);
                  b.insert(b.end(), tail.begin(), tail.end());
                  write_file(path, b);
                  SCOPED_TRACE("case " + std::to_string(k) + ", height " +
                               std::to_string(height) + ", data cut at " +
                               std::to_string(end) + ", encoding " +
                               std::to_string(encoding) + ", " +
                               std::to_string(tail.size()) + " bytes after");
                  bool loadable;
                  ASSERT_TRUE(agree(path, &loadable));
                  (loadable ? passed : refused)++;
               }
   }
   // Both verdicts come up, often.
   EXPECT_GT(passed, 500);
   EXPECT_GT(refused, 500);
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
   // One connection to the server for all the runs, one after the other.
   XClient x(world.x.display());
   for (const Crafted &c : crafted_pictures()) {
      for (const char *role : {"allegro.pcx", "mysha.pcx"}) {
         SCOPED_TRACE(c.name + " as " + role);
         AppDir app(program);
         app.put(role, c.bytes);
         Process p({app.exe(), depth}, world.env());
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
   const Frame before = x.grab();
   // Start-up with these pictures takes long enough to be hit: after the
   // program's window has appeared, loading the first picture alone took
   // 0.29 s here, and the second and the sprite's alpha pass come after.
   AppDir slow(GetParam(), false);
   slow.put("allegro.pcx",
            pictures::encode_pcx_rgb(pictures::make_picture(3000, 2000)));
   slow.put("mysha.pcx",
            pictures::encode_pcx_grey(pictures::make_mask(3000, 2000)));
   // A sparse 1 GiB file whose header asks for more than it holds: read to
   // its end (seconds), it would be refused.
   AppDir huge(GetParam(), false);
   {
      std::vector<std::uint8_t> b =
          pictures::encode_pcx_rgb(pictures::Image(1, 1));
      b.resize(128);
      pictures::put16(b, 8, 23169);
      pictures::put16(b, 10, 23169);
      pictures::put16(b, 66, 23170);
      huge.put("allegro.pcx", b);
      std::filesystem::resize_file(huge.path("allegro.pcx"), 1LL << 30);
      huge.put("mysha.pcx", pictures::encode_pcx_grey(pictures::Image(1, 1)));
   }
   enum When { frames, start_up, long_load, ignored_at_start };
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
       {"TERM", SIGTERM, long_load},
       {"INT", SIGINT, ignored_at_start},
       {"QUIT", SIGQUIT, ignored_at_start},
       {"TERM", SIGTERM, ignored_at_start},
       {"HUP", SIGHUP, ignored_at_start},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE(std::string("SIG") + row.name +
                   (row.when == frames      ? " during the frames"
                    : row.when == start_up  ? " during start-up"
                    : row.when == long_load ? " during a long load"
                                            : ", ignored at start"));
      const std::string trap = row.when == ignored_at_start
                                   ? std::string("trap '' ") + row.name + "; "
                                   : "";
      const std::string &exe = row.when == start_up    ? slow.exe()
                               : row.when == long_load ? huge.exe()
                                                       : app.exe();
      Process p({"/bin/sh", "-c", trap + "exec \"$0\" 32", exe}, world.env());
      if (row.when == start_up || row.when == long_load)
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
         EXPECT_EQ(r->out, "");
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
