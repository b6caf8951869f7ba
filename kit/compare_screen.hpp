// Screenshots held to the model: a screen of the library's pixels compared
// with what an X server shows, channel by channel in the bits both have.
#pragma once

#include "screenshot.hpp"
#include "mismatch.hpp"
#include "model.hpp"

namespace kit {

// How much of each channel a comparison looks at: the bits that the
// screen's depth and the server's visual both have (a 16-bit server holds
// the top 5, 6 and 5 bits of a 32-bit screen's channels, a 24-bit server
// all the bits of a 15-bit screen's), or every bit the server holds, by
// model::to_visual.
enum class Precision { shared_bits, server_bits };

// Where a screenshot differs from the screen, the screen's top-left corner
// at `origin` in the shot. A screen that does not fit in the shot there is
// a mismatch of its own. Copies nothing while the two agree.
Mismatch compare_screen(const model::Screen &want, const Screenshot &got,
                        Point origin = {0, 0},
                        Precision precision = Precision::shared_bits);

// Whether compare_screen would find no mismatch, without making one: for
// waits that compare many shots before one agrees.
bool screen_matches(const model::Screen &want, const Screenshot &got,
                    Point origin = {0, 0},
                    Precision precision = Precision::shared_bits);

} // namespace kit
