// The demo on display setups other than a bare 640x480 24-bit server: a
// large screen under a real window manager, and X servers of 16 and 30
// bits, whose visuals the library converts its pixels into.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "png.hpp"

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
                    {"PATH", system_path}}};
};

INSTANTIATE_TEST_SUITE_P(UnderOpenbox, LargeScreen, ::testing::Values(32, 16),
                         ParamName());

TEST_P(LargeScreen, PictureIsCentredFollowsThePointerAndAKeyEndsIt)
{
   ASSERT_TRUE(poll_until(after(patience), [&] {
      return x.window_manager_running();
   })) << "openbox did not start";
   const int depth = GetParam();
   const Point middle = {(1920 - model::screen_w) / 2,
                         (1080 - model::screen_h) / 2};
   AppDir app("veilsprite");
   Process p({app.exe(), std::to_string(depth)}, world.env());
   for (Point at : {Point{320, 240}, Point{100, 400}, Point{600, 30}}) {
      EXPECT_TRUE(no_mismatch(
          show_at(p, x, at, demo_frame(depth, at), patience, middle)))
          << "pointer at (" << at.x << ", " << at.y << ") of the picture";
   }
   // Around the picture the window is black, every pixel of it.
   const Screenshot shot = x.grab();
   long lit = 0;
   Point first{-1, -1};
   for (int y = 0; y < 1080; y++)
      for (int xx = 0; xx < 1920; xx++) {
         const bool inside = xx >= middle.x &&
                             xx < middle.x + model::screen_w && y >= middle.y &&
                             y < middle.y + model::screen_h;
         if (!inside && shot.raw[static_cast<std::size_t>(y) * 1920 + xx]) {
            if (lit++ == 0)
               first = {xx, y};
         }
      }
   EXPECT_EQ(lit, 0) << "pixels around the picture are not black, the first "
                     << "at (" << first.x << ", " << first.y << ")";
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
   model::Screen want = demo_frame(depth, at, setup.order);
   // NOTE: on a big-endian machine the library shows a 24-bit picture on a
   // 16-bit server with each pixel's bytes read with the next pixel's.
   if (setup.x_depth == 16 && depth == 24 && model::big_endian_machine())
      want = model::big_endian_24_to_16(want);
   // First in the bits both have, which waits for the frame; then every
   // bit the server holds.
   ASSERT_TRUE(no_mismatch(show_at(p, x, at, want)));
   EXPECT_TRUE(no_mismatch(
       compare_screen(want, x.grab(), {0, 0}, Precision::server_bits)));
   expect_quits_cleanly(p, x);
}

// Servers that reach the program in other ways: with no shared memory
// (the library's X11 driver then sends every frame through the
// connection), and over TCP, where shared memory cannot be used either.
struct Transport {
   const char *name;
   const char *x_options; // Xvfb's, after the kit's own
   bool tcp;              // the program's display: 127.0.0.1:N
   bool shm;              // whether the server offers MIT-SHM
};

void PrintTo(const Transport &t, std::ostream *os)
{
   *os << t.name;
}

class Transports : public ::testing::TestWithParam<std::tuple<Transport, int>> {
};

INSTANTIATE_TEST_SUITE_P(
    Servers, Transports,
    ::testing::Combine(
        ::testing::Values(Transport{"without_MIT_SHM", "-extension MIT-SHM",
                                    false, false},
                          Transport{"over_TCP", "-listen tcp", true, true}),
        ::testing::Values(16, 32)),
    [](const auto &info) {
       return std::string(std::get<0>(info.param).name) + "_" +
              param_name(std::get<1>(info.param));
    });

TEST_P(Transports, FramesAreExact)
{
   const auto [transport, depth] = GetParam();
   std::optional<World> world;
   if (const std::string why = try_start(world, 24, model::screen_w,
                                         model::screen_h, transport.x_options);
       !why.empty())
      GTEST_SKIP() << "this X server cannot start here: " << why;
   XClient x(world->x.display());
   ASSERT_EQ(x.has_extension("MIT-SHM"), transport.shm);
   AppDir app("veilsprite");
   const std::string display =
       transport.tcp ? over_tcp(world->x.display()) : world->x.display();
   Process p({app.exe(), std::to_string(depth)},
             program_env(display, world->home.path()));
   for (Point at : {Point{320, 240}, Point{100, 400}, Point{600, 30}})
      EXPECT_SCREEN_AT(p, x, at, demo_frame(depth, at));
   expect_quits_cleanly(p, x);
}

