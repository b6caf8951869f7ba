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
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A PCX file on its way into the library's loader, which reads it through
 * the functions below: they note whether it asked for a byte past the end. */
struct pcx_reads {
   FILE *file;
   int past_end;
};

static int pcx_getc(void *userdata)
{
   struct pcx_reads *r = (struct pcx_reads *)userdata;
   int c = getc_unlocked(r->file);
   if (c == EOF)
      r->past_end = 1;
   return c;
}

static int pcx_ungetc(int c, void *userdata)
{
   return ungetc(c, ((struct pcx_reads *)userdata)->file);
}

static long pcx_fread(void *p, long n, void *userdata)
{
   struct pcx_reads *r = (struct pcx_reads *)userdata;
   long got = (long)fread(p, 1, n, r->file);
   if (got < n)
      r->past_end = 1;
   return got;
}

/* At the end when no byte is left, as for the library's own files. */
static int pcx_feof(void *userdata)
{
   FILE *file = ((struct pcx_reads *)userdata)->file;
   int c = getc_unlocked(file);
   return c == EOF || ungetc(c, file) == EOF;
}

static int pcx_fseek(void *userdata, int offset)
{
   return fseek(((struct pcx_reads *)userdata)->file, offset, SEEK_CUR) ? -1
                                                                        : 0;
}

static int pcx_ferror(void *userdata)
{
   return ferror(((struct pcx_reads *)userdata)->file);
}

static int pcx_fclose(void *userdata)
{
   return fclose(((struct pcx_reads *)userdata)->file);
}

/* Nothing is ever written. */
static int pcx_putc(int c, void *userdata)
{
   (void)c;
   (void)userdata;
   return EOF;
}

static long pcx_fwrite(const void *p, long n, void *userdata)
{
   (void)p;
   (void)n;
   (void)userdata;
   return 0;
}

/* The library's PCX reader, given only files it reads cleanly and right,
 * and its picture kept only when it read no further than the file goes.
 * That reader believes the header: a huge or inverted size or a wild line
 * length make it write past its buffers or spin for seconds, and pixel
 * data or a palette that ends too soon makes it make up pixels from bytes
 * that are not there. */
