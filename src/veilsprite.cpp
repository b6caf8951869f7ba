/*
 * veilsprite: per-pixel translucency with Allegro 4.
 *
 * A 32-bit copy of one picture gets an alpha channel made from the
 * brightness of a second picture. That sprite then follows the mouse over a
 * darkened, blue-tinted copy of the first picture, blended 112 times a frame,
 * until any key is pressed.
 *
 * Usage: veilsprite [15|16|24|32]
 *
 * The stages carry the names of the sections of docs/how-it-works.md, which
 * shows what each one does to the pixels, at every depth.
 *
 * Lines marked `defence` are not the technique: they keep a run on a real
 * desktop safe (a stop signal, a lost display, a picture the library would
 * misread), and each lives beside this file, one to a file. The library's
 * shared memory needs no line here: shared_memory.cpp marks it for removal
 * as the library attaches it. To take the technique away, leave the marked
 * calls out and load the pictures with the library's load_bitmap(path,
 * NULL).
 */

#include <allegro.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "load_picture.hpp"
#include "lost_display.hpp"
#include "stop_signals.hpp"

/* A failure once a graphics mode has been tried: back to text mode, so that
 * the message can be read, then the message; main then returns 1. */
static int fail(const char *format, ...)
{
   char message[512];
   va_list args;
   va_start(args, format);
   vsnprintf(message, sizeof(message), format, args);
   va_end(args);
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   allegro_message("%s", message);
   return 1;
}

