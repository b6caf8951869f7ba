// Loads pictures with the library's own loader, off-screen, at one colour
// depth, and writes what it got as PNGs:
//    load_pcx DEPTH FILE OUT.png [FILE OUT.png]...
// Each file is loaded in a process of its own, forked once the library has
// started, which prints "status N FILE" when it has ended: N is 0 when the
// file loaded, 1 when the library returned nothing, 2 on a write error, or
// the status a checker running it gave instead (valgrind's
// --error-exitcode, which it applies to each process it follows). Exit
// status 2 on a usage error, else 0. Run under valgrind by the tests, which
// thereby see whether the library reads each file cleanly, and compare the
// picture with what the file holds; the forks share valgrind's start.
#include "bitmaps.hpp"
#include "offscreen_start.hpp"
#include "png.hpp"

#include <allegro.h>

#include <cstdio>
#include <exception>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int load(const char *file, const char *out)
{
   BITMAP *b = load_bitmap(file, NULL);
   if (!b)
      return 1;
   try {
      kit::write_png(out, kit::to_image(b));
   } catch (const std::exception &e) {
      std::fprintf(stderr, "load_pcx: %s\n", e.what());
      return 2;
   }
   destroy_bitmap(b);
   return 0;
}

} // namespace

int main(int argc, char *argv[])
{
   if (argc < 4 || argc % 2) {
      std::fprintf(stderr,
                   "usage: load_pcx DEPTH FILE OUT.png [FILE OUT.png]...\n");
      return 2;
   }
   try {
      kit::start_offscreen();
   } catch (const std::exception &e) {
      std::fprintf(stderr, "load_pcx: %s\n", e.what());
      return 2;
   }
   set_color_depth(std::stoi(argv[1]));
   for (int i = 2; i + 1 < argc; i += 2) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child < 0) {
         std::perror("load_pcx: fork");
         return 2;
      }
      if (child == 0)
         std::exit(load(argv[i], argv[i + 1]));
      int st = 0;
      if (waitpid(child, &st, 0) != child || !WIFEXITED(st)) {
         std::fprintf(stderr, "load_pcx: the load of %s did not end\n",
                      argv[i]);
         return 2;
      }
      std::printf("status %d %s\n", WEXITSTATUS(st), argv[i]);
   }
   return 0;
}
