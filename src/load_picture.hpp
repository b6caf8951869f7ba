/*
 * Loading a picture: the library's own PCX reader, given only the files it
 * reads right.
 */
#ifndef VEILSPRITE_LOAD_PICTURE_HPP
#define VEILSPRITE_LOAD_PICTURE_HPP

#include <allegro.h>

/* The picture at `path` at the library's current colour depth, as
 * load_bitmap(path, NULL) gives it; NULL for a file that the library would
 * read wrongly, past its end or not at all, and when a stop signal cuts
 * the loading short. */
BITMAP *load_picture(const char *path);

#endif
