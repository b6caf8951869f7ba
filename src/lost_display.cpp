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
 * picture on the server go with the connection, and the shared memory of
 * the picture goes with the program (shared_memory.cpp). So once Xlib has
 * said why, the program ends with _exit, which runs no exit handlers.
 */
#include "lost_display.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <stdlib.h>
#include <unistd.h>

/* Xlib's own handler: prints what broke, then calls exit(1). */
static XIOErrorHandler xlib_handler = NULL;
/* Set by the first thread that meets the broken connection. */
static std::atomic<int> lost(0);

static int display_lost(Display *display)
{
   /* Another thread met it first and is ending the program. */
   if (lost.exchange(1))
      for (;;)
         pause();
   /* Xlib's handler calls exit(1), which ends in end_without_shutdown; so
    * does a handler that returns. */
   if (xlib_handler)
      xlib_handler(display);
   exit(1);
}

/* Runs first of the exit handlers, as it is registered after the library's:
 * after a lost display, the program ends here. */
static void end_without_shutdown(void)
{
   if (lost)
      _exit(1);
}

void end_at_once_when_display_lost(void)
{
   xlib_handler = XSetIOErrorHandler(display_lost);
   atexit(end_without_shutdown);
}
