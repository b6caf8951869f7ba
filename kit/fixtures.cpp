#include "fixtures.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {

std::string build_dir()
{
   return VEILSPRITE_BUILD_DIR;
}

const std::vector<std::string> &programs()
{
   static const std::vector<std::string> names = {"veilsprite",
                                                  "veilsprite_noopt"};
   return names;
}

Env program_env(const std::string &display, const std::string &home,
                const std::string &path)
{
   Env env = {{"HOME", home}, {"PATH", path}};
   if (!display.empty())
      env["DISPLAY"] = display;
   // Sanitizer settings pass through, so instrumented builds report alike.
   for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *v = std::getenv(name))
         env[name] = v;
   return env;
}

void write_netpbm_pcx(const std::string &path, const pictures::Image &image,
                      bool one_plane)
{
   TempDir made;
   std::string ppm = "P6\n" + std::to_string(image.w) + " " +
                     std::to_string(image.h) + "\n255\n";
   for (const pictures::Rgb &p : image.px)
      ppm += {static_cast<char>(p.r), static_cast<char>(p.g),
              static_cast<char>(p.b)};
   write_file(made / "in.ppm", ppm);
   const Result r = run({"/bin/sh", "-c", "ppmtopcx $1 < \"$2\" > \"$3\"", "sh",
                         one_plane ? "-8bit" : "-24bit", made / "in.ppm", path},
                        {{"PATH", "/usr/bin:/bin"}});
   if (!r.exited || r.status != 0)
      throw std::runtime_error("ppmtopcx: " + r.describe());
}

Env with_failing_allocation(Env env, std::size_t min_bytes, int nth,
                            const std::string &report)
{
   env["LD_PRELOAD"] = build_dir() + "/tests/libfailalloc.so";
   env["FAILALLOC_MIN"] = std::to_string(min_bytes);
   env["FAILALLOC_NTH"] = std::to_string(nth);
   if (!report.empty())
      env["FAILALLOC_REPORT"] = report;
   return env;
}

void World::allegrorc(const std::string &graphics_lines) const
{
   write_file(home / ".allegrorc", "[graphics]\n" + graphics_lines + "\n");
}

AppDir::AppDir(const std::string &program, bool with_pictures)
{
   exe_ = dir_ / program;
   fs::create_symlink(build_dir() + "/" + program, exe_);
   if (with_pictures)
      for (const char *name : {"allegro.pcx", "mysha.pcx"})
         copy_file(build_dir() + "/" + name, dir_ / name);
}

void AppDir::put(const std::string &name,
                 const std::vector<std::uint8_t> &bytes)
{
   write_file(dir_ / name, bytes);
}

} // namespace kit