static BITMAP *load_checked_pcx(const char *path)
{
   static const PACKFILE_VTABLE reads = {pcx_fclose, pcx_getc, pcx_ungetc,
                                         pcx_fread,  pcx_putc, pcx_fwrite,
                                         pcx_fseek,  pcx_feof, pcx_ferror};
   struct pcx_reads r = {NULL, 0};
   PALETTE palette;
   unsigned char h[128];
   long size = 0;
   long long line, scan, i;
   int width, height, c, ok;
   PACKFILE *f;
   BITMAP *picture;

   /* The library picks its reader by the name's extension, as for a path
    * cut short: only a PCX name gets this one. */
   if (ustricmp(get_extension(path), "pcx") != 0)
      return load_bitmap(path, NULL);
   if (!(r.file = fopen(path, "rb")))
      return NULL;
   ok = fread(h, 1, sizeof(h), r.file) == sizeof(h) &&
        fseek(r.file, 0, SEEK_END) == 0 && (size = ftell(r.file)) >= 0 &&
        fseek(r.file, 128, SEEK_SET) == 0;
   /* 8 bits per plane (byte 3), in one plane or three; run-length encoded
    * (byte 2 is 1), or plain (0), which the reader decodes as run-length
    * data all the same. */
   ok = ok && h[0] == 10 && (h[2] == 1 || h[2] == 0) && h[3] == 8 &&
        (h[65] == 1 || h[65] == 3);
   width = (h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1;
   height = (h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1;
   ok = ok && width >= 1 && height >= 1;
   /* The 32-bit copy of the picture must fit in what an int can count. */
   ok = ok && (long long)width * height * 4 <= INT_MAX;
   /* Lines hold the width, padded by at most one byte to an even length. */
   line = h[66] | h[67] << 8;
   ok = ok && line >= width && line <= width + 1;
   /* Each line, all its planes (`scan` bytes), is decoded on its own: a
    * byte with both top bits set repeats the next byte up to 63 times, cut
    * at the line's end, and any other byte is one pixel. So no two bytes of
    * data make more than 63 pixels, and a file too short for that holds too
    * little. */
   scan = line * h[65];
   ok = ok && 2 * scan * height <= 63LL * (size - 128);
   /* Plain data reads right only if none of it reads as a run. */
   for (i = 0; ok && h[2] == 0 && i < scan * height; i++)
      ok = (c = getc_unlocked(r.file)) != EOF && c < 0xC0;
   if (!ok || fseek(r.file, 0, SEEK_SET) != 0 ||
       !(f = pack_fopen_vtable(&reads, &r))) {
      fclose(r.file);
      return NULL;
   }
   /* A palette the reader cannot find it leaves as it was: blank. */
   memset(palette, 0, sizeof(palette));
   picture = load_pcx_pf(f, palette);
   pack_fclose(f);
   if (picture && r.past_end) {
      destroy_bitmap(picture);
      picture = NULL;
   }
   return picture;
}

/* The stop signal that has come (SIGINT, SIGQUIT or SIGTERM), or 0. */
static volatile sig_atomic_t stop_signal = 0;

/* Only notes the signal: the frame loop sees it and ends the run. Nothing
 * else the program could do here is safe inside a signal handler. */
static void note_stop_signal(int sig)
{
   stop_signal = sig;
}

/* Whether `sig` is ignored, as a shell leaves SIGINT and SIGQUIT ignored in
 * the programs it starts in the background. Reading the disposition leaves
 * it as it is. */
static int is_ignored(int sig)
{
   struct sigaction now;
   return sigaction(sig, NULL, &now) == 0 && now.sa_handler == SIG_IGN;
}

/* Makes `sig` end the run through the normal shutdown, or keeps it ignored.
 * Interrupted system calls go on, so that no read fails because of it. */
static void catch_stop_signal(int sig, int ignored)
{
   struct sigaction act;
   memset(&act, 0, sizeof(act));
   act.sa_handler = ignored ? SIG_IGN : note_stop_signal;
   act.sa_flags = SA_RESTART;
   sigemptyset(&act.sa_mask);
   sigaction(sig, &act, NULL);
}

/* Holds SIGINT, SIGQUIT and SIGTERM back, keeping the mask they had in
 * `was`; one that comes meanwhile waits until the mask is put back. */
static void hold_stop_signals(sigset_t *was)
{
   sigset_t held;
   sigemptyset(&held);
   sigaddset(&held, SIGINT);
   sigaddset(&held, SIGQUIT);
   sigaddset(&held, SIGTERM);
   pthread_sigmask(SIG_BLOCK, &held, was);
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

   /* Ctrl+C, SIGQUIT and SIGTERM end the run as a key does, and then the
    * program by that signal. The library installs handlers of its own for
    * them as it starts, so what the program was started with is read first
    * (a signal ignored then stays ignored), and they are held back until
    * the program's own handlers are in place. */
   const int sigint_ignored = is_ignored(SIGINT);
   const int sigquit_ignored = is_ignored(SIGQUIT);
   const int sigterm_ignored = is_ignored(SIGTERM);
   sigset_t signal_mask;
   hold_stop_signals(&signal_mask);

   /* Start the library (silently: nothing can show a message yet). */
   if (allegro_init() != 0)
      return 1;
   catch_stop_signal(SIGINT, sigint_ignored);
   catch_stop_signal(SIGQUIT, sigquit_ignored);
   catch_stop_signal(SIGTERM, sigterm_ignored);
   pthread_sigmask(SIG_SETMASK, &signal_mask, NULL);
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
   source_image = load_checked_pcx(path);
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
   mask_image = load_checked_pcx(path);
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

   /* Draw, show and erase the sprite at the mouse until a key is pressed
    * or a stop signal comes. */
   while (!stop_signal && !keypressed()) {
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

   /* After a stop signal, shut the library down and end by that signal. */
   if (stop_signal) {
      const int sig = stop_signal;
      allegro_exit();
      signal(sig, SIG_DFL);
      raise(sig);
   }
   return 0;
}
END_OF_MAIN()
