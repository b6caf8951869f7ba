/*
 * Loading a picture, checked.
 *
 * The library's PCX reader believes the file. Given a header whose size
 * does not fit the data, it makes up pixels from bytes that are not there,
 * or spins for minutes; given a picture that ends too soon, it reads on
 * past the end and keeps what it made of nothing. So each file is looked
 * at first, and then read by the library's own reader through functions
 * of the program's. The first byte it asks for past the end refuses the
 * picture there and then: the reader is left at once, before it fills the
 * rest of the picture with nothing and converts it to the screen's depth
 * (for a 49 MB file that had taken 11 to 15 s and 3.6 GB). What the reader
 * accepts this way is exactly what it reads right: its pixels and palette
 * are the file's.
 *
 * A FIFO or a device is refused at once, where opening a FIFO could wait
 * for ever, and a stop signal cuts the reading short wherever it comes.
 */
#include "load_picture.hpp"

#include "stop_signals.hpp"

#include <fcntl.h>
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* ---- The file, as the library's reader sees it ---- */

/* A PCX file on its way into the library's reader. */
struct pcx_reads {
   FILE *file;
   jmp_buf cut_short; /* where a stop signal or the file's end leaves the
                         reader */
};

/* A stop signal, or a read past the end of the file, leaves the reader at
 * once, from inside one of these functions: its loop over the picture's
 * lines would otherwise run to the end, file or no file. Nothing of the
 * library's is left halfway there; the picture it was making goes with
 * the program, which ends with the picture refused or by the signal. */
static void leave_if_stopped(struct pcx_reads *r)
{
   if (stop_signal())
      longjmp(r->cut_short, 1);
}

static void leave_past_end(struct pcx_reads *r)
{
   longjmp(r->cut_short, 1);
}

static int pcx_getc(void *userdata)
{
   struct pcx_reads *r = (struct pcx_reads *)userdata;
   leave_if_stopped(r);
   int c = getc_unlocked(r->file);
   if (c == EOF)
      leave_past_end(r);
   return c;
}

static int pcx_ungetc(int c, void *userdata)
{
   return ungetc(c, ((struct pcx_reads *)userdata)->file);
}

static long pcx_fread(void *p, long n, void *userdata)
{
   struct pcx_reads *r = (struct pcx_reads *)userdata;
   leave_if_stopped(r);
   long got = (long)fread(p, 1, n, r->file);
   if (got < n)
      leave_past_end(r);
   return got;
}

