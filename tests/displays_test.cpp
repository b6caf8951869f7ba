// The demo on display setups other than a bare 640x480 24-bit server: a
// large screen under a real window manager, and X servers of 16 and 30
// bits, whose visuals the library converts its pixels into.
#include "expect.hpp"

using namespace kit;

namespace {

// A 1920x1080 screen managed by openbox: the library's fullscreen driver
// covers it with an unmanaged black window, the picture in its middle.
class LargeScreen : public ::testing::TestWithParam<int> {
 protected:
   World world{24, 1920, 1080};
   XClient x{world.x.display()};
   Process openbox{{"/usr/bin/openbox"},
                   {{"DISPLAY", world.x.display()},
                    {"HOME", world.home.path()},
                    {"PATH", "/usr/bin:/bin"}}};
};

INSTANTIATE_TEST_SUITE_P(UnderOpenbox, LargeScreen, ::testing::Values(32, 16),
                         ParamName());

TEST_P(LargeScreen, PictureIsCentredFollowsThePointerAndAKeyEndsIt)
{
   ASSERT_TRUE(poll_until(after(milliseconds(10000)), [&] {
      return x.window_manager_running();
   })) << "openbox did not start";
   const int depth = GetParam();
   const Point middle = {(1920 - 640) / 2, (1080 - 480) / 2};
   ASSERT_EQ(middle.x, 640);
   ASSERT_EQ(middle.y, 300);
   AppDir app("veilsprite");
   Process p({app.exe(), std::to_string(depth)}, world.env());
   for (Point at : {Point{320, 240}, Point{100, 400}, Point{600, 30}}) {
      EXPECT_TRUE(no_mismatch(
          show_at(x, at, demo_frame(depth, at), milliseconds(15000), middle)))
          << "pointer at (" << at.x << ", " << at.y << ") of the picture";
   }
   // Around the picture the window is black.
   const Frame shot = x.grab();
   for (Point corner :
        {Point{0, 0}, Point{1919, 1079}, Point{639, 299}, Point{1280, 780}})
      EXPECT_EQ(shot.raw[static_cast<std::size_t>(corner.y) * 1920 + corner.x],
                0u)
          << "(" << corner.x << ", " << corner.y << ")";
   expect_quits_cleanly(p, x);
}

// Servers of other depths: every pixel as the library converts it into the
// server's visual (model::to_visual). On the 30-bit server the library
// keeps its own packing, blue high, which changes the blend's arithmetic
// and moves the 15-bit fault to blue.
struct Setup {
   int x_depth;
   model::Order order;
};

class OtherVisuals : public ::testing::TestWithParam<std::tuple<Setup, int>> {};

INSTANTIATE_TEST_SUITE_P(
    Servers, OtherVisuals,
    ::testing::Combine(::testing::Values(Setup{16, model::Order::red_high},
                                         Setup{30, model::Order::blue_high}),
                       ::testing::Values(15, 16, 24, 32)),
    [](const auto &info) {
       return std::to_string(std::get<0>(info.param).x_depth) + "bit_server_" +
              param_name(std::get<1>(info.param));
    });

TEST_P(OtherVisuals, EveryDepthShowsTheModelInTheServersVisual)
{
   const auto [setup, depth] = GetParam();
   World world(setup.x_depth);
   XClient x(world.x.display());
   AppDir app("veilsprite");
   Process p({app.exe(), std::to_string(depth)}, world.env());
   const Point at = {280, 210};
   const model::Screen want = demo_frame(depth, at, setup.order);
   // First in the bits both have, which waits for the frame; then every
   // bit the server holds.
   ASSERT_TRUE(no_mismatch(show_at(x, at, want)));
   EXPECT_TRUE(no_mismatch(
       model::compare(want, x.grab(), {0, 0}, model::Precision::server_bits)));
   expect_quits_cleanly(p, x);
}

} // namespace
