// What a user installs: the installed launcher run from anywhere, the
// packages, and the headless run's pictures.
#include "expect.hpp"
#include "image.hpp"

#include <filesystem>

using namespace kit;
namespace fs = std::filesystem;

namespace {

const Env plain_env = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}};

std::string must_run(const std::vector<std::string> &argv,
                     const std::string &cwd = "")
{
   Result r = run(argv, plain_env, cwd, milliseconds(120000));
   EXPECT_TRUE(r.exited && r.status == 0) << argv[0] << ": " << r.describe();
   return r.out;
}

TEST(Install, LauncherStartsTheInstalledDemoFromAnyDirectory)
{
   TempDir prefix, tools, cwd;
   must_run(
       {CMAKE_COMMAND, "--install", build_dir(), "--prefix", prefix.path()});
   for (const char *name : {"veilsprite", "veilsprite_noopt"}) {
      const std::string lib = prefix / "lib/veilsprite";
      EXPECT_TRUE(fs::exists(lib + "/" + name));
      EXPECT_TRUE(fs::exists(prefix / "bin" + "/" + name));
      EXPECT_TRUE(fs::exists(lib + "/allegro.pcx"));
      EXPECT_TRUE(fs::exists(lib + "/mysha.pcx"));
   }
   EXPECT_TRUE(fs::exists(prefix / "share/man/man6/veilsprite.6"));
   EXPECT_TRUE(fs::exists(prefix / "share/applications/veilsprite.desktop"));

   // The launcher needs only these two tools; no message helper is on PATH.
   for (const char *tool : {"dirname", "readlink"})
      fs::create_symlink(std::string("/usr/bin/") + tool, tools / tool);
   World world;
   for (const std::string &program : programs()) {
      SCOPED_TRACE(program);
      Process p({program, "24"}, world.env(prefix / "bin:" + tools.path()),
                cwd.path());
      XClient x(world.x.display());
      expect_screen_at(x, {330, 250}, demo_frame(24, {330, 250}));
      expect_quits_cleanly(p, x);
   }
}

TEST(Install, PackagesHoldTheProgramsWithTheirPictures)
{
   TempDir out;
   must_run({CPACK_COMMAND, "--config", build_dir() + "/CPackConfig.cmake",
             "-B", out.path()},
            build_dir());
   std::string deb, tgz;
   for (const auto &e : fs::directory_iterator(out.path())) {
      if (e.path().extension() == ".deb")
         deb = e.path();
      if (e.path().string().size() > 7 &&
          e.path().string().rfind(".tar.gz") == e.path().string().size() - 7)
         tgz = e.path();
   }
   ASSERT_FALSE(deb.empty()) << "no .deb made";
   ASSERT_FALSE(tgz.empty()) << "no .tar.gz made";
   EXPECT_NE(must_run({"dpkg-deb", "-f", deb, "Depends"}).find("liballegro4.4"),
             std::string::npos);
   const std::string listing = must_run({"dpkg", "-c", deb});
   for (const char *file :
        {"./usr/lib/veilsprite/veilsprite",
         "./usr/lib/veilsprite/veilsprite_noopt",
         "./usr/lib/veilsprite/allegro.pcx", "./usr/lib/veilsprite/mysha.pcx",
         "./usr/bin/veilsprite", "./usr/share/man/man6/veilsprite.6"})
      EXPECT_NE(listing.find(file), std::string::npos) << file << " missing";
}

TEST(Install, HeadlessRunSavesAScreenshotAndAnAnimationOfTheSprite)
{
   TempDir out;
   must_run({build_dir() + "/showcase", out.path()});
   PngInfo still = png_info(out / "screenshot.png");
   EXPECT_EQ(still.w, 640u);
   EXPECT_EQ(still.h, 480u);
   PngInfo anim = png_info(out / "animation.png");
   EXPECT_EQ(anim.w, 640u);
   EXPECT_EQ(anim.h, 480u);
   EXPECT_GT(anim.frames, 10u);

   // The screenshot is the demo with the pointer where the run left it.
   Frame shot;
   shot.rgb = read_png(out / "screenshot.png");
   EXPECT_TRUE(no_mismatch(model::compare(demo_frame(32, {390, 250}), shot)));
}

} // namespace
