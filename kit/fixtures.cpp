/*
 * Fills a test's own folders: settings go into its HOME, a program's link and pictures into the
 * folder it runs from.
 */
#include "fixtures.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace kit {

void World::allegrorc(const std::string &graphics_lines) const
{
   // Replaces the whole file, so a second call drops the lines of the first.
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
