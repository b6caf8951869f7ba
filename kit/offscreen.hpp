// The program's own picture work, done with the same calls on memory
// bitmaps of the library started off-screen (offscreen_start.hpp), for the
// benchmark's floor, the fuzz target, the figures and the tests that check
// the model against the library itself.
#pragma once

#include "offscreen_start.hpp"

struct BITMAP;

namespace kit {

// The program's sprite: a 32-bit copy of `picture` whose alpha the
// write-alpha blender sets from the brightness of `mask`, pixel by pixel
// over the sprite's size, as the program writes it. Leaves the current
// colour depth at 32 and solid drawing on.
BITMAP *sprite_with_alpha(BITMAP *picture, BITMAP *mask);
// The program's darkening blue tint: the picture multiplied by one colour.
void tint(BITMAP *picture);
// One of the program's frames: model::draws_per_frame alpha-blended draws
// of `sprite` at (x, y) into `buffer`, `buffer` copied to `shown`, and the
// sprite's rectangle restored from `background`.
void draw_frame(BITMAP *buffer, BITMAP *sprite, BITMAP *background,
                BITMAP *shown, int x, int y);

} // namespace kit