int main(int argc, char *argv[])
{
   /* Preference order when no depth is given; 0 ends the list. */
   static const int color_depths[] = {16, 15, 32, 24, 0};
   BITMAP *source_image, *mask_image, *sprite, *buffer, *background;
   char path[256];
   int depth = -1;
   int ret = 0;
   int x, y;

   /* ---- Start-up ---- */

   /* Start the library (silently: nothing can show a message yet), with
    * the keyboard and the mouse, which the library reads on a thread of
    * its own from here on. The timer adds the library's timer thread; the
    * program itself uses no timer (frames follow as fast as they draw), so
    * it is there only for what a program adds next: install_int, rest. */
   hold_stop_signals(); /* defence */
   if (allegro_init() != 0)
      return 1;
   catch_stop_signals();            /* defence */
   end_at_once_when_display_lost(); /* defence */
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
   if (ret != 0)
      return fail("Error setting %d bit graphics mode\n%s\n", depth,
                  allegro_error);

   /* ---- 1. The two pictures ---- */

   /* The first picture, from beside the executable, at the screen's depth:
    * the backdrop, and the sprite's colours. The library's load_bitmap
    * loads it; load_picture checks the file first and refuses one that
    * the library would read wrongly. */
   replace_filename(path, argv[0], "allegro.pcx", sizeof(path));
   source_image = load_picture(path); /* defence: load_bitmap(path, NULL) */
   end_if_stopped();                  /* defence */
   if (!source_image)
      return fail("Error reading %s!\n", path);

   /* The sprite is a 32-bit copy of it: only a 32-bit pixel has a byte
    * left over for alpha. The current depth is global: everything made or
    * loaded until it is set back is 32-bit. */
   set_color_depth(32);
   sprite = create_bitmap(source_image->w, source_image->h);
   if (!sprite)
      return fail("Out of memory: cannot create a %dx%d bitmap\n",
                  source_image->w, source_image->h);
   blit(source_image, sprite, 0, 0, 0, 0, source_image->w, source_image->h);

   /* The second picture gives the sprite its shape, by its brightness.
    * It is loaded at 32 bits, after the switch, on purpose: getr, getg and
    * getb below take a colour apart by the current depth, so the mask must
    * be of that depth. NOTE: a one-plane (palette) PCX, as the shipped
    * mask is, is read in 64 levels of grey, so its alphas below 45 are only
    * 0, 5, 11, 17, 23, 29, 35 and 41. */
   replace_filename(path, argv[0], "mysha.pcx", sizeof(path));
   mask_image = load_picture(path); /* defence: load_bitmap(path, NULL) */
   end_if_stopped();                /* defence */
   if (!mask_image)
      return fail("Error reading %s!\n", path);

   /* ---- 2. Brightness becomes alpha ---- */

   /* With the write-alpha blender in translucent mode, a putpixel into a
    * 32-bit bitmap replaces only the pixel's alpha byte, keeping its
    * colour: the "colour" putpixel is given is the alpha itself. NOTE: in
    * solid mode the same call would write the number a as a whole pixel,
    * its colour lost and its alpha 0. */
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_write_alpha_blender();
   for (y = 0; y < sprite->h && !stop_signal() /* defence */; y++) {
      for (x = 0; x < sprite->w; x++) {
         int c = getpixel(mask_image, x, y);
         int a = (getr(c) + getg(c) + getb(c)) / 2;
         /* Half the unweighted sum, less 128, and 0 below that: a grey of
          * 86 and up gets an alpha (1 to 254, never 255); anything darker
          * gets 0 and is never drawn, and so does pure red, green or blue
          * (a sum of 255). Only the mask's brightness counts, not its hue. */
         a = (a < 128) ? 0 : a - 128;
         putpixel(sprite, x, y, a);
      }
   }
   end_if_stopped(); /* defence */
   destroy_bitmap(mask_image);
   /* Back to the screen's depth, so that the buffers below are made at it
    * and makecol packs the tint and the caption's white for it. */
   set_color_depth(depth);

   /* ---- 3. The tint ---- */

   /* Darken and blue-tint the picture by multiplying every pixel with one
    * colour: each channel becomes channel * tint / 256, in the whole steps
    * of the screen's depth. The multiply blender takes no colour of its own
    * (the first three arguments); the fourth, 255, applies the product in
    * full. The mode is still the alpha pass's; it is set again here, as
    * this stage needs it. */
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_multiply_blender(0, 0, 0, 255);
   rectfill(source_image, 0, 0, source_image->w - 1, source_image->h - 1,
            makecol(32, 16, 128));
   /* The drawing mode steers only the primitives (putpixel, rectfill and
    * the like): stretch_blit, the text, blit and draw_trans_sprite below
    * draw the same in either mode. Solid is the library's normal state,
    * left as the program found it; draw_trans_sprite blends all the same,
    * by the blender alone. */
   solid_mode();

   /* Stretch it over the whole back buffer and caption it. */
   buffer = create_bitmap(SCREEN_W, SCREEN_H);
   if (!buffer)
      return fail("Out of memory: cannot create a %dx%d bitmap\n", SCREEN_W,
                  SCREEN_H);
   stretch_blit(source_image, buffer, 0, 0, source_image->w, source_image->h, 0,
                0, SCREEN_W, SCREEN_H);
   textprintf_ex(buffer, font, 0, 0, makecol(255, 255, 255), -1, "%dx%d, %dbpp",
                 SCREEN_W, SCREEN_H, depth);
   destroy_bitmap(source_image);

   /* Keep a clean copy of the backdrop for erasing the sprite. */
   background = create_bitmap(SCREEN_W, SCREEN_H);
   if (!background)
      return fail("Out of memory: cannot create a %dx%d bitmap\n", SCREEN_W,
                  SCREEN_H);
   blit(buffer, background, 0, 0, 0, 0, SCREEN_W, SCREEN_H);

   /* ---- 4. The frame ---- */

   /* The alpha blender draws a 32-bit sprite onto a bitmap of any depth,
    * each pixel with its own alpha as its opacity. */
   set_alpha_blender();

   /* Draw, show and erase the sprite at the mouse until a key is pressed
    * or a stop signal comes. */
   while (!stop_signal() /* defence */ && !keypressed()) {
      x = mouse_x - sprite->w / 2;
      y = mouse_y - sprite->h / 2;

      /* 5. 112 draws compound, each over the one before: a number of the
       * demo's own, enough to show that faint alpha builds up and where it
       * stops. A draw moves each channel by gap * (alpha + 1) / 256 whole
       * steps toward the sprite, rounded down where the sprite is the
       * brighter, so a channel stops short once that is below one step.
       * At 24 and 32 bits a step is 1 of 255: white over black at alpha 1
       * ends at 112 of 255, at alpha 16 at 240 or more. At 15 and 16 bits
       * a step is 8 of 255 (4 for 16-bit green) and alpha counts in steps
       * of 8: below alpha 7 nothing moves, and white over black stops a
       * step short of white at any alpha the mask gives, at 247 of 255
       * (251 for 16-bit green; 214 for 15-bit red, as the 15-bit blender
       * drops the middle bit of the sprite's red). */
      for (int i = 0; i < 112; i++)
         draw_trans_sprite(buffer, sprite, x, y);

      /* Show the frame, then restore the sprite's rectangle (clipped as the
       * draws were) so the next frame starts from the clean backdrop. */
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      blit(background, buffer, x, y, x, y, sprite->w, sprite->h);
   }

   /* ---- The end ---- */

   /* Drop the waiting keys and free the bitmaps; the library's exit hook
    * then leaves the graphics mode. After a stop signal the program ends
    * by that signal instead. */
   clear_keybuf();
   destroy_bitmap(background);
   destroy_bitmap(sprite);
   destroy_bitmap(buffer);
   end_if_stopped(); /* defence */
   return 0;
}
END_OF_MAIN()
