// Runs veilsprite on a virtual display of its own, moves the pointer along
// a smooth path, ends it with a key, and saves what the
// screen showed: a screenshot and an animation.
//
// It knows nothing of what the program should draw. After each move it
// takes the screen once it has answered the move: changed, and then
// settled (the same picture for a while, and through taps of a key the
// program ignores, which make it read any motion it has left unread). So
// a changed program, or other pictures beside it, are shown as they are;
// a program that draws nothing new when the pointer moves, or ends, is
// reported within seconds, with what it printed.
//
// Usage: showcase [--program PATH] OUTDIR [DEPTH]
// PATH is the program to run (the build's veilsprite by default, which
// reads the pictures beside it in the build folder); DEPTH is its argument,
// 32 by default.
// Writes OUTDIR/screenshot.png, the whole screen, and OUTDIR/animation.png,
// an animated PNG of the lap at half size (320x240), small enough for a
// page. A run that fails leaves neither (those of an earlier run are
// removed first).

#include "demo_pictures.hpp"
#include "fixtures.hpp"
#include "png.hpp"
#include "scale.hpp"
#include "waits.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <time.h>
#include <utility>
#include <unistd.h>

namespace {

using kit::Clock;
using kit::milliseconds;
using kit::Point;
using kit::Screenshot;

// The screen is grabbed every `grab_gap`. A picture has settled once it
// has stayed the same on `settled_grabs` grabs in a row, over at least
// `settled_time`, while the program has had the time on the CPU to draw
// one whole frame more. Its frames are not seen (each is the same as the
// one before), but they cost it that time: from a move to the first sight
// of the change it has drawn at most two frames and at least about one, so
// twice that time again (at least `settled_cpu`) holds one more. Measured
// on a machine with 15 cores and a load of 40, waiting on the wall clock
// alone took a picture of no place of the path in one run of two (the
// program had stopped for a while after a frame it should not have kept),
// and then the place before at the next steps.
constexpr milliseconds grab_gap{10};
constexpr int settled_grabs = 4;
constexpr milliseconds settled_time{60};
constexpr std::chrono::nanoseconds settled_cpu{milliseconds(20)};
// How long the program may take to show its first picture (it loads and
// prepares its pictures first), to change its screen after a move, and to
// settle once it has changed (on a busy machine it gets little time).
constexpr milliseconds first_picture_limit{30000};
constexpr milliseconds answer_limit{10000};
constexpr milliseconds settle_limit{60000};

// The program ended before the run did: when, and its result.
struct Ended {
   std::string when;
   kit::Result result;
};

std::string place(Point p)
{
   return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// The CPU time a process has used, all its threads together.
std::chrono::nanoseconds cpu_time(int pid)
{
   clockid_t clock;
   timespec t{};
   if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
      throw std::runtime_error("cannot read the program's CPU time");
   return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// "10 s".
std::string seconds(milliseconds t)
{
   return std::to_string(t.count() / 1000) + " s";
}

bool same_place(Point a, Point b)
{
   return a.x == b.x && a.y == b.y;
}

// Watches the screen of a running program.
class Watch {
 public:
   Watch(kit::XClient &x, kit::Process &demo) : x_(x), demo_(demo)
   {
   }
   // The picture the screen settles on once it differs from `from` (once
   // it shows anything but black, with no `from`); nothing when it has not
   // changed by `limit`. Throws when the program ends, or when the screen
   // changes and does not settle within `settle_limit`; `what` names the
   // step. After a move (a `from`), Shift is tapped as each new picture is
   // seen (see caught_up), so that the settled picture has also stayed
   // through a tap, for as long as quiet() asks.
   std::optional<Screenshot> answer(const Screenshot *from, milliseconds limit,
                                    const std::string &what)
   {
      const auto unchanged_deadline = kit::after(limit);
      Screenshot last;
      auto since = Clock::now();
      const auto cpu_at_start = cpu_time(demo_.pid());
      auto cpu_since = cpu_at_start;
      std::optional<std::chrono::nanoseconds> needed; // set at the change
      int same = 0;
      bool changed = false, unchanged = false;
      const bool done = kit::poll_until(
          kit::after(settle_limit),
          [&] {
             if (!demo_.running())
                throw Ended{what, *demo_.wait(milliseconds(0))};
             Screenshot shot = x_.grab_pixels();
             if (from ? shot == *from : shot.all_black()) {
                same = 0;
                unchanged = !changed && Clock::now() >= unchanged_deadline;
                return unchanged;
             }
             changed = true;
             const auto cpu = cpu_time(demo_.pid());
             if (!needed)
                needed = std::max(settled_cpu, 2 * (cpu - cpu_at_start));
             if (same && shot == last)
                same++;
             else {
                same = 1;
                last = std::move(shot);
                if (from) {
                   x_.tap_key("Shift_L");
                   cpu_since = cpu_time(demo_.pid());
                }
                else
                   cpu_since = cpu;
                since = Clock::now();
             }
             return same >= settled_grabs &&
                    Clock::now() - since >= settled_time &&
                    cpu - cpu_since >= *needed;
          },
          grab_gap);
      if (unchanged)
         return std::nullopt;
      if (!done)
         throw std::runtime_error("the screen kept changing for " +
                                  seconds(settle_limit) + " " + what);
      frame_cpu_ = *needed;
      x_.widen(last);
      return last;
   }
   // Whether the screen still shows `shown` once the program has had the
   // time of the last answer again to draw, or after `limit`.
   bool quiet(const Screenshot &shown, milliseconds limit,
              const std::string &what)
   {
      const auto start = Clock::now();
      const auto cpu_at_start = cpu_time(demo_.pid());
      int grabs = 0;
      bool same = true;
      kit::poll_until(
          kit::after(limit),
          [&] {
             if (!demo_.running())
                throw Ended{what, *demo_.wait(milliseconds(0))};
             same = x_.grab_pixels() == shown;
             return !same ||
                    (++grabs >= settled_grabs &&
                     Clock::now() - start >= settled_time &&
                     cpu_time(demo_.pid()) - cpu_at_start >= frame_cpu_);
          },
          grab_gap);
      return same;
   }

 private:
   kit::XClient &x_;
   kit::Process &demo_;
   std::chrono::nanoseconds frame_cpu_ = settled_cpu;
};

// Why a step was not answered within its limit.
std::runtime_error unanswered(const std::string &did, milliseconds limit,
                              const std::string &what)
{
   return std::runtime_error(did + " for " + seconds(limit) + " " + what);
}

// The screen once the program has caught up with every motion made. The
// library's input thread can leave a motion unread until another event
// comes (it waits for the X connection, which the program's own requests
// may have read empty), and a busy machine lets that show: the program
// then draws a frame behind, and settles there. A tap of Shift, a key the
// program ignores, is such an event: the picture is taken once `taps` in a
// row have changed nothing. `shown` is an answer to a move, which has
// settled through one such tap already (made as it appeared, which spares
// a wait a step; measured: 5 runs of 5 on 2 cores, beside 30 busy loops on
// 15 cores, a load of 18 to 32, made the same screenshot and animation
// byte for byte, in 29 to 38 s where they had taken 37 to 43).
Screenshot caught_up(Watch &watch, kit::XClient &x, Screenshot shown,
                     const std::string &what)
{
   const int taps = 2;
   const auto deadline = kit::after(settle_limit);
   for (int quiet = 1; quiet < taps;) {
      x.tap_key("Shift_L");
      if (watch.quiet(shown, settle_limit, what))
         quiet++;
      else if (auto seen = watch.answer(&shown, settle_limit, what)) {
         shown = *seen;
         quiet = 1;
      }
      if (quiet < taps && Clock::now() >= deadline)
         throw unanswered("the screen did not settle", settle_limit, what);
   }
   return shown;
}

// Moves the pointer to `to` with a motion the program sees, and returns
// the screen once it has answered. A pointer there already makes no
// motion: it steps aside first, and that step is answered before the
// motion back is made (of two motions close together the library can miss
// the second). A motion made while the program starts can be missed, and
// the library moves the pointer itself then: a motion not answered soon is
// made again, through a step aside, less often as time goes on. No wait
// runs past `answer_limit` from the first motion: a screen that has not
// changed by then is named then.
Screenshot move(Watch &watch, kit::XClient &x, Point to, Screenshot shown)
{
   const std::string what = "after the pointer moved to " + place(to);
   const auto deadline = kit::after(answer_limit);
   const Point asides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
   milliseconds wait{500};
   const auto until_deadline = [&] {
      return std::max(milliseconds(0),
                      std::min(wait, std::chrono::duration_cast<milliseconds>(
                                         deadline - Clock::now())));
   };
   for (int turn = 0;; turn++) {
      if (same_place(x.pointer(), to)) {
         const Point step = asides[turn % 4];
         const Point aside = {std::max(0, to.x + step.x),
                              std::max(0, to.y + step.y)};
         x.move_pointer(aside.x, aside.y);
         if (auto seen = watch.answer(&shown, until_deadline(), what))
            shown = *seen;
      }
      if (!same_place(x.pointer(), to)) {
         x.move_pointer(to.x, to.y);
         if (auto seen = watch.answer(&shown, until_deadline(), what)) {
            shown = *seen;
            if (same_place(x.pointer(), to))
               return caught_up(watch, x, shown, what);
         }
      }
      if (Clock::now() >= deadline)
         throw unanswered("the screen did not change", answer_limit, what);
      wait *= 2;
   }
}

// One line a frame on a terminal, rewritten in place; else a line each.
void progress(int frame, int frames)
{
   static const bool terminal = isatty(STDOUT_FILENO);
   std::printf(terminal ? "\rframe %d of %d" : "frame %d of %d\n", frame,
               frames);
   if (terminal && frame == frames)
      std::printf("\n");
   std::fflush(stdout);
}

// How the program ended: "exit status 1", "signal 11".
std::string ending(const kit::Result &r)
{
   return (r.exited ? "exit status " : "signal ") + std::to_string(r.status);
}

// What the program printed, for a message.
std::string printed(const std::string &out)
{
   return out.empty() ? "it printed nothing" : "it printed:\n" + out;
}

// The frames as an animated PNG, 80 ms each, looping, by apngasm (Debian's
// APNG assembler): each frame stored as what changed, with zlib (-z0),
// which writes the same bytes every run. Its own words go into the error
// when it fails.
void write_animation(const std::string &path,
                     const std::vector<pictures::Image> &frames)
{
   const kit::TempDir dir;
   std::vector<std::string> argv = {"apngasm", path};
   for (std::size_t i = 0; i < frames.size(); i++) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%03zu.png", i);
      kit::write_png(dir / name, frames[i]);
      argv.push_back(dir / name);
   }
   argv.insert(argv.end(), {"8", "100", "-z0"});
   const kit::Result r = kit::run(argv, {{"PATH", kit::system_path}});
   if (!r.exited || r.status != 0 || !std::filesystem::exists(path))
      throw std::runtime_error("apngasm did not write " + path + ": " +
                               r.describe());
}

int show(const std::string &program, const std::string &out,
         const std::string &depth_arg)
{
   const std::string name = std::filesystem::path(program).filename();
   std::filesystem::create_directories(out);
   std::filesystem::remove(out + "/screenshot.png");
   std::filesystem::remove(out + "/animation.png");
   kit::World world;
   kit::Process demo({program, depth_arg}, world.env());
   try {
      kit::XClient x(world.x.display());
      Watch watch(x, demo);
      const auto first =
          watch.answer(nullptr, first_picture_limit, "before its first frame");
      if (!first)
         throw unanswered("the screen stayed black", first_picture_limit,
                          "after the start");
      Screenshot shown = *first;
      // One lap of a figure of eight around the middle, each place taken
      // once the screen has answered the move, then a rest where the
      // screenshot is taken.
      std::vector<pictures::Image> frames;
      const int steps = 40;
      for (int i = 0; i <= steps; i++) {
         const double t = 2 * 3.14159265358979 * i / steps;
         shown = move(watch, x,
                      {320 + static_cast<int>(190 * std::sin(t)),
                       240 + static_cast<int>(110 * std::sin(2 * t))},
                      shown);
         frames.push_back(kit::half_size(shown.rgb));
         progress(i + 1, steps + 1);
      }
      shown = move(watch, x, kit::showcase_rest, shown);
      const kit::Result r = kit::quit_with_key(demo, x);
      if (!kit::clean_exit_problem(r).empty())
         throw std::runtime_error("a key did not end it cleanly: " +
                                  kit::clean_exit_problem(r));
      kit::write_png(out + "/screenshot.png", shown.rgb);
      write_animation(out + "/animation.png", frames);
      std::printf("Wrote %s/screenshot.png and %s/animation.png "
                  "(%zu frames)\n",
                  out.c_str(), out.c_str(), frames.size());
      return 0;
   } catch (const Ended &e) {
      const kit::Result &r = e.result;
      std::fputs(r.out.c_str(), stderr);
      std::fprintf(stderr, "showcase: %s ended %s, with %s\n", name.c_str(),
                   e.when.c_str(), ending(r).c_str());
      return r.exited && r.status != 0 ? r.status : 1;
   } catch (const std::exception &e) {
      const kit::Result r = demo.stop(milliseconds(2000));
      const bool stopped = !r.exited && r.status == SIGTERM;
      std::fprintf(
          stderr, "showcase: %s; %s %s, and %s\n", e.what(), name.c_str(),
          stopped ? "was stopped" : ("ended, with " + ending(r)).c_str(),
          printed(r.out).c_str());
      return 1;
   }
}

} // namespace

int main(int argc, char *argv[])
{
   std::string program = kit::build_dir() + "/veilsprite";
   int first = 1;
   if (argc > 2 && std::strcmp(argv[1], "--program") == 0) {
      program = argv[2];
      first = 3;
   }
   if (argc < first + 1 || argc > first + 2) {
      std::fprintf(stderr, "usage: showcase [--program PATH] OUTDIR [DEPTH]\n");
      return 2;
   }
   try {
      return show(program, argv[first],
                  argc > first + 1 ? argv[first + 1] : "32");
   } catch (const std::exception &e) {
      std::fprintf(stderr, "showcase: %s\n", e.what());
      return 1;
   }
}
