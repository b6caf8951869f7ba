#include "waits.hpp"

#include <cstdint>
#include <unordered_set>

namespace kit {
namespace {

bool same_place(Point a, Point b)
{
   return a.x == b.x && a.y == b.y;
}

// A pixel beside `p` that is not `not_here`, one of the four in turn.
Point beside(Point p, Point not_here, int turn)
{
   const Point steps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
   for (int i = 0;; i++) {
      const Point s = steps[(turn + i) % 4];
      const Point b = {p.x + s.x, p.y + s.y};
      if (b.x >= 0 && b.y >= 0 && !same_place(b, not_here))
         return b;
   }
}

// A picture's pixel values in one number (FNV-1a), to tell pictures apart.
std::uint64_t fingerprint(const Screenshot &f)
{
   std::uint64_t h = 14695981039346656037u;
   for (std::uint32_t p : f.raw)
      h = (h ^ p) * 1099511628211u;
   return h;
}

} // namespace

std::optional<Screenshot> wait_stable(XClient &x, milliseconds timeout)
{
   // The first picture, looked for at the pace of a program starting; then
   // the same picture on three more grabs close together (the program
   // burns a core for as long as the wait lasts).
   const auto deadline = after(timeout);
   Screenshot last;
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
          Screenshot f = x.grab_pixels();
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

bool wait_for_screenshot(XClient &x, const Screenshot &want,
                         milliseconds timeout)
{
   return poll_until(
       after(timeout), [&] { return x.grab_pixels() == want; },
       milliseconds(15));
}

Mismatch show_at(XClient &x, Point at, const model::Screen &want,
                 milliseconds timeout, Point origin)
{
   return show_at(nullptr, x, at, want, timeout, origin);
}

Mismatch show_at(Process &program, XClient &x, Point at,
                 const model::Screen &want, milliseconds timeout, Point origin)
{
   return show_at(&program, x, at, want, timeout, origin);
}

Mismatch show_at(Process *program, XClient &x, Point at,
                 const model::Screen &want, milliseconds timeout, Point origin)
{
   // The first motion once the program shows a picture (before that it may
   // not be reading motions yet), unless the picture is `want` already.
   // Then, while the screen does not show `want`, again where the pointer
   // is no longer where it was put (the library moves it itself while it
   // starts, and the motion is lost): soon, and then less often, so that a
   // slow program (a longer timeout says so) gets time to draw.
   //
   // A pointer that is there already needs a step aside and back for the
   // program to see a motion, and that is a motion elsewhere that may still
   // be on its way when the screen shows `want` from an earlier one: the
   // library reads motions late on a busy machine. So no picture counts
   // while a step aside may be on its way: it is taken once the screen
   // shows, on two grabs in a row, a picture not seen before the step, and
   // only then does the pointer go back. A step aside is made at first or
   // after a motion has gone unseen for a while, longer each time, so that
   // a program slow to draw is not always given the next step before it
   // has drawn the last.
   //
   // A screen that settles on another picture (the same for `settle` after
   // the last motion) may show a motion the program missed or has yet to
   // draw, and the pointer steps aside and back as above. Settling on that
   // same picture again, once the program has drawn the step aside, is the
   // answer: the program draws that picture there, and the wait ends. A
   // slow program (under valgrind, frames take seconds) draws a motion a
   // frame or two late, so a picture has settled only once it has stayed
   // for twice the longest the program has yet taken to show a motion.
   const Point to = {origin.x + at.x, origin.y + at.y};
   Clock::duration response{0}; // the longest from a motion to a change
   bool awaiting_response = false;
   bool moved = false;
   auto next_move = Clock::now();
   auto last_motion = Clock::now();
   auto last_change = Clock::now();
   milliseconds gap = timeout / 300;
   const milliseconds longest_gap = timeout / 60;
   milliseconds unseen = timeout / 30; // before the next step aside
   std::optional<Point> aside;         // a step aside not seen taken yet
   int asides = 0;
   std::unordered_set<std::uint64_t> before; // pictures seen before it
   Screenshot last;                          // the shot grabbed last
   std::uint64_t print = 0;
   bool shown = false;
   std::optional<std::uint64_t> settled_on; // a picture settled on, not want
   bool stepped_since = false; // a step aside taken since it settled
   bool answered = false;      // settled on it again: the wait is over
   const auto move = [&](Point p) {
      x.move_pointer(p.x, p.y);
      moved = true;
      last_motion = Clock::now();
      awaiting_response = true;
   };
   poll_until(
       after(timeout),
       [&] {
          Screenshot shot = x.grab_pixels();
          // The same pixels as the shot before: the same answers.
          const bool again = !last.raw.empty() && shot.raw == last.raw;
          const auto now = Clock::now();
          if (!again) {
             print = fingerprint(shot);
             shown = screen_matches(want, shot, origin);
             last_change = now;
             if (awaiting_response)
                response = std::max(response, now - last_motion);
             awaiting_response = false;
          }
          last = std::move(shot);
          if (aside && again && !shown && !last.all_black() &&
              !before.count(print)) {
             aside.reset();
             stepped_since = true;
             move(to);
          }
          if (!aside) {
             if (shown)
                return true;
             before.insert(print);
          }
          // A program that has ended draws nothing more.
          if (program && !program->running())
             return true;
          const auto settle =
              std::max<Clock::duration>(milliseconds(200), 2 * response);
          if (!aside && moved && !last.all_black() &&
              now - last_change >= settle && now - last_motion >= settle) {
             if (settled_on == print && stepped_since) {
                answered = true;
                return true;
             }
             if (settled_on != print) {
                settled_on = print;
                stepped_since = false;
             }
          }
          if (now < next_move || (!moved && last.all_black()))
             return false;
          const Point here = x.pointer();
          if (!aside && !same_place(here, to)) {
             move(to);
          }
          else {
             // Not while the last motion may be on its way still, unless
             // the pointer has been moved since.
             if (moved && Clock::now() - last_motion < unseen &&
                 same_place(here, aside ? *aside : to))
                return false;
             aside = beside(to, here, asides++);
             move(*aside);
             unseen *= 2;
          }
          next_move = Clock::now() + gap;
          gap = std::min(2 * gap, longest_gap);
          return false;
       },
       milliseconds(15));
   // At the deadline a step aside not taken yet is taken as lost.
   if (shown && !answered)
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
