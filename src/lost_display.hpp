/*
 * A lost display: the X server gone, or the connection to it cut, ends the
 * program at once with Xlib's message and exit status 1.
 */
#ifndef VEILSPRITE_LOST_DISPLAY_HPP
#define VEILSPRITE_LOST_DISPLAY_HPP

/* After allegro_init (so that it runs before the library's exit hook). */
void end_at_once_when_display_lost(void);

#endif
