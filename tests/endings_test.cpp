// The ways a desktop ends a running demo besides a key and Ctrl+C: its
// terminal closed, the X server gone as the user logs out, its connection
// cut by a window manager or xkill, its windows destroyed by another client
// (as `xdotool windowclose` does). Each ends the program cleanly: by the
// one status expected, with the one message expected, and with nothing of
// it left behind: no process, no System V shared-memory segment, and, where
// the server still runs, no window and no grab.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "system_scan.hpp"
#include "x_proxy.hpp"

#include <algorithm>
#include <csignal>
#include <set>

using namespace kit;

namespace {

enum class Ending {
   sighup_sent,       // kill -HUP
   terminal_closed,   // the terminal it was started in closed
   nohup_then_closed, // started under nohup, then the terminal closed
   server_ended,      // the X server ended under it
   connection_killed, // its connection cut (XKillClient, as xkill does)
   pipe_broken,       // its writes to the connection fail (EPIPE)
   sigpipe_sent,      // kill -PIPE, as a write to a broken connection raises
   window_destroyed,  // its fullscreen window destroyed (XDestroyWindow)
   picture_destroyed, // the 640x480 window inside it destroyed
   hidden_destroyed,  // the library's hidden 320x200 window destroyed
};

// How often a row's ending is tried. Where the program ends by Xlib's
// word, the library's shutdown left to run would race the main thread's
// drawing and crash it in some runs only (one run in two or three, under
// load less): those rows end the demo's frames a few times over, so that
// such a crash shows in every run of the test.
struct Row {
   const char *name;
   Ending ending;
   int tries;
};

const Row rows[] = {
    {"SIGHUP sent", Ending::sighup_sent, 1},
    {"terminal closed", Ending::terminal_closed, 1},
    {"nohup, terminal closed", Ending::nohup_then_closed, 1},
    {"X server ended", Ending::server_ended, 8},
    {"connection killed", Ending::connection_killed, 8},
    {"broken pipe", Ending::pipe_broken, 2},
    {"SIGPIPE sent", Ending::sigpipe_sent, 1},
    {"fullscreen window destroyed", Ending::window_destroyed, 8},
    {"picture's window destroyed", Ending::picture_destroyed, 8},
    {"hidden window destroyed", Ending::hidden_destroyed, 1},
};

// Xlib's own words for an ending it ends the program for.
bool xlib_says_lost(const std::string &out, const std::string &display,
                    Ending ending)
{
   if (ending == Ending::window_destroyed ||
       ending == Ending::picture_destroyed)
      return out.rfind("X Error of failed request:  Bad", 0) == 0;
   // A write that fails with EPIPE, in Xlib's words.
   if (ending == Ending::pipe_broken)
      return out.rfind("X connection to " + display +
                           " broken (explicit kill or server shutdown).",
                       0) == 0;
   // The broken connection, whichever its read or write met.
   return out.rfind("XIO:  fatal IO error ", 0) == 0 ||
          out.rfind("X connection to " + display + " broken", 0) == 0;
}

class Endings : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Endings, ::testing::ValuesIn(programs()),
                         ParamName());

