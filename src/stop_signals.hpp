/*
 * Stop signals: Ctrl+C (SIGINT), SIGQUIT, SIGTERM and SIGHUP (the terminal
 * closed) end the run as a key does, through the program's own shutdown.
 */
#ifndef VEILSPRITE_STOP_SIGNALS_HPP
#define VEILSPRITE_STOP_SIGNALS_HPP

/* Before allegro_init: notes which stop signals the program was started
 * with ignored, and holds them all back until catch_stop_signals. */
void hold_stop_signals(void);

/* After allegro_init: the program's handlers replace the library's, and the
 * stop signals held back come through. */
void catch_stop_signals(void);

/* The stop signal that has come, or 0. */
int stop_signal(void);

/* If a stop signal has come: shuts the library down, then ends the program
 * by that signal. Otherwise returns. */
void end_if_stopped(void);

#endif
