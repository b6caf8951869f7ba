// A client of the test's X server: screenshots, pointer motion and key
// presses through XTest, and which windows are on the screen.
#pragma once

#include "screenshot.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A window and its place: inside its parent, or on the screen for a
// top-level window (an X window id, kept as a number here).
struct Placed {
   unsigned long window = 0;
   int x = 0, y = 0, w = 0, h = 0;
};

class XClient {
 public:
   explicit XClient(const std::string &display);
   ~XClient();
   XClient(const XClient &) = delete;
   XClient &operator=(const XClient &) = delete;

   // A screenshot of the whole root window, or of the window given to
   // grab_from. Throws when the server refuses.
   Screenshot grab();
   // The same with the server's pixel values only (rgb left empty), for
   // waits that compare those; widen() adds the 8-bit pictures to such a
   // grab, through the colours of what grab reads.
   Screenshot grab_pixels();
   void widen(Screenshot &f);
   // What grab reads from now on: this window (by its X id) instead of the
   // root, so that the waits work where the root cannot be read back, as
   // on a rootless Xwayland.
   void grab_from(unsigned long window);
   void move_pointer(int x, int y);
   // The colours of the colour map the screen shows (the first installed
   // one), by pixel value: on a PseudoColor server, what each value looks
   // like.
   std::vector<pictures::Rgb> shown_colours();
   // From now on grabs read a PseudoColor server's pixel values as if its
   // visual had these channel masks (red, green, blue): for a colour map
   // that holds a colour cube, which shown_colours tells.
   void read_as_masks(std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue);
   // Where the pointer is on the screen.
   Point pointer();
   // Presses and releases a key, by X keysym name ("space", "a", "Escape").
   void tap_key(const char *name);
   // Top-level windows that are mapped and viewable.
   int viewable_windows();
   // Whether another client holds the pointer or the keyboard grabbed.
   bool input_grabbed();
   // Whether a window manager has announced itself (EWMH's
   // _NET_SUPPORTING_WM_CHECK on the root window).
   bool window_manager_running();
   // Viewable top-level windows that no window manager may manage
   // (override-redirect), in stacking order, bottom first.
   std::vector<Placed> unmanaged_windows();
   // A window's children, with their places inside it.
   std::vector<Placed> children(unsigned long window);
   // Top-level windows, mapped or not, whose WM_CLASS has this instance or
   // class name ("allegro"), in stacking order, bottom first.
   std::vector<Placed> windows_of_class(const char *name);
   // Cuts the connection of the client that made this window, as a window
   // manager or xkill does (XKillClient).
   void kill_client(unsigned long window);
   // Destroys another client's window, as `xdotool windowclose` does
   // (XDestroyWindow); false if the server refused it (no such window).
   bool destroy_window(unsigned long window);
   // Whether the server offers this extension ("MIT-SHM").
   bool has_extension(const char *name);
   // A text property of the root window ("" where it has none), and
   // setting one; the server keeps it when this client is gone.
   std::string root_text(const char *name);
   void set_root_text(const char *name, const std::string &value);

 private:
   struct Shared;
   unsigned long grabbed(); // the window grab reads
   Screenshot grab_drawable(unsigned long window, bool widened);
   void *dpy_;
   std::unique_ptr<Shared> shared_;
   unsigned long grabbed_ = 0;          // 0: the root
   std::uint32_t masks_[3] = {0, 0, 0}; // read_as_masks's, 0: the visual's
};

// Puts the pointer at `at` with a real motion, even if it is there already:
// one motion straight there, or a step aside and back where it is there
// already. The library can miss the second of two motions close together
// (and draw its sprite a pixel short), and it reads them late on a busy
// machine: to point at a place on a running program's screen and see it
// there, use show_at (waits.hpp), which waits for each step.
void point_at(XClient &x, Point at);

} // namespace kit
