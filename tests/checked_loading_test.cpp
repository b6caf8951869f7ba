// The program's checked loading on its own, with no display: held to the
// crafted pictures' outcomes, to what the library's own loader reads
// cleanly and right, and to the plain reference on every kept picture and
// on pixel data of every shape.
#include "checked_loading.hpp"
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "loading_reference.hpp"
#include "pictures.hpp"
#include "png.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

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

} // namespace
