/*
 * A lost display ends the program at once.
 *
 * When the connection to the X server breaks (the server ended as the user
 * logs out, or the connection cut by the window manager or `xkill`), Xlib
 * prints why and calls exit(1) on whichever thread met the broken
 * connection, often the library's input thread. exit then runs the
 * library's shutdown on that thread, which takes the screen apart while the
 * main thread goes on drawing on it: the main thread crashes, and the
 * library's crash handler turns that into an abort.
 *
 * There is nothing left to shut down cleanly: the window, its grabs and its
 * picture on the server go with the connection. So once Xlib has said why,
 * the program ends with _exit, which runs no exit handlers. Only the
 * library's System V shared-memory picture would outlive it, as the library
 * frees it in its shutdown: it is marked for removal first, and the system
 * frees it as the program and the server let go of it.
 */
#include "lost_display.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <stdlib.h>
#include <sys/shm.h>
#include <unistd.h>

/* Xlib's own handler: prints what broke, then calls exit(1). */
static XIOErrorHandler xlib_handler = NULL;
/* Set by the first thread that meets the broken connection. */
static std::atomic<int> lost(0);

/* Marks every shared-memory segment this process made for removal: the
 * system frees each once nothing has it attached any more. */
static void remove_own_shared_memory(void)
{
#ifdef SHM_STAT
   struct shm_info info;
   const int last = shmctl(0, SHM_INFO, (struct shmid_ds *)&info);
   for (int i = 0; i <= last; i++) {
      struct shmid_ds segment;
      const int id = shmctl(i, SHM_STAT, &segment);
      if (id >= 0 && segment.shm_cpid == getpid())
         shmctl(id, IPC_RMID, NULL);
   }
#endif
}

static int display_lost(Display *display)
{
   /* Another thread met it first and is ending the program. */
   if (lost.exchange(1))
      for (;;)
         pause();
   if (xlib_handler)
      xlib_handler(display);
   exit(1);
}

/* Runs first of the exit handlers, as it is registered after the library's:
 * after a lost display, the program ends here. */
static void end_without_shutdown(void)
{
   if (lost) {
      remove_own_shared_memory();
      _exit(1);
   }
}

void end_at_once_when_display_lost(void)
{
   xlib_handler = XSetIOErrorHandler(display_lost);
   atexit(end_without_shutdown);
}
