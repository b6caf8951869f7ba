// The library with no display: its font, and the program's own picture
// work done with the same calls on memory bitmaps, for the benchmark's
// floor, the fuzz target and the tests that check the model against the
// library itself.
#pragma once

#include "model.hpp"
#include "pictures.hpp"

#include <string>

struct BITMAP;

namespace kit {

// Starts the library for memory bitmaps only (no display, input or timer,
// which its display-less system driver cannot run), with its pixels packed
// in the given order: by default as its X11 driver packs them on the usual
// visuals. Throws if it cannot.
void start_offscreen(model::Order order = model::Order::red_high);

// Which pixels the library's font lights for this text: white on black.
pictures::Image text_mask(const std::string &text);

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

// Library bitmaps as pictures and back (8-bit channels by getr/getg/getb).
pictures::Image to_image(BITMAP *b);
BITMAP *from_image(const pictures::Image &img, int depth);

} // namespace kit