// A 600x400 screen, smaller than the picture: the fullscreen window covers
// it, and the picture's window inside sits at (-20, -40), so the screen
// shows the picture's middle. The sprite's centre reaches only what shows.
TEST(SmallScreen, ShowsThePicturesMiddle)
{
   std::optional<World> world;
   if (const std::string why = try_start(world, 24, 600, 400); !why.empty())
      GTEST_SKIP() << "this X server cannot start here: " << why;
   XClient x(world->x.display());
   AppDir app("veilsprite");
   Process p({app.exe(), "32"}, world->env());
   ASSERT_TRUE(wait_for_fullscreen_window(x, 600, 400)) << p.describe();
   // Pointer places on the screen: its middle, and its corners, where the
   // sprite's centre is as far as it goes.
   const Point offset = {20, 40};
   for (Point on_screen : {Point{300, 200}, Point{0, 0}, Point{599, 399}}) {
      const Point at = {on_screen.x + offset.x, on_screen.y + offset.y};
      EXPECT_SCREEN_AT(
          p, x, on_screen,
          model::part(demo_frame(32, at), offset.x, offset.y, 600, 400));
   }
   // The windows' places, now that frames show (the library places the
   // picture's window after it has made it at (0, 0)).
   EXPECT_TRUE(picture_window_at(x, 600, 400, {-offset.x, -offset.y}));
   expect_quits_cleanly(p, x);
}

// An 8-bit PseudoColor server: the library fills the colour map with a
// cube of 8 reds, 8 greens and 4 blues and shows each pixel of any depth
// as one of its colours (model::in_colour_cube), its pixels packed blue
// high as on any visual it does not know. Every pixel is held to the model
// in those colours, and the colour map is read back. With no argument the
// program gets the 16 bits it tries first.
struct EightBitCase {
   const char *argument; // "" for none
   int depth;            // the depth the program runs at
};

void PrintTo(const EightBitCase &c, std::ostream *os)
{
   *os << (*c.argument ? c.argument : "no argument");
}

class EightBitServer : public ::testing::TestWithParam<EightBitCase> {};

INSTANTIATE_TEST_SUITE_P(Depths, EightBitServer,
                         ::testing::Values(EightBitCase{"", 16},
                                           EightBitCase{"15", 15},
                                           EightBitCase{"16", 16},
                                           EightBitCase{"24", 24},
                                           EightBitCase{"32", 32}),
                         [](const auto &info) {
                            return *info.param.argument
                                       ? param_name(info.param.depth)
                                       : std::string("no_argument");
                         });

TEST_P(EightBitServer, ShowsTheModelInTheColourCubeAndAKeyEndsIt)
{
   const EightBitCase c = GetParam();
   std::optional<World> world;
   if (const std::string why = try_start(world, 8); !why.empty())
      GTEST_SKIP() << "this X server cannot start here: " << why;
   XClient x(world->x.display());
   AppDir app("veilsprite");
   std::vector<std::string> argv = {app.exe()};
   if (*c.argument)
      argv.push_back(c.argument);
   Process p(argv, world->env());
   // A pixel value v shows the cube's colour at levels v >> 5, v >> 2 & 7
   // and v & 3: read so, it is a pixel of a visual with these masks.
   x.read_as_masks(0xE0, 0x1C, 0x03);
   for (Point at : {Point{320, 240}, Point{100, 400}, Point{600, 30}})
      EXPECT_SCREEN_AT(p, x, at,
                       model::in_colour_cube(
                           demo_frame(c.depth, at, model::Order::blue_high)));
   // The colour map the screen shows holds that cube: value v the colour
   // of levels v >> 5, v >> 2 & 7 and v & 3 of 7, 7 and 3.
   const std::vector<pictures::Rgb> shown = x.shown_colours();
   ASSERT_EQ(shown.size(), 256u);
   int wrong = 0;
   for (unsigned v = 0; v < 256; v++) {
      const pictures::Rgb cube = {widen_rounded(v >> 5, 3),
                                  widen_rounded(v >> 2 & 7, 3),
                                  widen_rounded(v & 3, 2)};
      if (!(shown[v] == cube) && wrong++ == 0)
         ADD_FAILURE() << "pixel value " << v << " shows (" << int{shown[v].r}
                       << ", " << int{shown[v].g} << ", " << int{shown[v].b}
                       << ") in the colour map, not the cube's (" << int{cube.r}
                       << ", " << int{cube.g} << ", " << int{cube.b} << ")";
   }
   EXPECT_EQ(wrong, 0) << "colour map entries not the cube's";
   expect_quits_cleanly(p, x);
}

} // namespace
