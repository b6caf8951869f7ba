// Waits on a running demo: for a steady picture, for a given frame, for the
// sprite where the pointer is, and for the demo to end at a key.
#pragma once

#include "compare_screen.hpp"
#include "model.hpp"
#include "process.hpp"
#include "xclient.hpp"

#include <optional>

namespace kit {

// Waits for a picture that is not all black and stays the same on several
// grabs in a row. Nothing when the deadline passes first.
std::optional<Screenshot> wait_stable(XClient &x,
                                      milliseconds timeout = patience);
// Waits until a grab equals `want` exactly.
bool wait_for_screenshot(XClient &x, const Screenshot &want,
                         milliseconds timeout);

// Points at `at` and waits until the screen shows `want`, with nothing
// the kit made on its way to the program still that could change it: what
// it reports shown stays shown while the pointer stays. A program that has
// only just started can miss a motion (its input handling may not be
// running yet, and the library moves the pointer itself as it starts), so
// the first motion waits for a picture on the screen, and the pointer is
// moved again at intervals (growing, in proportion to the timeout) until
// the frame appears. Returns the last grab's mismatch: empty on success.
// The screen's top-left corner is at `origin` on the server's screen (the
// middle of a larger screen, for instance), and `at` is a place on the
// program's screen.
//
// It gives up early once the answer is known: when the screen has settled
// twice on the same other picture there, a step aside drawn between, or
// when `program` (if given) has ended.
Mismatch show_at(XClient &x, Point at, const model::Screen &want,
                 milliseconds timeout = patience, Point origin = {0, 0});
Mismatch show_at(Process &program, XClient &x, Point at,
                 const model::Screen &want, milliseconds timeout = patience,
                 Point origin = {0, 0});
Mismatch show_at(Process *program, XClient &x, Point at,
                 const model::Screen &want, milliseconds timeout, Point origin);

// Waits for a program's fullscreen window: a viewable top-level window of
// w x h that no window manager manages. Nothing when the deadline passes
// first.
std::optional<Placed>
wait_for_fullscreen_window(XClient &x, int w, int h,
                           milliseconds timeout = patience);

// Ends a running demo with a key, pressed again until it is noticed; the
// result once it has exited (exited = false if it would not).
Result quit_with_key(Process &p, XClient &x, milliseconds timeout = patience);

} // namespace kit
