/*
 * The library's shared-memory picture, tied to the program's life.
 */
#ifndef VEILSPRITE_SHARED_MEMORY_HPP
#define VEILSPRITE_SHARED_MEMORY_HPP

/* Before the program ends without the library's shutdown: marks the shared
 * memory the library has made for the screen for removal, so that it goes
 * with the program. (A segment the library attaches is marked as it is
 * attached, by the program's shmat; this catches one made and not yet
 * attached when the display went.) */
void mark_shared_memory_for_removal(void);

#endif
