/*
 * veilsprite: per-pixel translucency with Allegro 4.
 *
 * A 32-bit copy of one picture gets an alpha channel made from the
 * brightness of a second picture. That sprite then follows the mouse over a
 * darkened, blue-tinted copy of the first picture, blended 112 times a frame,
 * until any key is pressed.
 *
 * Usage: veilsprite [15|16|24|32]
 */

#include <allegro.h>

#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the PCX file at `path`, without decoding it, and says whether the
 * library's loader reads it cleanly and right. That loader believes the
 * header: a huge or inverted size, a wild line length or pixel data that
 * ends too soon make it write past its buffers, spin for seconds or make up
 * pixels, and a one-plane picture whose palette it cannot find leaves it
 * reading uninitialised memory. */
static int pcx_is_loadable(const char *path)
{
   /* The data is read in blocks, with room after each for a word of stop
    * bytes. Words are tested through masks: `top` holds each byte's top
    * bit, and `even` the bytes at offsets 0, 2, 4 and 6 of a word read from
    * memory, whatever the machine's byte order. */
   enum { block = 65536 };
   static const unsigned char alternate[8] = {0xFF, 0, 0xFF, 0,
                                              0xFF, 0, 0xFF, 0};
   const uint64_t top = 0x8080808080808080, ones = 0x0101010101010101;
   unsigned char h[128], b[block + 8], *marker = NULL;
   uint64_t w, even;
   long size = 0, at = 128, n, i = 0, j, scan, x = 0, count;
   int width, height, planes, line, runs = 0, ok;
   FILE *f = fopen(path, "rb");

   if (!f)
      return 0;
   memcpy(&even, alternate, sizeof(even));
   ok = fread(h, 1, sizeof(h), f) == sizeof(h) && fseek(f, 0, SEEK_END) == 0 &&
        (size = ftell(f)) >= 0 && fseek(f, 128, SEEK_SET) == 0;
   /* 8 bits per plane (byte 3); run-length encoded (byte 2 is 1), or plain
    * (0), which the loader decodes as run-length data all the same. */
   ok = ok && h[0] == 10 && (h[2] == 1 || h[2] == 0) && h[3] == 8;
   width = (h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1;
   height = (h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1;
   planes = h[65];
   line = h[66] | h[67] << 8;
   ok = ok && (planes == 1 || planes == 3) && width >= 1 && height >= 1;
   /* The 32-bit copy of the picture must fit in what an int can count. */
   ok = ok && (long long)width * height * 4 <= INT_MAX;
   /* Lines hold the width, padded by at most one byte to an even length. */
   ok = ok && line >= width && line <= width + 1;
   /* The pixel data, read in blocks, a line at a time as the loader reads
    * it: a byte with both top bits set repeats the next byte as often as
    * its low six bits say, any other byte is one pixel, and a run that goes
    * past the end of a line (`scan` bytes, every plane's line) is cut
    * there. `at` is the place in the file of the block's first byte, and
    * at + i that of the next byte to read, past the block when a run's
    * count ends it.
    *
    * In a word w, w & (w << 1) & top keeps the top bit of each byte that
    * has both top bits set: the shift moves every byte's bit 6 to its bit 7
    * (and its bit 7 to bit 0 of the byte above it, which the mask drops),
    * so each byte is tested on its own and the byte order does not matter. */
   scan = (long)line * planes;
   while (ok && height > 0 && (n = (long)fread(b, 1, block, f)) > i) {
      /* Stop bytes: a stretch of pixels ends at the data's end. */
      memset(b + n, 0xC0, 8);
      while (i < n) {
         if (b[i] < 0xC0) {
            /* A stretch of pixels up to the next run byte: a word at a
             * time while the word holds none, then a byte at a time. */
            j = i + 1;
            if (b[j] < 0xC0) {
               for (;; j += 8) {
                  memcpy(&w, b + j, sizeof(w));
                  if (w & (w << 1) & top)
                     break;
               }
               while (b[j] < 0xC0)
                  j++;
            }
            /* Its pixels end whole lines, or the last one, which ends the
             * data after its last byte. */
            x += j - i;
            i = j;
            if (x >= scan) {
               if (x / scan >= height) {
                  i -= x - height * scan;
                  height = 0;
                  break;
               }
               height -= x / scan;
               x %= scan;
            }
         }
         else {
            /* Runs in a row, four at a time while a word holds four (a
             * byte at each even offset has both top bits set) and they
             * end no line: their counts are added up in the word's top
             * byte by the multiplication, which cannot carry as four
             * counts make at most 252. */
            runs = 1;
            if (b[i + 2] >= 0xC0)
               while (n - i >= 8) {
                  memcpy(&w, b + i, sizeof(w));
                  if ((w & (w << 1) & top & even) != (top & even))
                     break;
                  count =
                      (long)(((w & even & 0x3F3F3F3F3F3F3F3F) * ones) >> 56);
                  if (x + count >= scan)
                     break;
                  x += count;
                  i += 8;
               }
            /* Then one run, cut at the end of its line. */
            if (i < n && b[i] >= 0xC0) {
               x += b[i] & 0x3F;
               i += 2;
               if (x >= scan) {
                  x = 0;
                  if (--height == 0)
                     break;
               }
            }
         }
      }
      at += n;
      i -= n;
   }
   /* Every line is there; plain data reads right only without runs. */
   at += i;
   ok = ok && height == 0 && at <= size && (h[2] == 1 || !runs);
   /* One plane: the first byte 12 after the pixel data (whatever lies
    * between is skipped) marks the 768-byte palette. */
   if (ok && planes == 1) {
      ok = fseek(f, at, SEEK_SET) == 0;
      while (ok && !marker && (n = (long)fread(b, 1, block, f)) > 0)
         if (!(marker = (unsigned char *)memchr(b, 12, n)))
            at += n;
      ok = ok && marker && size - (at + (marker - b)) > 768;
   }
   fclose(f);
   return ok;
}

/* Whether `sig` is ignored, as a shell leaves SIGINT and SIGQUIT ignored in
 * the programs it starts in the background. */
static int is_ignored(int sig)
{
   void (*handler)(int) = signal(sig, SIG_IGN);
   signal(sig, handler);
   return handler == SIG_IGN;
}

int main(int argc, char *argv[])
{
   /* Preference order when no depth is given; 0 ends the list. */
   static const int color_depths[] = {16, 15, 32, 24, 0};
   BITMAP *source_image, *mask_image, *sprite, *buffer, *background;
   char path[256];
   int depth = -1;
   int ret = 0;
   int x, y, w, h;

   /* The library catches these signals to shut itself down and then end
    * the program by them. One that was ignored when the program started
    * would not end it, and the frame loop would go on drawing with the
    * library gone: such a signal stays ignored. */
   const int sigint_ignored = is_ignored(SIGINT);
   const int sigquit_ignored = is_ignored(SIGQUIT);

   /* Start the library (silently: nothing can show a message yet). */
   if (allegro_init() != 0)
      return 1;
   if (sigint_ignored)
      signal(SIGINT, SIG_IGN);
   if (sigquit_ignored)
      signal(SIGQUIT, SIG_IGN);
   install_keyboard();
   install_mouse();
   install_timer();

   /* Read the optional colour depth, allowing one leading '-' or '/'. */
   if (argc > 1) {
      if (argv[1][0] == '-' || argv[1][0] == '/')
         argv[1]++;
      depth = atoi(argv[1]);
      if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
         allegro_message("Invalid color depth '%s'\n", argv[1]);
         return 1;
      }
   }

   /* Set 640x480 at the requested depth, or at the first one that works. */
   if (depth > 0) {
      set_color_depth(depth);
      ret = set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0);
   }
   else {
      for (int i = 0; color_depths[i]; i++) {
         depth = color_depths[i];
         set_color_depth(depth);
         ret = set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0);
         if (ret == 0)
            break;
      }
   }
   if (ret != 0) {
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Error setting %d bit graphics mode\n%s\n", depth,
                      allegro_error);
      return 1;
   }

   /* Load the first picture beside the executable, at the screen's depth. */
   replace_filename(path, argv[0], "allegro.pcx", sizeof(path));
   source_image = pcx_is_loadable(path) ? load_bitmap(path, NULL) : NULL;
   if (!source_image) {
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Error reading %s!\n", path);
      return 1;
   }

   /* Everything made or loaded from here to the alpha pass is 32-bit. */
   set_color_depth(32);
   sprite = create_bitmap(source_image->w, source_image->h);
   if (!sprite) {
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Out of memory: cannot create a %dx%d bitmap\n",
                      source_image->w, source_image->h);
      return 1;
   }
   blit(source_image, sprite, 0, 0, 0, 0, source_image->w, source_image->h);

   /* Load the second picture; only its brightness is used. */
   replace_filename(path, argv[0], "mysha.pcx", sizeof(path));
   mask_image = pcx_is_loadable(path) ? load_bitmap(path, NULL) : NULL;
   if (!mask_image) {
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Error reading %s!\n", path);
      return 1;
   }

   /* Write the sprite's alpha from the mask's brightness. In this mode a
    * putpixel into a 32-bit bitmap replaces only the pixel's alpha byte. */
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_write_alpha_blender();
   for (y = 0; y < sprite->h; y++) {
      for (x = 0; x < sprite->w; x++) {
         int c = getpixel(mask_image, x, y);
         int a = (getr(c) + getg(c) + getb(c)) / 2;
         /* Only the brighter half of the mask shows: alpha 0 to 254. */
         a = (a < 128) ? 0 : a - 128;
         putpixel(sprite, x, y, a);
      }
   }
   destroy_bitmap(mask_image);
   set_color_depth(depth);

   /* Darken and blue-tint the picture by multiplying it with one colour. */
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_multiply_blender(0, 0, 0, 255);
   rectfill(source_image, 0, 0, source_image->w - 1, source_image->h - 1,
            makecol(32, 16, 128));
   solid_mode();

   /* Stretch it over the whole back buffer and caption it. */
   buffer = create_bitmap(SCREEN_W, SCREEN_H);
   if (!buffer) {
      /* Leaving the graphics mode sets SCREEN_W and SCREEN_H to 0. */
      w = SCREEN_W;
      h = SCREEN_H;
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Out of memory: cannot create a %dx%d bitmap\n", w, h);
      return 1;
   }
   stretch_blit(source_image, buffer, 0, 0, source_image->w, source_image->h, 0,
                0, SCREEN_W, SCREEN_H);
   textprintf_ex(buffer, font, 0, 0, makecol(255, 255, 255), -1, "%dx%d, %dbpp",
                 SCREEN_W, SCREEN_H, depth);
   destroy_bitmap(source_image);

   /* Keep a clean copy of the backdrop for erasing the sprite. */
   background = create_bitmap(SCREEN_W, SCREEN_H);
   if (!background) {
      /* Leaving the graphics mode sets SCREEN_W and SCREEN_H to 0. */
      w = SCREEN_W;
      h = SCREEN_H;
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      allegro_message("Out of memory: cannot create a %dx%d bitmap\n", w, h);
      return 1;
   }
   blit(buffer, background, 0, 0, 0, 0, SCREEN_W, SCREEN_H);

   /* A 32-bit sprite drawn translucently now uses its own alpha. */
   set_alpha_blender();

   /* Draw, show and erase the sprite at the mouse until a key is pressed. */
   while (!keypressed()) {
      x = mouse_x - sprite->w / 2;
      y = mouse_y - sprite->h / 2;

      /* Each draw blends over the one before, so the opacity builds up. */
      for (int i = 0; i < 112; i++)
         draw_trans_sprite(buffer, sprite, x, y);

      /* Show the frame, then restore the sprite's rectangle (clipped as the
       * draws were) so the next frame starts from the clean backdrop. */
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      blit(background, buffer, x, y, x, y, sprite->w, sprite->h);
   }

   /* Shut down: drop the waiting keys and free the bitmaps. */
   clear_keybuf();
   destroy_bitmap(background);
   destroy_bitmap(sprite);
   destroy_bitmap(buffer);

   return 0;
}
END_OF_MAIN()
