// The demo's fixtures: a world to run the programs in (an X server and a
// HOME of its own), and a folder to run them from.
#pragma once

#include "files.hpp"
#include "model.hpp"
#include "programs.hpp"
#include "xserver.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// One test's world: an X server of its own (with more of Xvfb's options,
// if any) and a HOME of its own.
struct World {
   XServer x;
   TempDir home;
   explicit World(int x_depth = 24, int w = model::screen_w,
                  int h = model::screen_h, const std::string &x_options = "")
       : x(x_depth, w, h, x_options)
   {
   }
   Env env(const std::string &path = "/nonexistent") const
   {
      return program_env(x.display(), home.path(), path);
   }
   // Writes ~/.allegrorc with these lines under [graphics].
   void allegrorc(const std::string &graphics_lines) const;
};

// A folder holding a link to one of the programs, with pictures beside it:
// the build's own two unless others are put there.
class AppDir {
 public:
   explicit AppDir(const std::string &program, bool with_pictures = true);
   const std::string &exe() const
   {
      return exe_;
   }
   std::string path(const std::string &name) const
   {
      return dir_ / name;
   }
   const std::string &dir() const
   {
      return dir_.path();
   }
   void put(const std::string &name, const std::vector<std::uint8_t> &bytes);

 private:
   TempDir dir_;
   std::string exe_;
};

} // namespace kit
