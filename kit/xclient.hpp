// A client of the test's X server: screenshots, pointer motion and key
// presses through XTest, and which windows are on the screen.
#pragma once

#include "frame.hpp"

#include <memory>
#include <string>

namespace kit {

class XClient {
 public:
   explicit XClient(const std::string &display);
   ~XClient();
   XClient(const XClient &) = delete;
   XClient &operator=(const XClient &) = delete;

   // A screenshot of the whole root window, or of one window (by its X
   // id) where the root cannot be read back, as under Xwayland. Throws
   // when the server refuses.
   Frame grab();
   Frame grab_window(unsigned long window);
   void move_pointer(int x, int y);
   // Presses and releases a key, by X keysym name ("space", "a", "Escape").
   void tap_key(const char *name);
   // Top-level windows that are mapped and viewable.
   int viewable_windows();
   // Whether another client holds the pointer or the keyboard grabbed.
   bool input_grabbed();
   // Whether a window manager has announced itself (EWMH's
   // _NET_SUPPORTING_WM_CHECK on the root window).
   bool window_manager_running();

 private:
   struct Shared;
   Frame grab_drawable(unsigned long window);
   void *dpy_;
   std::unique_ptr<Shared> shared_;
};

// Puts the pointer at `at` with a real motion, even if it is there already.
void point_at(XClient &x, Point at);

} // namespace kit
