/* Preloaded into the program by the tests: the n-th allocation of at least
 * FAILALLOC_MIN bytes (n = FAILALLOC_NTH) returns NULL, as when memory runs
 * out, and the size is written to the file FAILALLOC_REPORT. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);

static long nth, seen;
static size_t min_size;
static const char *report;

__attribute__((constructor)) static void setup(void)
{
   const char *n = getenv("FAILALLOC_NTH"), *m = getenv("FAILALLOC_MIN");
   nth = n ? atol(n) : 0;
   min_size = m ? (size_t)atol(m) : 0;
   report = getenv("FAILALLOC_REPORT");
}

void *malloc(size_t size)
{
   if (nth > 0 && size >= min_size && ++seen == nth) {
      if (report) {
         FILE *f = fopen(report, "w");
         if (f) {
            fprintf(f, "%zu\n", size);
            fclose(f);
         }
      }
      return NULL;
   }
   return __libc_malloc(size);
}
