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
                    {"PATH", "/usr/bin:/bin"}}};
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
      EXPECT_TRUE(
          no_mismatch(show_at(x, at, demo_frame(depth, at), patience, middle)))
          << "pointer at (" << at.x << ", " << at.y << ") of the picture";
   }
   // Around the picture the window is black.
   const Frame shot = x.grab();
   // The corners of the screen, and the pixels just left of and below the
   // picture.
   for (Point corner :
        {Point{0, 0}, Point{1919, 1079}, Point{middle.x - 1, middle.y},
         Point{middle.x + model::screen_w, middle.y + model::screen_h}})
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
       compare_screen(want, x.grab(), {0, 0}, Precision::server_bits)));
   expect_quits_cleanly(p, x);
}

} // namespace

namespace {

// A mismatch in every server bit counts, prints and marks the same pixels,
// also those that differ only below the eight bits a picture keeps.
TEST(ServerBits, MismatchBelowEightBitsIsPrintedAndMarked)
{
   // A 30-bit grab of two greys of 128: the first as the library writes
   // it (128 * 1023 / 255 = 513), the second one step darker, which a
   // picture shows alike.
   Frame shot;
   shot.w = 2;
   shot.h = 1;
   shot.masks[0] = 0x3FFu << 20;
   shot.masks[1] = 0x3FFu << 10;
   shot.masks[2] = 0x3FFu;
   shot.raw = {513u << 20 | 513u << 10 | 513u, 512u << 20 | 512u << 10 | 512u};
   model::Screen want;
   want.w = 2;
   want.h = 1;
   want.px.assign(2, 0x808080u);

   EXPECT_FALSE(screen_matches(want, shot, {0, 0}, Precision::server_bits));
   const Mismatch m =
       compare_screen(want, shot, {0, 0}, Precision::server_bits);
   ASSERT_EQ(m.count, 1);
   EXPECT_EQ(m.first.at(0).x, 1);
   EXPECT_NE(m.describe().find("(1, 0): (513, 513, 513) -> (512, 512, 512)"),
             std::string::npos)
       << m.describe();
   TempDir out;
   m.save(out.path());
   const pictures::Image diff = read_png(out / "diff.png");
   EXPECT_FALSE(diff.at(0, 0) == (pictures::Rgb{255, 0, 0}));
   EXPECT_TRUE(diff.at(1, 0) == (pictures::Rgb{255, 0, 0}));
}

// A screen compared where it does not fit in the shot is a mismatch, even
// when the shot holds the same pixels somewhere else.
TEST(ScreenComparison, ScreenOnlyMatchesWhereItFits)
{
   model::Screen want;
   want.w = 4;
   want.h = 2;
   for (std::uint32_t i = 0; i < 8; i++)
      want.px.push_back(i * 0x102030u);
   // A shot of want's own size, and one with want at (1, 1) in it.
   const Frame same = Frame::of(want.rgb());
   Frame larger = Frame::of(pictures::Image(6, 4));
   for (int y = 0; y < want.h; y++)
      for (int x = 0; x < want.w; x++)
         larger.raw[static_cast<std::size_t>(y + 1) * 6 + x + 1] =
             want.at(x, y);
   const struct {
      const Frame &shot;
      Point origin;
      bool matches;
   } rows[] = {
       {same, {0, 0}, true},    {same, {1, 0}, false},
       {same, {0, 1}, false},   {same, {-1, 0}, false},
       {larger, {1, 1}, true},  {larger, {0, 0}, false},
       {larger, {2, 2}, false}, {larger, {3, 1}, false},
   };
   for (const auto &row : rows) {
      const Mismatch m = compare_screen(want, row.shot, row.origin);
      EXPECT_EQ(!m, row.matches)
          << "a " << want.w << "x" << want.h << " screen at (" << row.origin.x
          << ", " << row.origin.y << ") in a " << row.shot.w << "x"
          << row.shot.h << " shot: " << m.describe();
      EXPECT_EQ(screen_matches(want, row.shot, row.origin), row.matches)
          << "screen_matches, at (" << row.origin.x << ", " << row.origin.y
          << ") in a " << row.shot.w << "x" << row.shot.h << " shot";
   }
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
      EXPECT_SCREEN_AT(x, at, demo_frame(depth, at));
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
          x, on_screen,
          model::part(demo_frame(32, at), offset.x, offset.y, 600, 400));
   }
   // The windows' places, now that frames show (the library places the
   // picture's window after it has made it at (0, 0)).
   const auto window = wait_for_fullscreen_window(x, 600, 400);
   ASSERT_TRUE(window);
   EXPECT_EQ(window->x, 0);
   EXPECT_EQ(window->y, 0);
   const auto inside = x.children(window->window);
   ASSERT_EQ(inside.size(), 1u);
   EXPECT_EQ(inside[0].x, -offset.x);
   EXPECT_EQ(inside[0].y, -offset.y);
   EXPECT_EQ(inside[0].w, model::screen_w);
   EXPECT_EQ(inside[0].h, model::screen_h);
   expect_quits_cleanly(p, x);
}

// An 8-bit PseudoColor server: the library maps every depth's pixels to a
// few dozen colours, and the program runs and ends as anywhere else.
class EightBitServer : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Depths, EightBitServer,
                         ::testing::Values("", "15", "16", "24", "32"),
                         [](const auto &info) {
                            return info.param.empty()
                                       ? std::string("no_argument")
                                       : info.param + "bpp";
                         });

TEST_P(EightBitServer, ProgramRunsAndAKeyEndsIt)
{
   std::optional<World> world;
   if (const std::string why = try_start(world, 8); !why.empty())
      GTEST_SKIP() << "this X server cannot start here: " << why;
   XClient x(world->x.display());
   AppDir app("veilsprite");
   std::vector<std::string> argv = {app.exe()};
   if (!GetParam().empty())
      argv.push_back(GetParam());
   Process p(argv, world->env());
   ASSERT_TRUE(wait_for_fullscreen_window(x, model::screen_w, model::screen_h))
       << p.describe();
   ASSERT_TRUE(wait_stable(x)) << "no steady picture; " << p.describe();
   expect_quits_cleanly(p, x);
}

} // namespace
