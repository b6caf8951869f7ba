/* Preloaded into veilsprite by the benchmark; the program is not changed.
 * Every blit onto the screen is one frame shown: at each, it notes the wall
 * clock, the main thread's CPU clock, and how many heap allocations the main
 * thread and all threads together have made so far. The file PROBE_REPORT is
 * made, empty, at the first frame; at exit the probe writes into it one line
 * per frame: "wall_ns cpu_ns main_allocations all_allocations", after a
 * first line with the wall clock at start (PROBE_T0, CLOCK_MONOTONIC
 * nanoseconds taken before exec), and says on standard error when it cannot
 * write it. */
#define _GNU_SOURCE
#include <allegro.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t n, size_t size);
extern void *__libc_realloc(void *p, size_t size);

#define MAX_FRAMES (1 << 20)

struct mark {
   long long wall, cpu, allocs, all_allocs;
};

static struct mark marks[MAX_FRAMES];
static long frames;
static long long allocations;
static long long all_allocations; /* updated atomically */
static __thread int on_main_thread;
static void (*real_blit)(BITMAP *, BITMAP *, int, int, int, int, int, int);

static long long ns(clockid_t clock)
{
   struct timespec t;
   clock_gettime(clock, &t);
   return t.tv_sec * 1000000000LL + t.tv_nsec;
}

__attribute__((constructor)) static void start(void)
{
   on_main_thread = 1;
}

static void count(void)
{
   __atomic_add_fetch(&all_allocations, 1, __ATOMIC_RELAXED);
   if (on_main_thread)
      allocations++;
}

void *malloc(size_t size)
{
   count();
   return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
   count();
   return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
   count();
   return __libc_realloc(p, size);
}

void blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int dest_x,
          int dest_y, int width, int height)
{
   if (!real_blit)
      *(void **)&real_blit = dlsym(RTLD_NEXT, "blit");
   real_blit(source, dest, source_x, source_y, dest_x, dest_y, width, height);
   if (dest == screen && on_main_thread && frames < MAX_FRAMES) {
      marks[frames].wall = ns(CLOCK_MONOTONIC);
      marks[frames].cpu = ns(CLOCK_THREAD_CPUTIME_ID);
      marks[frames].allocs = allocations;
      marks[frames].all_allocs =
          __atomic_load_n(&all_allocations, __ATOMIC_RELAXED);
      /* The first frame is shown: the file says so to the benchmark. */
      if (frames++ == 0 && getenv("PROBE_REPORT")) {
         const int fd = open(getenv("PROBE_REPORT"),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         if (fd >= 0)
            close(fd);
      }
   }
}

__attribute__((destructor)) static void report(void)
{
   const char *path = getenv("PROBE_REPORT"), *t0 = getenv("PROBE_T0");
   FILE *f;
   long i;
   if (!path)
      return;
   if (!(f = fopen(path, "w"))) {
      perror(path);
      return;
   }
   fprintf(f, "%s 0 0 0\n", t0 ? t0 : "0");
   for (i = 0; i < frames; i++)
      fprintf(f, "%lld %lld %lld %lld\n", marks[i].wall, marks[i].cpu,
              marks[i].allocs, marks[i].all_allocs);
   if (ferror(f) | fclose(f))
      fprintf(stderr, "frame probe: cannot write %s\n", path);
}
