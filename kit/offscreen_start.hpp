// The library started with no display, for memory bitmaps only, its pixels
// packed as its X11 driver packs them: what the kit's work with the library
// (offscreen, font_mask, bitmaps, checked_loading) stands on.
#pragma once

#include "model.hpp"

namespace kit {

// Starts the library for memory bitmaps only (no display, input or timer,
// which its display-less system driver cannot run), with its pixels packed
// in the given order: by default as its X11 driver packs them on the usual
// visuals. Throws if it cannot.
void start_offscreen(model::Order order = model::Order::red_high);

// Starts the library as start_offscreen does if it has not started, and
// leaves its packing as it is: for work where only which pixels are lit
// counts, which must not undo a packing a caller chose.
void start_offscreen_keeping_packing();

} // namespace kit
