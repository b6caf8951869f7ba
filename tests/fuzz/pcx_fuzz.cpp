// Fuzz target for the picture path: the program's header check, then the
// library's loader and the pixel work the program does with a picture, on
// memory bitmaps (no display needed). Built for libFuzzer by tools/fuzz,
// and as pcx_replay, which runs saved inputs once each (under valgrind in
// the tests).

// The program's own source, so that its header check is the one fuzzed.
#define main veilsprite_main
#include "../../src/veilsprite.cpp"
#undef main

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Loads the picture at both kinds of depth the program uses and puts it
// through a sprite copy, a brightness read, the tint and the stretch.
void exercise(const char *path)
{
   static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
   if (!ready || !pcx_is_loadable(path))
      return;
   for (int depth : {16, 32}) {
      set_color_depth(depth);
      BITMAP *picture = load_bitmap(path, NULL);
      if (!picture)
         continue;
      set_color_depth(32);
      BITMAP *copy = create_bitmap(picture->w, picture->h);
      blit(picture, copy, 0, 0, 0, 0, picture->w, picture->h);
      long bright = 0;
      for (int y = 0; y < copy->h; y++)
         for (int x = 0; x < copy->w; x++) {
            int c = getpixel(copy, x, y);
            bright += getr(c) + getg(c) + getb(c);
         }
      // Branching on the sum makes an uninitialised pixel visible.
      if (bright < 0)
         abort();
      set_color_depth(depth);
      drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
      set_multiply_blender(0, 0, 0, 255);
      rectfill(picture, 0, 0, picture->w - 1, picture->h - 1,
               makecol(32, 16, 128));
      solid_mode();
      BITMAP *screenful = create_bitmap(640, 480);
      stretch_blit(picture, screenful, 0, 0, picture->w, picture->h, 0, 0, 640,
                   480);
      destroy_bitmap(screenful);
      destroy_bitmap(copy);
      destroy_bitmap(picture);
   }
}

std::string scratch_path()
{
   // The library picks its reader by extension, so the name ends in .pcx.
   return "/tmp/pcx_fuzz." + std::to_string(getpid()) + ".pcx";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
   static const std::string path = scratch_path();
   FILE *f = fopen(path.c_str(), "wb");
   if (!f)
      return 0;
   fwrite(data, 1, size, f);
   fclose(f);
   exercise(path.c_str());
   return 0;
}

#ifdef PCX_REPLAY
int main(int argc, char *argv[])
{
   for (int i = 1; i < argc; i++) {
      FILE *f = fopen(argv[i], "rb");
      if (!f) {
         perror(argv[i]);
         return 2;
      }
      std::vector<std::uint8_t> bytes;
      int c;
      while ((c = fgetc(f)) != EOF)
         bytes.push_back(static_cast<std::uint8_t>(c));
      fclose(f);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
   }
   unlink(scratch_path().c_str());
   std::printf("replayed %d inputs\n", argc - 1);
   return 0;
}
#endif
