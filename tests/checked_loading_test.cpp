// The program's checked loading on its own, with no display: held to the
// crafted pictures' outcomes, to what the library's own loader reads
// cleanly and right, and to the plain reference on every kept picture and
// on pixel data of every shape.
#include "checked_loading.hpp"
#include "corpus.hpp"
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "loading_reference.hpp"
#include "netpbm.hpp"
#include "pictures.hpp"
#include "png.hpp"

#include <filesystem>
#include <map>
#include <sstream>

using namespace kit;

namespace {

// The program's checked loading on its own, over every crafted file: each
// case one step to either side of one of its limits.
TEST(HeaderCheck, PassesExactlyTheFilesTheLoaderCanBeTrustedWith)
{
   TempDir dir;
   for (const CraftedFile &f : write_crafted(dir.path()))
      EXPECT_EQ(pcx_is_loadable(f.path) ? Crafted::loads : Crafted::refused,
                f.crafted.outcome)
          << f.crafted.name;
   EXPECT_FALSE(pcx_is_loadable(dir / "missing.pcx"));
}

#ifndef VEILSPRITE_SANITIZED // (valgrind cannot run sanitized code)
// The library's own loader, under valgrind, on every case about how it
// reads a file (the palette's place, plain data, where the data ends): the
// check passes a file exactly when that loader reads it cleanly and shows
// the picture the file holds.
TEST(HeaderCheck, PassesExactlyWhatTheLibraryReadsCleanlyAndRight)
{
   SKIP_UNDER_EMULATION("valgrind under qemu-user takes about all of the "
                        "test's 120 s (118 s on arm64; killed at 120 on "
                        "s390x)");
   // One run of the loader for every case, each file loaded in a process
   // of its own.
   TempDir dir;
   std::vector<std::string> argv = {"/usr/bin/valgrind",
                                    "-q",
                                    "--vgdb=no",
                                    "--error-exitcode=99",
                                    "--leak-check=no",
                                    build_dir() + "/tests/load_pcx",
                                    "32"};
   const std::vector<CraftedFile> cases = write_crafted(
       dir.path(), [](const Crafted &c) { return !c.holds.px.empty(); });
   for (const CraftedFile &f : cases)
      argv.insert(argv.end(), {f.path, dir / (f.crafted.name + ".png")});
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
   for (const CraftedFile &f : cases) {
      const Crafted &c = f.crafted;
      SCOPED_TRACE(c.name);
      const std::string &path = f.path, shown = dir / (c.name + ".png");
      ASSERT_TRUE(status.count(path)) << r.describe();
      // 1: the library returned nothing; 99: valgrind saw a fault.
      const int st = status.at(path);
      ASSERT_TRUE(st == 0 || st == 1 || st == 99) << r.describe();
      std::string library = st == 1    ? "returns nothing"
                            : st == 99 ? "reads it with faults"
                                       : "";
      if (library.empty()) {
         const Mismatch m = compare(c.holds, read_png(shown));
         if (m)
            library = "shows another picture: " + m.describe();
      }
      const bool right = library.empty();
      EXPECT_EQ(pcx_is_loadable(path), right)
          << "the library " << (right ? "reads it right" : library);
      EXPECT_EQ(c.outcome, right ? Crafted::loads : Crafted::refused)
          << "the corpus's outcome";
   }
   EXPECT_GE(cases.size(), 20u);
}
#endif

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
   for (const CraftedFile &f : write_crafted(dir.path()))
      EXPECT_TRUE(agree(f.path));
   // The fuzzer's seeds and what it found, each copied to a .pcx name
   // first, as the fuzz target writes its input: the library picks its
   // reader by the extension, and what the fuzzer saves has none.
   int kept = 0;
   for (const char *folder : {"seeds", "found"}) {
      const std::filesystem::path at = std::string(FUZZ_INPUTS) + "/" + folder;
      if (std::filesystem::exists(at))
         for (const auto &entry : std::filesystem::directory_iterator(at)) {
            SCOPED_TRACE(entry.path().string());
            const std::string path = dir / "kept.pcx";
            write_file(path, read_file(entry.path()));
            EXPECT_TRUE(agree(path));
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

// Pixel data of every shape where the lines and the data end (the corpus's
// data_end_cases): the check and the reference give one verdict on each.
TEST(HeaderCheck, AgreesWithTheReferenceWhereLinesAndDataEnd)
{
   // Hundreds of megabytes written in all: in memory where there is a
   // tmpfs for it.
   const bool shm = std::filesystem::is_directory("/dev/shm");
   TempDir dir = shm ? TempDir("/dev/shm") : TempDir();
   const std::string path = dir / "case.pcx";
   int passed = 0, refused = 0;
   for (int group = 0; group < data_end_groups; group++)
      for (const DataEndCase &c : data_end_cases(group)) {
         write_file(path, c.bytes);
         SCOPED_TRACE(c.about);
         bool loadable;
         ASSERT_TRUE(agree(path, &loadable));
         (loadable ? passed : refused)++;
      }
   // Both verdicts come up, often.
   EXPECT_GT(passed, 500);
   EXPECT_GT(refused, 500);
}

} // namespace
