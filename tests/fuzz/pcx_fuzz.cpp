// Fuzz target for the picture path: the program's checked loading, held
// to the plain reference (a disagreement aborts), then the library's loader
// and the program's picture work (the sprite's alpha pass, the tint, the
// stretch) on memory bitmaps, with no display. Built
// for libFuzzer by tools/fuzz, and as pcx_replay, which runs saved inputs
// once each (under valgrind in the tests).
#include "files.hpp"
#include "checked_loading.hpp"
#include "loading_reference.hpp"
#include "offscreen.hpp"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Loads the picture at both kinds of depth the program uses, makes a sprite
// of it with itself as the mask, then tints and stretches it.
void exercise(const std::string &path)
{
   kit::start_offscreen();
   const bool loadable = kit::pcx_is_loadable(path);
   if (loadable != kit::reference_pcx_is_loadable(path)) {
      std::fprintf(stderr, "pcx_fuzz: the check says %d, the reference %d\n",
                   loadable, !loadable);
      std::abort();
   }
   if (!loadable)
      return;
   for (int depth : {16, 32}) {
      set_color_depth(depth);
      BITMAP *picture = load_bitmap(path.c_str(), NULL);
      if (!picture)
         continue;
      set_color_depth(32);
      BITMAP *mask = load_bitmap(path.c_str(), NULL);
      if (mask) {
         // The alpha pass branches on every mask pixel, which makes an
         // uninitialised one visible to valgrind.
         destroy_bitmap(kit::sprite_with_alpha(picture, mask));
         destroy_bitmap(mask);
      }
      kit::tint(picture);
      BITMAP *screenful =
          create_bitmap_ex(depth, model::screen_w, model::screen_h);
      stretch_blit(picture, screenful, 0, 0, picture->w, picture->h, 0, 0,
                   model::screen_w, model::screen_h);
      destroy_bitmap(screenful);
      destroy_bitmap(picture);
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
   // Each input in turn is a file in a folder of this process's own, made
   // afresh and removed at exit. The library picks its reader by the name's
   // extension.
   static const kit::TempDir dir;
   static const std::string path = dir / "input.pcx";
   // An input that cannot be written whole would test another file: the
   // run stops there.
   FILE *f = std::fopen(path.c_str(), "wb");
   bool written = f && std::fwrite(data, 1, size, f) == size;
   if (f)
      written = std::fclose(f) == 0 && written;
   if (!written) {
      std::fprintf(stderr, "pcx_fuzz: cannot write the input to %s\n",
                   path.c_str());
      std::abort();
   }
   exercise(path);
   return 0;
}

#ifdef PCX_REPLAY
int main(int argc, char *argv[])
{
   for (int i = 1; i < argc; i++) {
      std::string bytes;
      try {
         bytes = kit::read_file(argv[i]);
      } catch (const std::exception &e) {
         std::fprintf(stderr, "pcx_replay: %s\n", e.what());
         return 2;
      }
      LLVMFuzzerTestOneInput(
          reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
   }
   std::printf("replayed %d inputs\n", argc - 1);
   return 0;
}
#endif
