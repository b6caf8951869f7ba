/*
 * Stop signals, ended through the program's own shutdown.
 *
 * The library installs handlers of its own for SIGINT, SIGQUIT and SIGTERM
 * as it starts. Those shut the library down inside the signal handler,
 * which is not safe there (now and then it aborts), and SIGHUP it leaves to
 * kill the program outright, with no shutdown: the window and its grabs go
 * with the connection, but without the program's marking for removal
 * (shared_memory.cpp) the library's shared-memory picture would stay in the
 * system until it is removed by hand (`ipcrm`) or the system restarts. So
 * the program takes all four itself: its handler only notes the signal,
 * the main thread sees the note between steps of its work, shuts the
 * library down there, and then ends by the same signal, as the shell that
 * started it expects.
 *
 * A signal ignored at start stays ignored: a shell starts a background job
 * with SIGINT and SIGQUIT ignored, and `nohup` one with SIGHUP ignored.
 */
#include "stop_signals.hpp"

#include <allegro.h>

#include <pthread.h>
#include <signal.h>
#include <string.h>

static const int stop_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
enum { stop_signal_count = sizeof(stop_signals) / sizeof(stop_signals[0]) };

/* The stop signal that has come, or 0. */
static volatile sig_atomic_t noted = 0;
/* Which stop signals were ignored when the program started. */
static int ignored_at_start[stop_signal_count];
/* The signal mask before hold_stop_signals. */
static sigset_t mask_at_start;

/* Only notes the signal: nothing else the program could do is safe in a
 * signal handler. */
static void note_stop_signal(int sig)
{
   noted = sig;
}

void hold_stop_signals(void)
{
   sigset_t held;
   sigemptyset(&held);
   for (int i = 0; i < stop_signal_count; i++) {
      struct sigaction now;
      ignored_at_start[i] = sigaction(stop_signals[i], NULL, &now) == 0 &&
                            now.sa_handler == SIG_IGN;
      sigaddset(&held, stop_signals[i]);
   }
   /* Held back: one that comes meanwhile waits until the mask is put back. */
   pthread_sigmask(SIG_BLOCK, &held, &mask_at_start);
}

void catch_stop_signals(void)
{
   for (int i = 0; i < stop_signal_count; i++) {
      struct sigaction act;
      memset(&act, 0, sizeof(act));
      /* The library's handler goes either way; an ignored signal is given
       * back its SIG_IGN. */
      act.sa_handler = ignored_at_start[i] ? SIG_IGN : note_stop_signal;
      /* Interrupted system calls go on, so that no read fails because of
       * the signal: the main thread looks at the note itself. */
      act.sa_flags = SA_RESTART;
      sigemptyset(&act.sa_mask);
      sigaction(stop_signals[i], &act, NULL);
   }
   pthread_sigmask(SIG_SETMASK, &mask_at_start, NULL);
}

int stop_signal(void)
{
   return noted;
}

void end_if_stopped(void)
{
   const int sig = noted;
   if (!sig)
      return;
   allegro_exit();
   struct sigaction act;
   memset(&act, 0, sizeof(act));
   act.sa_handler = SIG_DFL;
   sigemptyset(&act.sa_mask);
   sigaction(sig, &act, NULL);
   raise(sig);
}
