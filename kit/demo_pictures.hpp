// The screens the demo must show: the shipped pictures, and the model's
// backdrop and frames with the caption drawn by the library's font. Here
// the model and the library on memory bitmaps meet; neither includes the
// other.
#pragma once

#include "screenshot.hpp"
#include "model.hpp"

namespace kit {

// The shipped pictures, as generated and as the library loads them.
const pictures::Image &demo_picture();
const pictures::Image &demo_mask_as_loaded();

// model::backdrop of a picture, with the caption the library writes at
// this depth.
model::Screen backdrop(int depth, const pictures::Image &picture,
                       model::Order order = model::Order::red_high);

// What a shot shows where the caption for `depth` goes, at its top-left:
// its white pixels, white on black, to hold against text_mask.
pictures::Image caption_seen(const pictures::Image &shot, int depth);
// The depth the caption in a shot names, as the program chose it; 0 when
// the shot shows none of the captions.
int depth_in_caption(const pictures::Image &shot);

// The shipped pictures' frame at a depth with the pointer at `at`, worked
// out on the first call and kept.
const model::Screen &demo_frame(int depth, Point at,
                                model::Order order = model::Order::red_high);

// Where the headless run (tools/showcase) leaves the pointer after its lap,
// and takes its screenshot.
inline constexpr Point showcase_rest = {390, 250};

} // namespace kit
