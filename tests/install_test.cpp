// What a user installs: the installed files in their places, the packages
// as Debian's own checkers judge them and as their launchers run once
// unpacked, and the headless run's pictures.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "netpbm.hpp"
#include "png.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace kit;
namespace fs = std::filesystem;

namespace {

const Env plain_env = {{"PATH", system_path}, {"HOME", "/nonexistent"}};

std::string must_run(const std::vector<std::string> &argv,
                     const std::string &cwd = "")
{
   Result r = run(argv, plain_env, cwd, milliseconds(300000));
   EXPECT_TRUE(r.exited && r.status == 0) << argv[0] << ": " << r.describe();
   return r.out;
}

// A folder with only the two tools the launchers use, for a PATH with no
// message helper on it.
struct LauncherTools : TempDir {
   LauncherTools()
   {
      for (const char *tool : {"dirname", "readlink"})
         fs::create_symlink(std::string("/usr/bin/") + tool, *this / tool);
   }
};

// (The launcher at work: the unpacked package's, Package.UnpackedLauncher...)
TEST(Install, PutsTheProgramsTheirLaunchersAndTheirFilesInPlace)
{
   TempDir prefix;
   must_run(
       {CMAKE_COMMAND, "--install", build_dir(), "--prefix", prefix.path()});
   for (const char *name : {"veilsprite", "veilsprite_noopt"}) {
      const std::string lib = prefix / "lib/veilsprite";
      EXPECT_TRUE(fs::exists(lib + "/" + name));
      EXPECT_TRUE(fs::exists(prefix / "bin" + "/" + name));
      EXPECT_TRUE(fs::exists(lib + "/allegro.pcx"));
      EXPECT_TRUE(fs::exists(lib + "/mysha.pcx"));
   }
   for (const char *file :
        {"share/man/man6/veilsprite.6.gz",
         "share/man/man6/veilsprite_noopt.6.gz",
         "share/applications/org.veilsprite.Veilsprite.desktop",
         "share/metainfo/org.veilsprite.Veilsprite.metainfo.xml",
         "share/icons/hicolor/48x48/apps/veilsprite.png",
         "share/doc/veilsprite/copyright"})
      EXPECT_TRUE(fs::exists(prefix / file)) << file;
}

// The packages: under ctest, those the test packages_made has made for
// the whole run, in the folder VEILSPRITE_PACKAGES names (ctest runs each
// case in a process of its own); run otherwise, made here the same way,
// once for the cases of this suite that run in one process.
class Package : public ::testing::Test {
 protected:
   static void SetUpTestSuite()
   {
      out_ = new TempDir;
      std::string made = out_->path();
      if (const char *dir = std::getenv("VEILSPRITE_PACKAGES"))
         made = dir;
      else
         must_run({CPACK_COMMAND, "--config",
                   build_dir() + "/CPackConfig.cmake", "-B", made},
                  build_dir());
      for (const auto &e : fs::directory_iterator(made)) {
         const std::string name = e.path().filename();
         if (e.path().extension() == ".deb")
            deb_ = e.path();
         if (name.size() > 7 && name.substr(name.size() - 7) == ".tar.gz")
            tgz_ = e.path();
      }
      if (!deb_.empty())
         must_run({"dpkg-deb", "-x", deb_, out_->path() + "/root"});
   }
   static void TearDownTestSuite()
   {
      delete out_;
   }
   void SetUp() override
   {
      ASSERT_FALSE(deb_.empty()) << "no .deb made";
   }
   static std::string root(const std::string &path)
   {
      return out_->path() + "/root/" + path;
   }
   static TempDir *out_;
   static std::string deb_, tgz_;
};
TempDir *Package::out_;
std::string Package::deb_, Package::tgz_;

// The lines of a checker's output that start with one of the prefixes.
std::string lines_starting(const std::string &out,
                           const std::vector<std::string> &prefixes)
{
   std::stringstream in(out);
   std::string found;
   for (std::string line; std::getline(in, line);)
      for (const std::string &p : prefixes)
         if (line.rfind(p, 0) == 0)
            found += line + "\n";
   return found;
}

TEST_F(Package, PassesDebiansCheckersWithNoErrorOrWarning)
{
   // lintian: no E: or W: line (I: and its note about running as root are
   // information only).
   // Its temporary files go to a folder of its own, removed after it: it
   // leaves some behind.
   TempDir lintian_tmp;
   Env lintian_env = plain_env;
   lintian_env["TMPDIR"] = lintian_tmp.path();
   const Result lintian =
       run({"lintian", "--info", deb_}, lintian_env, "", milliseconds(300000));
   EXPECT_EQ(lines_starting(lintian.out, {"E: ", "W: "}), "") << lintian.out;
   EXPECT_EQ(lintian.status, 0) << lintian.describe();

   // The desktop entry: not even a hint.
   const Result desktop =
       run({"desktop-file-validate",
            root("usr/share/applications/org.veilsprite.Veilsprite.desktop")},
           plain_env);
   EXPECT_EQ(desktop.out, "");
   EXPECT_EQ(desktop.status, 0);

   // AppStream: valid with no error or warning (infos and pedantic notes
   // are allowed).
   const Result appstream =
       run({"appstreamcli", "validate", "--no-net",
            root("usr/share/metainfo/org.veilsprite.Veilsprite.metainfo.xml")},
           plain_env);
   EXPECT_EQ(lines_starting(appstream.out, {"E: ", "W: "}), "")
       << appstream.out;
   EXPECT_EQ(appstream.status, 0) << appstream.describe();

   // The man page, and its second name, through mandoc's linter.
   for (const char *page : {"veilsprite.6.gz", "veilsprite_noopt.6.gz"}) {
      const Result mandoc = run(
          {"mandoc", "-Tlint", root("usr/share/man/man6/") + page}, plain_env);
      EXPECT_EQ(mandoc.out, "") << page;
      EXPECT_EQ(mandoc.status, 0) << page;
   }
}

TEST_F(Package, HoldsTheProgramsWithTheirPicturesAndNamesItsDependencies)
{
   ASSERT_FALSE(tgz_.empty()) << "no .tar.gz made";
   // Computed from the binaries: the library's runtime with its version.
   const std::string depends = must_run({"dpkg-deb", "-f", deb_, "Depends"});
   EXPECT_NE(depends.find("liballegro4.4 (>= "), std::string::npos) << depends;
   for (const char *file :
        {"usr/lib/veilsprite/veilsprite", "usr/lib/veilsprite/veilsprite_noopt",
         "usr/lib/veilsprite/allegro.pcx", "usr/lib/veilsprite/mysha.pcx",
         "usr/bin/veilsprite", "usr/bin/veilsprite_noopt",
         "usr/share/doc/veilsprite/changelog.gz"})
      EXPECT_TRUE(fs::exists(root(file))) << file << " missing";
}

// The packaged programs carry the protections that Debian's hardening-check
// can see in them: position independence, the stack protector, read-only
// relocations and immediate binding. It cannot see the others here, and is
// told not to require two. Fortifying leaves the programs' one checkable
// call, a fixed-size read into a buffer of that size, as the plain call,
// its size being known safe (builds_catch_overflows shows the flags at
// work). Debian 12's C start files carry no control-flow marking, so the
// linker drops the one the program's code has. No function's stack frame
// is large enough to need stack clash probes, which it reports as unknown.
TEST_F(Package, ProgramsAreHardened)
{
   for (const std::string &program : programs()) {
      const Result check =
          run({"hardening-check", "--nofortify", "--nocfprotection",
               root("usr/lib/veilsprite/") + program},
              plain_env);
      EXPECT_TRUE(check.exited && check.status == 0) << check.describe();
   }
}

// Each launcher, found on PATH and run from another folder, starts its
// program with the pictures beside it.
TEST_F(Package, UnpackedLauncherRunsTheDemo)
{
   World world;
   TempDir elsewhere;
   LauncherTools tools;
   for (const std::string &program : programs()) {
      SCOPED_TRACE(program);
      Process p({program, "32"},
                world.env(root("usr/bin") + ":" + tools.path()),
                elsewhere.path());
      XClient x(world.x.display());
      EXPECT_SCREEN_AT(p, x, {300, 260}, demo_frame(32, {300, 260}));
      expect_quits_cleanly(p, x);
   }
}

// The README's way to try the installed program with no display, as
// written there: it runs for five seconds on a virtual display and is
// ended by timeout, which says so with its status, 124; nothing printed.
TEST_F(Package, RunsWithNoDisplayAsTheReadmeSays)
{
   Env env = {{"PATH", root("usr/bin") + ":/usr/bin:/bin"},
              {"HOME", "/nonexistent"}};
   if (const char *tmp = std::getenv("TMPDIR"))
      env["TMPDIR"] = tmp;
   TempDir elsewhere;
   const Result r = run({"xvfb-run", "-a", "timeout", "5", "veilsprite"}, env,
                        elsewhere.path(), milliseconds(120000));
   EXPECT_TRUE(r.exited && r.status == 124) << r.describe();
   EXPECT_EQ(r.out, "");
}

// Whether a file the headless run made is the committed one, byte for
// byte; when not, both are left in the test's folder.
::testing::AssertionResult same_as_committed(const std::string &made,
                                             const std::string &name)
{
   const std::string committed = std::string(DOCS_DIR) + "/" + name;
   if (read_file(made) == read_file(committed))
      return ::testing::AssertionSuccess();
   const auto &test = *::testing::UnitTest::GetInstance()->current_test_info();
   const std::string dir = test_output_dir(test);
   fs::create_directories(dir);
   fs::copy_file(made, dir + "/made-" + name,
                 fs::copy_options::overwrite_existing);
   fs::copy_file(committed, dir + "/committed-" + name,
                 fs::copy_options::overwrite_existing);
   return ::testing::AssertionFailure()
          << committed << " is not what the headless run makes now (both in "
          << dir << "); tools/remake remakes every generated file that is "
          << "committed; commit what it changes";
}

// With no depth argument: 32 bits, and the README's screenshot and
// animation are exactly this run's.
TEST(Install, HeadlessRunSavesAScreenshotAndAnAnimationOfTheSprite)
{
   TempDir out;
   // (A run that fails leaves no pictures to look at.)
   const Result r = run({build_dir() + "/showcase", out.path()}, plain_env, "",
                        milliseconds(300000));
   ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
   const std::string &said = r.out;
   PngInfo still = png_info(out / "screenshot.png");
   EXPECT_EQ(still.w, unsigned{model::screen_w});
   EXPECT_EQ(still.h, unsigned{model::screen_h});
   PngInfo anim = png_info(out / "animation.png");
   EXPECT_EQ(anim.w, unsigned{model::screen_w} / 2);
   EXPECT_EQ(anim.h, unsigned{model::screen_h} / 2);
   // As many frames as the run says it wrote: the lap's 41.
   const std::size_t count = said.rfind(" frames)");
   const std::size_t open = said.rfind('(', count);
   ASSERT_NE(count, std::string::npos) << said;
   EXPECT_EQ(said.substr(open + 1, count - open - 1), "41") << said;
   EXPECT_EQ(anim.frames, 41u);

   // The screenshot is the demo with the pointer where the run left it.
   EXPECT_TRUE(no_mismatch(
       compare_screen(demo_frame(32, showcase_rest),
                      Screenshot::of(read_png(out / "screenshot.png")))));
   EXPECT_TRUE(same_as_committed(out / "screenshot.png", "screenshot.png"));
   EXPECT_TRUE(same_as_committed(out / "animation.png", "animation.png"));
}

// The headless run knows nothing of what the program should draw: it shows
// the user's own mask as the program draws it, at the depth the program
// reads from the argument however it is written ("-16" here), and a
// program whose screen does not follow the pointer (a mask that hides the
// whole sprite) is named with what it printed.
TEST(Install, HeadlessRunShowsWhatTheProgramDrawsWithTheUsersOwnMask)
{
   AppDir app("veilsprite");
   // The stained glass as its own mask, in three planes.
   write_netpbm_pcx(app.path("mysha.pcx"), demo_picture(), false);
   TempDir out;
   const Result r = run(
       {build_dir() + "/showcase", "--program", app.exe(), out.path(), "-16"},
       plain_env, "", milliseconds(300000));
   ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
   const model::Screen want =
       model::frame(backdrop(16, demo_picture()),
                    model::sprite(16, demo_picture(), demo_picture()),
                    showcase_rest.x, showcase_rest.y);
   EXPECT_TRUE(no_mismatch(
       compare_screen(want, Screenshot::of(read_png(out / "screenshot.png")))));
   EXPECT_EQ(png_info(out / "animation.png").frames, 41u);
}

TEST(Install, HeadlessRunNamesAProgramThatDrawsNothingNew)
{
   // Black and larger than the picture: the whole sprite transparent.
   AppDir app("veilsprite");
   app.put("mysha.pcx", pictures::encode_pcx_grey(pictures::Image(400, 300)));
   TempDir out;
   const Result r =
       run({build_dir() + "/showcase", "--program", app.exe(), out.path()},
           {{"PATH", "/usr/bin:/bin"}}, "", milliseconds(120000));
   EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
   EXPECT_EQ(r.out, "showcase: the screen did not change for 10 s after the "
                    "pointer moved to (320, 240); veilsprite was stopped, and "
                    "it printed nothing\n");
   EXPECT_FALSE(fs::exists(out / "screenshot.png"));
   EXPECT_FALSE(fs::exists(out / "animation.png"));
}

TEST(Install, HeadlessRunEndsWithTheProgramsWordsOnADepthItRefuses)
{
   TempDir out;
   const Result r = run({build_dir() + "/showcase", out.path(), "17"},
                        {{"PATH", system_path}});
   EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
   EXPECT_EQ(r.out, "Invalid color depth '17'\nshowcase: veilsprite ended "
                    "before its first frame, with exit status 1\n");
   EXPECT_FALSE(std::filesystem::exists(out / "screenshot.png"));
}

} // namespace
