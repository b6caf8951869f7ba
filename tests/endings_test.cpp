// The ways a desktop ends a running demo besides a key and Ctrl+C: its
// terminal closed, the X server gone as the user logs out, its connection
// cut by a window manager or xkill. Each ends the program cleanly: by the
// one status expected, with the one message expected, and with nothing of
// it left behind: no process, no System V shared-memory segment, and, where
// the server still runs, no window and no grab.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "system_scan.hpp"

#include <csignal>

using namespace kit;

namespace {

enum class Ending {
   sighup_sent,       // kill -HUP
   terminal_closed,   // the terminal it was started in closed
   nohup_then_closed, // started under nohup, then the terminal closed
   server_ended,      // the X server ended under it
   connection_killed, // its connection cut (XKillClient, as xkill does)
};

struct Row {
   const char *name;
   Ending ending;
};

const Row rows[] = {
    {"SIGHUP sent", Ending::sighup_sent},
    {"terminal closed", Ending::terminal_closed},
    {"nohup, terminal closed", Ending::nohup_then_closed},
    {"X server ended", Ending::server_ended},
    {"connection killed", Ending::connection_killed},
};

class Endings : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Endings, ::testing::ValuesIn(programs()),
                         ParamName());

TEST_P(Endings, EachEndsCleanlyWithItsOwnStatus)
{
   AppDir app(GetParam());
   for (const Row &row : rows) {
      SCOPED_TRACE(row.name);
      const Ending ending = row.ending;
      std::optional<World> world;
      const std::string why = try_start(world);
      ASSERT_EQ(why, "") << "no X server";
      std::vector<std::string> argv = {app.exe(), "32"};
      if (ending == Ending::nohup_then_closed)
         argv.insert(argv.begin(), "/usr/bin/nohup");
      const bool terminal = ending == Ending::terminal_closed ||
                            ending == Ending::nohup_then_closed;
      Process p(argv, world->env(), "", SIGKILL,
                terminal ? Input::terminal : Input::none);
      std::optional<XClient> x;
      x.emplace(world->x.display());
      EXPECT_SCREEN_AT(*x, {200, 200}, demo_frame(32, {200, 200}));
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
      case Ending::connection_killed: {
         const std::vector<Placed> windows = x->unmanaged_windows();
         ASSERT_FALSE(windows.empty()) << "no window of the program's";
         x->kill_client(windows.back().window);
         break;
      }
      }

      if (ending == Ending::nohup_then_closed) {
         // SIGHUP ignored at start stays ignored: still drawing, and a key
         // ends it as usual (nohup saying only that it ignores the
         // terminal as input).
         EXPECT_SCREEN_AT(*x, {420, 300}, demo_frame(32, {420, 300}));
         const Result r = quit_with_key(p, *x);
         EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
         EXPECT_EQ(r.out, "/usr/bin/nohup: ignoring input\n");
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
            // Status 1, after Xlib's own word for the broken connection,
            // whichever its read or write met; never a crash.
            EXPECT_TRUE(r->exited) << r->describe();
            EXPECT_EQ(r->status, 1) << r->describe();
            const std::string broken =
                "X connection to " + world->x.display() + " broken";
            EXPECT_TRUE(r->out.rfind("XIO:  fatal IO error ", 0) == 0 ||
                        r->out.rfind(broken, 0) == 0)
                << r->describe();
         }
      }
      EXPECT_EQ(processes_started_as(app.exe()), std::vector<int>{});
      EXPECT_EQ(shared_memory_made_by(pid), std::vector<int>{})
          << "the program's shared memory is left in the system";
      if (x) {
         EXPECT_TRUE(poll_until(after(patience), [&] {
            return x->viewable_windows() == 0;
         })) << "the program's window is left";
         EXPECT_FALSE(x->input_grabbed());
      }
   }
}

} // namespace
