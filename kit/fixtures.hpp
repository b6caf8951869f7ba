// The demo's fixtures: the built programs, a world to run them in (an X
// server, the run's or its own, and a HOME of its own), a folder to run them
// from, and the environment they get.
#pragma once

#include "files.hpp"
#include "model.hpp"
#include "process.hpp"
#include "server_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Folder of the built programs (and of their copies of the pictures).
std::string build_dir();
// The two programs built from the one source.
const std::vector<std::string> &programs();

// The environment the program gets: a display (or none), a HOME of its own
// and a PATH with no message helper on it, unless one is asked for.
Env program_env(const std::string &display, const std::string &home,
                const std::string &path = "/nonexistent");

// `env` with the kit's failing allocator (failalloc.c) preloaded:
// the `nth` allocation of `min_bytes` or more fails and, when `report` is
// given, the size that failed is written to that file.
Env with_failing_allocation(Env env, std::size_t min_bytes, int nth,
                            const std::string &report = "");

// The program's message when it cannot make a w x h bitmap.
std::string out_of_memory_message(int w, int h);

// `image` written to `path` by another PCX encoder, netpbm's ppmtopcx: in
// three planes, or in one with a palette in an order of its own. Throws
// std::runtime_error when the encoder fails.
void write_netpbm_pcx(const std::string &path, const pictures::Image &image,
                      bool one_plane);

// One test's world: an X server (with more of Xvfb's options, if any) and
// a HOME of its own. The server is one of the run's pooled ones where the
// run keeps them and the kind is theirs, unless the test asks for its own
// (a test that ends its server, for one).
struct World {
   TestServer x;
   TempDir home;
   explicit World(int x_depth = 24, int w = model::screen_w,
                  int h = model::screen_h, const std::string &x_options = "",
                  Sharing sharing = Sharing::pooled)
       : x(x_depth, w, h, x_options, sharing)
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