TEST_P(Endings, EachEndsCleanlyWithItsOwnStatus)
{
   AppDir app(GetParam());
   // One server for the rows that leave it running, each of which checks
   // that nothing of the program's is left on it; a new one after a row
   // that ends it.
   std::optional<World> world;
   for (const Row &row : rows)
      for (int attempt = 1; attempt <= row.tries; attempt++) {
         SCOPED_TRACE(std::string(row.name) + ", try " +
                      std::to_string(attempt));
         const Ending ending = row.ending;
         if (!world) {
            const std::string why = try_start(world);
            ASSERT_EQ(why, "") << "no X server";
         }
         std::vector<std::string> argv = {app.exe(), "32"};
         if (ending == Ending::nohup_then_closed)
            argv.insert(argv.begin(), "/usr/bin/nohup");
         const bool terminal = ending == Ending::terminal_closed ||
                               ending == Ending::nohup_then_closed;
         // The broken pipe's program reaches the server through a proxy,
         // which makes its writes fail while its input thread, reading,
         // sees nothing wrong: the write meets the end first.
         std::optional<XProxy> proxy;
         Env env = world->env();
         if (ending == Ending::pipe_broken) {
            proxy.emplace(world->x.display());
            env["DISPLAY"] = proxy->display();
         }
         // The pointer where a new server has it, in the middle, before the
         // program starts.
         std::optional<XClient> x;
         x.emplace(world->x.display());
         x->move_pointer(model::screen_w / 2, model::screen_h / 2);
         Process p(argv, env, "", SIGKILL,
                   terminal ? Input::terminal : Input::none);
         EXPECT_SCREEN_AT(p, *x, {200, 200}, demo_frame(32, {200, 200}));
         const int pid = p.pid();

         switch (ending) {
         case Ending::sighup_sent:
            p.signal(SIGHUP);
            break;
         case Ending::terminal_closed:
         case Ending::nohup_then_closed:
            p.hang_up();
            break;
         case Ending::server_ended:
            x.reset();
            world->x.stop();
            break;
         case Ending::pipe_broken:
            proxy->refuse_writes();
            break;
         case Ending::sigpipe_sent:
            p.signal(SIGPIPE);
            break;
         case Ending::connection_killed:
         case Ending::window_destroyed:
         case Ending::picture_destroyed: {
            const std::vector<Placed> windows = x->unmanaged_windows();
            ASSERT_FALSE(windows.empty()) << "no window of the program's";
            const unsigned long fullscreen = windows.back().window;
            if (ending == Ending::connection_killed)
               x->kill_client(fullscreen);
            else if (ending == Ending::window_destroyed)
               ASSERT_TRUE(x->destroy_window(fullscreen));
            else {
               const std::vector<Placed> inside = x->children(fullscreen);
               ASSERT_EQ(inside.size(), 1u) << "not one window inside";
               ASSERT_TRUE(x->destroy_window(inside[0].window));
            }
            break;
         }
         case Ending::hidden_destroyed: {
            const std::vector<Placed> hidden = x->windows_of_class("allegro");
            ASSERT_EQ(hidden.size(), 1u) << "not one hidden window";
            ASSERT_TRUE(x->destroy_window(hidden[0].window));
            break;
         }
         }

         if (ending == Ending::nohup_then_closed ||
             ending == Ending::hidden_destroyed ||
             ending == Ending::sigpipe_sent) {
            // SIGHUP ignored at start stays ignored, the hidden window is
            // never shown, and SIGPIPE is caught, so that a write to a broken
            // connection fails instead (the broken pipe's row): still
            // drawing, and a key ends it as usual (nohup saying only that it
            // ignores the terminal as input).
            EXPECT_SCREEN_AT(p, *x, {420, 300}, demo_frame(32, {420, 300}));
            const Result r = quit_with_key(p, *x);
            EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
            EXPECT_EQ(r.out, ending == Ending::nohup_then_closed
                                 ? "/usr/bin/nohup: ignoring input\n"
                                 : "");
         }
         else {
            const std::optional<Result> r = p.wait(patience);
            ASSERT_TRUE(r) << "still running; " << p.describe();
            if (ending == Ending::sighup_sent ||
                ending == Ending::terminal_closed) {
               // Through the program's shutdown, then by the signal itself,
               // saying nothing.
               EXPECT_FALSE(r->exited) << r->describe();
               EXPECT_EQ(r->status, SIGHUP) << r->describe();
               EXPECT_EQ(r->out, "");
            }
            else {
               // Status 1, after Xlib's own word for what went; never a
               // crash.
               EXPECT_TRUE(r->exited) << r->describe();
               EXPECT_EQ(r->status, 1) << r->describe();
               EXPECT_TRUE(xlib_says_lost(r->out, env["DISPLAY"], ending))
                   << r->describe();
            }
         }
         EXPECT_EQ(processes_started_as(app.exe()), std::vector<int>{});
         // A segment marked for removal goes once the server, which may
         // see the program gone a little later, lets go of it too.
         EXPECT_TRUE(poll_until(after(patience), [&] {
            return shared_memory_made_by(pid).empty();
         })) << "the program's shared memory is left in the system";
         if (x) {
            EXPECT_TRUE(poll_until(after(patience), [&] {
               return x->viewable_windows() == 0;
            })) << "the program's window is left";
            EXPECT_FALSE(x->input_grabbed());
         }
         if (ending == Ending::server_ended)
            world.reset();
         if (::testing::Test::HasFailure())
            return;
      }
}

// SIGKILL, which no program can catch, leaves the library's shared memory
// in the system unless it is marked for removal; the program marks it as
// the library attaches it, inside the setting of the graphics mode, before
// the X server attaches it too. Each start is watched, and the program
// killed should its segment be seen attached by both and not marked (as it
// was for some 6 ms while the mark waited for the mode to be set); however
// the start goes, nothing may be left.
TEST_P(Endings, KilledWhileSettingTheModeLeavesNoSharedMemory)
{
   AppDir app(GetParam());
   World world;
   XClient x(world.x.display());
   for (int attempt = 1; attempt <= 5; attempt++) {
      SCOPED_TRACE("start " + std::to_string(attempt));
      Process p({app.exe(), "32"}, world.env());
      std::set<int> ids;
      bool killed = false;
      // Until its segment is seen marked, or shared and not marked.
      ASSERT_TRUE(poll_until(
          after(patience),
          [&] {
             for (const Segment &s : segments_attached_by(p.pid())) {
                ids.insert(s.id);
                if (s.marked)
                   return true;
                if (s.attached >= 2) {
                   p.kill();
                   return killed = true;
                }
             }
             return false;
          },
          milliseconds(0)))
          << "no shared memory attached: " << p.describe();
      if (!killed)
         expect_quits_cleanly(p, x);
      EXPECT_TRUE(poll_until(after(patience),
                             [&] {
                                return std::none_of(
                                    ids.begin(), ids.end(), [](int id) {
                                       return segment(id).has_value();
                                    });
                             }))
          << (killed ? "killed with its segment shared and not marked: " : "")
          << "the program's shared memory is left in the system";
      if (::testing::Test::HasFailure())
         return;
   }
}

} // namespace
