// The demo on a Wayland desktop, where it is an Xwayland client: Xwayland
// under a headless weston. The pointer moves by XTest only (a pointer warp
// crashes this Xwayland), and the frame is read back from the program's own
// window, as Xwayland is rootless and its root cannot be read.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "wayland.hpp"

using namespace kit;

namespace {

struct Start {
   std::vector<std::string> args;
   int depth; // the one the program takes
};

void PrintTo(const Start &s, std::ostream *os)
{
   *os << (s.args.empty() ? "no argument" : s.args[0]) << ", takes " << s.depth
       << " bits";
}

std::string start_name(const ::testing::TestParamInfo<Start> &info)
{
   return info.param.args.empty() ? "no_argument"
                                  : param_name(info.param.depth);
}

class UnderWeston : public ::testing::TestWithParam<Start> {
 protected:
   void SetUp() override
   {
      try {
         server.emplace(screen_w, screen_h);
      } catch (const std::exception &e) {
         GTEST_SKIP() << "Xwayland under weston cannot start here: "
                      << e.what();
      }
   }
   static constexpr int screen_w = 1024, screen_h = 768;
   std::optional<Xwayland> server;
   TempDir home;
};

// With no argument the program takes its first choice, 16 bits.
INSTANTIATE_TEST_SUITE_P(Xwayland, UnderWeston,
                         ::testing::Values(Start{{}, 16}, Start{{"32"}, 32}),
                         start_name);

TEST_P(UnderWeston, OwnWindowShowsTheFrameAtTopLeftAndAKeyEndsIt)
{
   const Start &start = GetParam();
   XClient x(server->display());
   const int windows_before = x.viewable_windows();
   AppDir app("veilsprite");
   std::vector<std::string> argv = {app.exe()};
   argv.insert(argv.end(), start.args.begin(), start.args.end());
   Process p(argv, program_env(server->display(), home.path()));

   const auto window = wait_for_fullscreen_window(x, screen_w, screen_h);
   ASSERT_TRUE(window) << "no fullscreen window; the program: " << p.describe()
                       << "\nweston:\n"
                       << server->log();
   // The frame, read back from that window, exactly; and again wherever
   // the pointer moves.
   x.grab_from(window->window);
   for (Point at : {Point{320, 240}, Point{100, 400}, Point{600, 30}})
      EXPECT_SCREEN_AT(p, x, at, demo_frame(start.depth, at));
   // Once frames show: an unmanaged window over the whole screen, and in it
   // the picture's window at its top-left corner, not in the middle as on a
   // large Xvfb screen: Xwayland gives the program a 640x480 mode of its
   // own.
   EXPECT_TRUE(picture_window_at(x, screen_w, screen_h, {0, 0}));
   expect_quits_cleanly(p, x);
   EXPECT_TRUE(poll_until(after(patience), [&] {
      return x.viewable_windows() == windows_before;
   })) << "a window of the program's is left on the server";
}

} // namespace
