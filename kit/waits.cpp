#include "waits.hpp"

namespace kit {

std::optional<Frame> wait_stable(XClient &x, milliseconds timeout)
{
   // The first picture, looked for at the pace of a program starting; then
   // the same picture on three more grabs close together (the program
   // burns a core for as long as the wait lasts).
   const auto deadline = after(timeout);
   Frame last;
   poll_until(
       deadline,
       [&] {
          last = x.grab_pixels();
          return !last.all_black();
       },
       milliseconds(15));
   int same = 0;
   poll_until(
       deadline,
       [&] {
          Frame f = x.grab_pixels();
          same = !f.all_black() && f == last ? same + 1 : 0;
          last = std::move(f);
          return same >= 3;
       },
       milliseconds(5));
   if (same < 3)
      return std::nullopt;
   x.widen(last);
   return last;
}

bool wait_for_frame(XClient &x, const Frame &want, milliseconds timeout)
{
   return poll_until(
       after(timeout), [&] { return x.grab_pixels() == want; },
       milliseconds(15));
}

Mismatch show_at(XClient &x, Point at, const model::Screen &want,
                 milliseconds timeout, Point origin)
{
   // The first motion once the program shows a picture (before that it
   // may not be reading motions yet). Then again while the screen does
   // not show `want`: soon, as a motion that is missed is usually seen the
   // next time, and then less often, so that a slow program (a longer
   // timeout says so) gets time to draw.
   bool moved = false;
   auto next_move = Clock::now();
   milliseconds gap = timeout / 300;
   const milliseconds longest_gap = timeout / 60;
   Frame last; // the shot compared last
   bool shown = false;
   poll_until(
       after(timeout),
       [&] {
          Frame shot = x.grab_pixels();
          if (Clock::now() >= next_move && (moved || !shot.all_black())) {
             point_at(x, {origin.x + at.x, origin.y + at.y});
             moved = true;
             next_move = Clock::now() + gap;
             gap = std::min(2 * gap, longest_gap);
             shot = x.grab_pixels();
          }
          // The same pixels as the shot compared last time: the same
          // answer.
          if (!last.raw.empty() && shot.raw == last.raw)
             return false;
          shown = screen_matches(want, shot, origin);
          last = std::move(shot);
          return shown;
       },
       milliseconds(15));
   if (shown)
      return {};
   // Where the last shot differs, with its pictures.
   x.widen(last);
   return compare_screen(want, last, origin);
}

std::optional<Placed> wait_for_fullscreen_window(XClient &x, int w, int h,
                                                 milliseconds timeout)
{
   std::optional<Placed> found;
   poll_until(after(timeout), [&] {
      for (const Placed &p : x.unmanaged_windows())
         if (p.w == w && p.h == h)
            found = p;
      return found.has_value();
   });
   return found;
}

Result quit_with_key(Process &p, XClient &x, milliseconds timeout)
{
   // Key events reach the window only once it is mapped; press again until
   // the program notices.
   std::optional<Result> r;
   poll_until(after(timeout), [&] {
      x.tap_key("space");
      r = p.wait(milliseconds(300));
      return r.has_value();
   });
   return r ? *r : p.kill();
}

} // namespace kit
