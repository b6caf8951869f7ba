/* Preloaded into the program by the tests: the n-th allocation of at least
 * FAILALLOC_MIN bytes (n = FAILALLOC_NTH) returns NULL, as when memory runs
 * out, and the size is written to the file FAILALLOC_REPORT. Allocations
 * are counted by malloc, calloc and realloc alike, from every thread (the
 * library's input thread allocates too), so that exactly one fails.
 *
 * The allocations themselves go to the C library's own functions by their
 * internal names, not through dlsym, which itself calls calloc. */
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t n, size_t size);
extern void *__libc_realloc(void *old, size_t size);

static long nth;
static atomic_long seen;
static size_t min_size;
static const char *report;

__attribute__((constructor)) static void setup(void)
{
   const char *n = getenv("FAILALLOC_NTH"), *m = getenv("FAILALLOC_MIN");
   nth = n ? atol(n) : 0;
   min_size = m ? (size_t)atol(m) : 0;
   report = getenv("FAILALLOC_REPORT");
}

/* Whether this allocation of `size` bytes is the one to fail. */
static int fails(size_t size)
{
   if (nth <= 0 || size < min_size || atomic_fetch_add(&seen, 1) + 1 != nth)
      return 0;
   if (report) {
      FILE *f = fopen(report, "w");
      if (f) {
         fprintf(f, "%zu\n", size);
         fclose(f);
      }
   }
   return 1;
}

void *malloc(size_t size)
{
   return fails(size) ? NULL : __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
   if (n && size > SIZE_MAX / n)
      return __libc_calloc(n, size); /* past SIZE_MAX: the C library refuses */
   return fails(n * size) ? NULL : __libc_calloc(n, size);
}

void *realloc(void *old, size_t size)
{
   return fails(size) ? NULL : __libc_realloc(old, size);
}
