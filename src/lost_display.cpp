/*
 * A lost display, or an X error Xlib would end the program for, ends the
 * program at once.
 *
 * When the connection to the X server breaks (the server ended as the user
 * logs out, or the connection cut by the window manager or `xkill`), or
 * when the server refuses a request (another client destroyed the window
 * the library draws into, as `xdotool windowclose` does), Xlib prints why
 * and calls exit(1) on whichever thread met it, often the library's input
 * thread. exit then runs the library's shutdown on that thread, which takes
 * the screen apart while the main thread goes on drawing on it: the main
 * thread crashes, and the library's crash handler turns that into an
 * abort. It is a race, which the main thread loses about one run in two:
 * with this defence left out, the endings tests (both programs, on Xvfb,
 * on a busy machine) saw the X server ended abort 20 runs in 36, and the
 * program's window destroyed 12 in 31 (11 SIGABRT, 1 SIGSEGV); the rest
 * ended with 1.
 *
 * There is nothing left to shut down cleanly: the window, its grabs and its
 * picture on the server go with the connection, and the shared memory of
 * the picture goes with the program (shared_memory.cpp), marked here once
 * more in case the display went while the library was still making it. So
 * once Xlib has said why, the program ends with _exit, which runs no exit
 * handlers.
 *
 * An X error met while the library takes the display apart at the end, or
 * after a stop signal, is let pass: the run is over, and what the library
 * cannot take apart is gone already. That is what another client
 * destroying the library's hidden 320x200 window (class "allegro", never
 * mapped in a fullscreen mode) comes to: the picture stays up and the run
 * goes on unharmed, so a key still ends it normally, with 0, as the user
 * who sees the demo running expects, where the library's shutdown would
 * fail on the window and Xlib end the run with 1.
 *
 * Writing to a connection the server has closed raises SIGPIPE, which
 * would kill the program before Xlib sees the end; the program catches it
 * and does nothing with it, so the write fails, and Xlib ends the run as
 * for any lost display.
 */
#include "lost_display.hpp"

#include "shared_memory.hpp"
#include "stop_signals.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Xlib's own handlers: print what went wrong, then call exit(1). */
static XIOErrorHandler xlib_io_handler = NULL;
static XErrorHandler xlib_error_handler = NULL;
/* Set by the first thread that meets a lost display or a fatal X error. */
static std::atomic<int> lost(0);
/* Set once the library begins to take the display apart at the end. */
static std::atomic<int> leaving(0);

/* Only the first thread ends the program; another that meets the end too
 * waits for it. */
static void wait_if_another_ends(void)
{
   if (lost.exchange(1))
      for (;;)
         pause();
}

static int display_lost(Display *display)
{
   wait_if_another_ends();
   /* Xlib's handler calls exit(1), which ends in end_without_shutdown; so
    * does a handler that returns. */
   if (xlib_io_handler)
      xlib_io_handler(display);
   exit(1);
}

static int x_error(Display *display, XErrorEvent *error)
{
   /* After a stop signal the run ends by that signal, through the
    * library's shutdown. */
   if (leaving || stop_signal())
      return 0;
   wait_if_another_ends();
   if (xlib_error_handler)
      xlib_error_handler(display, error);
   exit(1);
}

/* Runs first of the exit handlers, as it is registered after the library's:
 * after a lost display, the program ends here; after any other end, the
 * library's shutdown comes next. */
static void end_without_shutdown(void)
{
   if (lost) {
      mark_shared_memory_for_removal();
      _exit(1);
   }
   leaving = 1;
}

/* A write to the closed connection then fails, and Xlib sees the end. */
static void drop_broken_pipe(int sig)
{
   (void)sig;
}

void end_at_once_when_display_lost(void)
{
   xlib_io_handler = XSetIOErrorHandler(display_lost);
   xlib_error_handler = XSetErrorHandler(x_error);
   struct sigaction act;
   memset(&act, 0, sizeof(act));
   /* A handler rather than SIG_IGN, which would pass to the programs the
    * library starts (xmessage); a handler goes back to the default there. */
   act.sa_handler = drop_broken_pipe;
   act.sa_flags = SA_RESTART;
   sigemptyset(&act.sa_mask);
   sigaction(SIGPIPE, &act, NULL);
   atexit(end_without_shutdown);
}
