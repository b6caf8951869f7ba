// Kept apart from the kit's X client: the library's header and Xlib's clash.
#include "offscreen_start.hpp"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kit {

void start_offscreen_keeping_packing()
{
   static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
   if (!ready)
      throw std::runtime_error("cannot start the library off-screen");
}

void start_offscreen(model::Order order)
{
   start_offscreen_keeping_packing();
   // Without a display the library packs blue in the high bits; its X11
   // driver packs red there on the usual visuals (see model::Order).
   const bool red = order == model::Order::red_high;
   _rgb_r_shift_15 = red ? 10 : 0;
   _rgb_b_shift_15 = red ? 0 : 10;
   _rgb_r_shift_16 = red ? 11 : 0;
   _rgb_b_shift_16 = red ? 0 : 11;
   _rgb_r_shift_24 = _rgb_r_shift_32 = red ? 16 : 0;
   _rgb_b_shift_24 = _rgb_b_shift_32 = red ? 0 : 16;
   _rgb_g_shift_15 = _rgb_g_shift_16 = 5;
   _rgb_g_shift_24 = _rgb_g_shift_32 = 8;
   _rgb_a_shift_32 = 24;
}

} // namespace kit
