// A client of the test's X server: screenshots, pointer motion and key
// presses through XTest, and which windows are on the screen.
#pragma once

#include "pictures.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A screenshot of the whole root window: the server's pixel values, and the
// same pixels as 8-bit channels.
struct Frame {
   int w = 0, h = 0;
   std::vector<std::uint32_t> raw;
   pictures::Image rgb;
   std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF}; // red, green, blue
   // A channel of a pixel as the server holds it, and its width in bits.
   unsigned channel(int x, int y, int c) const;
   int bits(int c) const;
   bool operator==(const Frame &o) const
   {
      return w == o.w && h == o.h && raw == o.raw;
   }
   bool operator!=(const Frame &o) const
   {
      return !(*this == o);
   }
   bool all_black() const;
   // A picture as if grabbed from a 24-bit server.
   static Frame of(const pictures::Image &img);
};

class XClient {
 public:
   explicit XClient(const std::string &display);
   ~XClient();
   XClient(const XClient &) = delete;
   XClient &operator=(const XClient &) = delete;

   Frame grab();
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
   void *dpy_;
};

// An n-bit channel of an X visual spread over 0..255, rounded to nearest:
// how the kit turns any visual's pixels into 8-bit pictures.
std::uint8_t widen_rounded(unsigned v, int bits);

struct Point {
   int x, y;
};

// Puts the pointer at `at` with a real motion, even if it is there already.
void point_at(XClient &x, Point at);

} // namespace kit
