// What a user installs: the installed launcher run from anywhere, the
// packages, and the headless run's pictures.
#include "kit.hpp"
#include "model.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <png.h>

using namespace kit;
namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> plain_env = {{"PATH", "/usr/bin:/bin"},
                                                      {"HOME", "/nonexistent"}};

std::string must_run(const std::vector<std::string> &argv,
                     const std::string &cwd = "")
{
   Result r = run(argv, plain_env, cwd, milliseconds(120000));
   EXPECT_TRUE(r.exited && r.status == 0) << argv[0] << ": " << r.out;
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
      ASSERT_TRUE(wait_stable(x)) << "the installed demo showed nothing";
      Result r = quit_with_key(p, x);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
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

// Width, height and number of frames of a PNG file (1 unless animated).
struct PngInfo {
   unsigned w = 0, h = 0, frames = 0;
};

PngInfo png_info(const std::string &path)
{
   std::ifstream f(path, std::ios::binary);
   std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
   auto be32 = [&](std::size_t at) {
      return unsigned(b[at]) << 24 | unsigned(b[at + 1]) << 16 |
             unsigned(b[at + 2]) << 8 | b[at + 3];
   };
   PngInfo info;
   const unsigned char sig[] = {137, 80, 78, 71, 13, 10, 26, 10};
   if (b.size() < 33 || !std::equal(sig, sig + 8, b.begin()))
      return info;
   info.frames = 1;
   for (std::size_t at = 8; at + 8 <= b.size();) {
      unsigned len = be32(at);
      std::string type(b.begin() + at + 4, b.begin() + at + 8);
      if (type == "IHDR") {
         info.w = be32(at + 8);
         info.h = be32(at + 12);
      }
      if (type == "acTL")
         info.frames = be32(at + 8);
      at += 12 + len;
   }
   return info;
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
   png_image img{};
   img.version = PNG_IMAGE_VERSION;
   ASSERT_TRUE(
       png_image_begin_read_from_file(&img, (out / "screenshot.png").c_str()));
   img.format = PNG_FORMAT_RGB;
   Frame shot;
   shot.w = img.width;
   shot.h = img.height;
   shot.rgb = pictures::Image(shot.w, shot.h);
   ASSERT_TRUE(
       png_image_finish_read(&img, nullptr, shot.rgb.px.data(), 0, nullptr));
   const auto scene = pictures::make_scene(320, 200);
   const auto mask = model::as_loaded_grey(pictures::make_mask(320, 200));
   EXPECT_EQ(
       model::compare(model::frame(model::backdrop(32, scene),
                                   model::sprite(32, scene, mask), 390, 250),
                      shot),
       "");
}

} // namespace
