// Where the pictures are looked for, and what a user sees when one cannot
// be read.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "netpbm.hpp"
#include "png.hpp"

#include <filesystem>
#include <sys/stat.h>

using namespace kit;
namespace fs = std::filesystem;

namespace {

class PictureLookup : public ::testing::TestWithParam<std::string> {
 protected:
   World world;

   void expect_message(const std::vector<std::string> &argv,
                       const std::string &message, const Env &env,
                       const std::string &cwd = "")
   {
      expect_failure(run(argv, env, cwd, patience), message);
   }

   // Runs the demo from `cwd` and expects the shipped pictures' frame.
   void expect_demo_runs(const std::vector<std::string> &argv, const Env &env,
                         const std::string &cwd = "")
   {
      Process p(argv, env, cwd);
      XClient x(world.x.display());
      EXPECT_SCREEN_AT(p, x, {300, 220}, demo_frame(16, {300, 220}));
      expect_quits_cleanly(p, x);
   }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, PictureLookup,
                         ::testing::ValuesIn(programs()), ParamName());

TEST_P(PictureLookup, StartedByPathFindsPicturesBesideIt)
{
   AppDir app(GetParam());
   TempDir elsewhere;
   expect_demo_runs({app.exe()}, world.env(), elsewhere.path());
}

TEST_P(PictureLookup, PicturesFromAnotherEncoderAreShown)
{
   // netpbm's ppmtopcx: the scene in three planes, the mask in one plane
   // with a palette in an order of its own.
   AppDir app(GetParam(), false);
   write_netpbm_pcx(app.path("allegro.pcx"), demo_picture(), false);
   write_netpbm_pcx(app.path("mysha.pcx"), pictures::make_mask(320, 200), true);
   expect_demo_runs({app.exe()}, world.env());
}

TEST_P(PictureLookup, MissingFirstPictureIsNamedAndSecondNeverOpened)
{
   AppDir app(GetParam(), false);
   // Opening a FIFO with no writer blocks: a program that tried the second
   // picture would hang here instead of ending.
   ASSERT_EQ(mkfifo(app.path("mysha.pcx").c_str(), 0600), 0);
   expect_message({app.exe()},
                  "Error reading " + app.path("allegro.pcx") + "!\n",
                  world.env());
}

TEST_P(PictureLookup, MissingSecondPictureIsNamed)
{
   AppDir app(GetParam(), false);
   copy_file(build_dir() + "/allegro.pcx", app.path("allegro.pcx"));
   for (const char *depth : {"16", "32"})
      expect_message({app.exe(), depth},
                     "Error reading " + app.path("mysha.pcx") + "!\n",
                     world.env());
}

TEST_P(PictureLookup, BareNameLooksInTheWorkingDirectory)
{
   AppDir app(GetParam(), false);
   TempDir cwd;
   auto env = world.env(app.dir());
   expect_message({GetParam()}, "Error reading allegro.pcx!\n", env,
                  cwd.path());
   for (const char *name : {"allegro.pcx", "mysha.pcx"})
      copy_file(build_dir() + "/" + name, cwd / name);
   expect_demo_runs({GetParam()}, env, cwd.path());
}

TEST_P(PictureLookup, OverlongPathIsCutAt255Bytes)
{
   // A folder whose path is 250 bytes long: the picture's path beside the
   // program is longer than the 255 bytes the program keeps.
   TempDir root;
   std::string dir = root.path();
   while (dir.size() < 250)
      dir +=
          "/" + std::string(std::min<std::size_t>(60, 249 - dir.size()), 'd');
   fs::create_directories(dir);
   std::string exe = dir + "/" + GetParam();
   fs::create_symlink(build_dir() + "/" + GetParam(), exe);
   const std::string cut = (dir + "/allegro.pcx").substr(0, 255);
   // Even a picture at the full name is not found: the cut path is loaded.
   // A picture at the cut path is not read either: the library reads a
   // picture by its name's extension, and the cut name has none.
   copy_file(build_dir() + "/allegro.pcx", dir + "/allegro.pcx");
   copy_file(build_dir() + "/allegro.pcx", cut);
   expect_message({exe}, "Error reading " + cut + "!\n", world.env());
}

} // namespace
