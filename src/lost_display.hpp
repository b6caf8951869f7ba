/*
 * A lost display: the X server gone, the connection to it cut, or an X
 * error Xlib would end the program for (a window of the program's
 * destroyed by another client), ends the program at once with Xlib's
 * message and exit status 1.
 */
#ifndef VEILSPRITE_LOST_DISPLAY_HPP
#define VEILSPRITE_LOST_DISPLAY_HPP

/* After allegro_init (so that it runs before the library's exit hook). */
void end_at_once_when_display_lost(void);

#endif
