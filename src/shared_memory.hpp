/*
 * The library's shared-memory picture, tied to the program's life.
 */
#ifndef VEILSPRITE_SHARED_MEMORY_HPP
#define VEILSPRITE_SHARED_MEMORY_HPP

/* After set_gfx_mode, and before the program ends without the library's
 * shutdown: marks the shared memory the library has made for the screen
 * for removal, so that it goes with the program however the program ends.
 * (A segment the library attaches is marked as it is attached.) */
void mark_shared_memory_for_removal(void);

#endif