/* At the end when no byte is left, as for the library's own files. */
static int pcx_feof(void *userdata)
{
   struct pcx_reads *r = (struct pcx_reads *)userdata;
   leave_if_stopped(r);
   int c = getc_unlocked(r->file);
   return c == EOF || ungetc(c, r->file) == EOF;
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

/* The reader writes nothing. */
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

/* ---- The header, checked ---- */

/* What the reader takes from a PCX header. */
struct pcx_header {
   int encoded;     /* byte 2: 1 run-length encoded, 0 plain */
   int planes;      /* byte 65 */
   long long width; /* from the corners at bytes 4 to 11 */
   long long height;
   long long line; /* bytes 66 and 67: the bytes of one plane's line */
   long long scan; /* the bytes of a line of every plane */
};

/* Reads the header of `file`, of `size` bytes, into `p`; whether it
 * describes a picture the reader can read from the file. */
static int read_header(FILE *file, long long size, struct pcx_header *p)
{
   unsigned char h[128];
   if (fread(h, 1, sizeof(h), file) != sizeof(h))
      return 0;
   p->encoded = h[2];
   p->planes = h[65];
   p->width = (h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1;
   p->height = (h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1;
   p->line = h[66] | h[67] << 8;
   p->scan = p->line * p->planes;
   /* A PCX file (byte 0 is 10). The reader takes any encoding byte as 1:
    * only 1 and 0 (plain, checked below) mean what it reads. */
   if (h[0] != 10 || (p->encoded != 1 && p->encoded != 0))
      return 0;
   /* Other bit depths than 8 a plane, and plane counts other than 1 (with
    * a palette) and 3 (true colour), the reader refuses itself. */
   /* At least one pixel, and a 32-bit copy whose bytes an int can count,
    * as the library counts them. */
   if (p->width < 1 || p->height < 1 || p->width * p->height * 4 > INT_MAX)
      return 0;
   /* Each line holds at least the width; the rest of it is padding, which
    * the reader skips. */
   if (p->line < p->width)
      return 0;
   /* No two bytes of data make more than 63 pixels: a file too short for
    * that holds too little. This also bounds the reader's time by the
    * file's size. */
   return 2 * p->scan * p->height <= 63 * (size - 128);
}

/* ---- Plain data, read as the reader reads it ---- */

/* The reader decodes plain data as run-length data all the same: a byte
 * with both top bits set repeats the next byte by its low six bits, cut at
 * the end of the line (`scan` bytes), and any other byte is one pixel. Plain
 * data reads right when that reading gives every pixel the byte the file
 * holds for it, and when a palette (one plane), looked for from where the
 * reading ends, is the one after the plain data: no byte 12 lies between
 * where the two readings end.
 *
 * The run-length reading goes through `file`; the plain bytes are read
 * beside it by their position, in blocks. */
struct plain_bytes {
   int fd;
   long long start; /* file position of buf[0] */
   int count;       /* bytes in buf */
   unsigned char buf[4096];
};

/* The byte at file position `at`, or EOF. */
static int plain_byte(struct plain_bytes *b, long long at)
{
   if (at < b->start || at >= b->start + b->count) {
      const ssize_t got = pread(b->fd, b->buf, sizeof(b->buf), (off_t)at);
      b->start = at;
      b->count = got > 0 ? (int)got : 0;
      if (b->count == 0)
         return EOF;
   }
   return b->buf[at - b->start];
}

static int plain_data_reads_right(FILE *file, const struct pcx_header *p)
{
   struct plain_bytes plain;
   plain.fd = fileno(file);
   plain.start = 0;
   plain.count = 0;
   long long rle_end = 128;
   for (long long y = 0; y < p->height; y++) {
      const long long line_at = 128 + y * p->scan;
      for (long long x = 0; x < p->scan;) {
         int value = getc_unlocked(file), repeat = 1;
         rle_end++;
         if (value != EOF && value >= 0xC0) {
            repeat = value & 0x3F;
            value = getc_unlocked(file);
            rle_end++;
         }
         if (value == EOF || stop_signal())
            return 0;
         for (; repeat > 0 && x < p->scan; repeat--, x++)
            if (x % p->line < p->width &&
                plain_byte(&plain, line_at + x) != value)
               return 0;
      }
   }
   const long long plain_end = 128 + p->scan * p->height;
   const long long from = rle_end < plain_end ? rle_end : plain_end;
   const long long to = rle_end < plain_end ? plain_end : rle_end;
   for (long long at = from; p->planes == 1 && at < to; at++) {
      const int c = plain_byte(&plain, at);
      if (c == 12)
         return 0;
      if (c == EOF)
         break;
   }
   return 1;
}

/* ---- The picture ---- */

BITMAP *load_picture(const char *path)
{
   static const PACKFILE_VTABLE reads = {pcx_fclose, pcx_getc, pcx_ungetc,
                                         pcx_fread,  pcx_putc, pcx_fwrite,
                                         pcx_fseek,  pcx_feof, pcx_ferror};
   struct pcx_reads r;
   struct pcx_header header;
   struct stat st;
   PALETTE palette;
   PACKFILE *f;
   BITMAP *picture;

   /* Opened without waiting: a FIFO with no writer would keep open()
    * waiting for ever, where this way it reads as empty and is refused at
    * once. The size is the file's own (0 for a FIFO or a device, which the
    * header's check refuses). */
   r.file = NULL;
   const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
   if (fd < 0)
      return NULL;
   if (fstat(fd, &st) != 0 || !(r.file = fdopen(fd, "rb"))) {
      close(fd);
      return NULL;
   }
   /* The library picks its reader by the name's extension. The names the
    * program asks for are PCX names, but a path cut short to fit its
    * buffer may end otherwise: that is left to the library, which refuses
    * it as it would. */
   if (ustricmp(get_extension(path), "pcx") != 0) {
      fclose(r.file);
      return load_bitmap(path, NULL);
   }
   const int ok = read_header(r.file, (long long)st.st_size, &header) &&
                  (header.encoded || plain_data_reads_right(r.file, &header));
   if (!ok || fseek(r.file, 0, SEEK_SET) != 0 ||
       !(f = pack_fopen_vtable(&reads, &r))) {
      fclose(r.file);
      return NULL;
   }
   /* The reader fills in the palette only if it finds one; one it does not
    * find must not leave the stack's garbage to be converted. */
   memset(palette, 0, sizeof(palette));
   if (setjmp(r.cut_short)) {
      pack_fclose(f);
      return NULL;
   }
   picture = load_pcx_pf(f, palette);
   pack_fclose(f);
   return picture;
}
