// The translucent sprite as the user sees it, at every depth: screenshots
// of the real programs compared pixel for pixel with what the pictures and
// the library's blending rules say the screen must show.
#include "kit.hpp"
#include "model.hpp"

#include <gtest/gtest.h>

#include <tuple>

using namespace kit;
using pictures::Image;
using pictures::Rgb;

namespace {

// A picture with no black and no two neighbours alike, so that the sprite
// differs from the tinted backdrop at every pixel.
Image gradient(int w, int h)
{
   Image img(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         img.at(x, y) = {static_cast<std::uint8_t>(64 + (x * 191) / w),
                         static_cast<std::uint8_t>(64 + (y * 191) / h),
                         static_cast<std::uint8_t>(255 - ((x + y) * 7) % 128)};
   return img;
}

Image solid(int w, int h, Rgb c)
{
   return Image(w, h, c);
}

// The shipped pictures' frame with the pointer at (x, y).
model::Screen demo_frame(int depth, int x, int y)
{
   Image scene = pictures::make_scene(320, 200);
   Image mask = model::as_loaded_grey(pictures::make_mask(320, 200));
   return model::frame(model::backdrop(depth, scene),
                       model::sprite(depth, scene, mask), x, y);
}

class Sprite : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
   World world;
   const std::string program = std::get<0>(GetParam());
   const int depth = std::get<1>(GetParam());

   // Starts the program on these pictures, points at each place in turn and
   // checks the whole screen there against the model, then quits with a key.
   // `mask_file` is the mask as written, `loaded_mask` the mask as the
   // library reads it.
   void expect_frames(const Image &picture,
                      const std::vector<std::uint8_t> &picture_file,
                      const Image &loaded_mask,
                      const std::vector<std::uint8_t> &mask_file,
                      const std::vector<Point> &places)
   {
      AppDir app(program, false);
      app.put("allegro.pcx", picture_file);
      app.put("mysha.pcx", mask_file);
      Process p({app.exe(), std::to_string(depth)}, world.env());
      XClient x(world.x.display());
      ASSERT_TRUE(wait_stable(x)) << "no steady picture on the screen";

      const model::Screen backdrop = model::backdrop(depth, picture);
      const model::Sprite sprite = model::sprite(depth, picture, loaded_mask);
      for (Point at : places) {
         point_at(x, at.x, at.y);
         EXPECT_EQ(
             model::wait_for(x, model::frame(backdrop, sprite, at.x, at.y)), "")
             << "pointer at (" << at.x << ", " << at.y << ")";
      }
      Result r = quit_with_key(p, x);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
   }

   void expect_frames(const Image &picture, const Image &mask,
                      const std::vector<Point> &places)
   {
      expect_frames(picture, pictures::encode_pcx_rgb(picture), mask,
                    pictures::encode_pcx_rgb(mask), places);
   }
};

std::string name(const ::testing::TestParamInfo<Sprite::ParamType> &info)
{
   return std::get<0>(info.param) + "_" +
          std::to_string(std::get<1>(info.param)) + "bpp";
}

INSTANTIATE_TEST_SUITE_P(AllDepths, Sprite,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(15, 16, 24, 32)),
                         name);

TEST_P(Sprite, DemoPicturesFollowThePointerAndLeaveNoTrace)
{
   // The shipped pictures: an 8-bit grey mask over a true-colour scene. The
   // second place covers the caption, the third must show it restored.
   Image scene = pictures::make_scene(320, 200);
   Image mask = pictures::make_mask(320, 200);
   expect_frames(scene, pictures::encode_pcx_rgb(scene),
                 model::as_loaded_grey(mask), pictures::encode_pcx_grey(mask),
                 {{320, 240}, {100, 60}, {500, 400}, {320, 240}});
}

TEST_P(Sprite, AlphaFollowsBrightnessAtTellingValues)
{
   // Stripes of mask levels around the formula's edges: alpha 0, 0, 0, 1,
   // 0, 64, 127 and 254.
   const Rgb levels[] = {{0, 0, 0},     {85, 85, 85},   {86, 85, 85},
                         {86, 86, 86},  {255, 0, 0},    {128, 128, 128},
                         {255, 255, 0}, {255, 255, 255}};
   const int expected_alpha[] = {0, 0, 0, 1, 0, 64, 127, 254};
   Image mask(160, 100);
   for (int y = 0; y < mask.h; y++)
      for (int x = 0; x < mask.w; x++)
         mask.at(x, y) = levels[x / 20];
   for (int i = 0; i < 8; i++)
      ASSERT_EQ(model::mask_alpha(levels[i]), expected_alpha[i]);
   expect_frames(gradient(160, 100), mask, {{320, 240}});
}

TEST_P(Sprite, TransparentAreasNeverChangeTheBackdrop)
{
   // A mask with one opaque square in the middle of black: outside it the
   // screen must be the plain backdrop, compared exactly.
   Image picture = gradient(200, 120);
   Image mask = solid(200, 120, {0, 0, 0});
   for (int y = 40; y < 80; y++)
      for (int x = 80; x < 120; x++)
         mask.at(x, y) = {255, 255, 255};
   AppDir app(program, false);
   app.put("allegro.pcx", pictures::encode_pcx_rgb(picture));
   app.put("mysha.pcx", pictures::encode_pcx_rgb(mask));
   Process p({app.exe(), std::to_string(depth)}, world.env());
   XClient x(world.x.display());
   ASSERT_TRUE(wait_stable(x));
   point_at(x, 300, 200);
   model::Screen want = model::backdrop(depth, picture);
   const model::Screen lit =
       model::frame(want, model::sprite(depth, picture, mask), 300, 200);
   ASSERT_EQ(model::wait_for(x, lit), "");
   // Only the square [280, 320) x [180, 220) may differ from the backdrop.
   Frame shot = x.grab();
   for (int y = 180; y < 220; y++)
      for (int xx = 280; xx < 320; xx++)
         want.at(xx, y) = lit.px[static_cast<std::size_t>(y) * 640 + xx];
   EXPECT_EQ(model::compare(want, shot), "");
   EXPECT_EQ(quit_with_key(p, x).status, 0);
}

TEST_P(Sprite, MaskSmallerOrLargerThanTheSprite)
{
   Image picture = gradient(120, 80);
   // Smaller: the part of the sprite outside the mask gets alpha 254.
   expect_frames(picture, solid(60, 40, {0, 0, 0}), {{320, 240}});
   // Larger: only its top-left 120 x 80 counts; the rest is bright and
   // would show if it were used.
   Image large = solid(300, 200, {255, 255, 255});
   for (int y = 0; y < 80; y++)
      for (int x = 0; x < 120; x++)
         large.at(x, y) =
             (x / 10 + y / 10) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
   expect_frames(picture, large, {{320, 240}});
}

TEST_P(Sprite, OddSizedSpriteIsCentredAndClippedAtTheEdges)
{
   // 101 x 61: the top-left corner lands at the pointer minus (50, 30). At
   // the corners only 51 x 31 of it is on the screen. The 101 x 61 picture
   // is also stretched up to fill the screen.
   Image picture = gradient(101, 61);
   Image mask = solid(101, 61, {255, 255, 255});
   expect_frames(picture, mask, {{200, 150}, {0, 0}, {639, 479}, {200, 150}});

   // The lit area at (200, 150) is exactly [150, 251) x [120, 181).
   const model::Screen back = model::backdrop(depth, picture);
   const model::Screen lit =
       model::frame(back, model::sprite(depth, picture, mask), 200, 150);
   int left = 640, right = -1, top = 480, bottom = -1;
   for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
         if (lit.px[static_cast<std::size_t>(y) * 640 + x] !=
             back.px[static_cast<std::size_t>(y) * 640 + x]) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
         }
   EXPECT_EQ(left, 150);
   EXPECT_EQ(right, 250);
   EXPECT_EQ(top, 120);
   EXPECT_EQ(bottom, 180);
}

TEST_P(Sprite, SpriteLargerThanTheScreenIsClipped)
{
   // 800 x 600 at the centre: it overhangs every edge; the picture is also
   // stretched down to fill the screen.
   Image picture = gradient(800, 600);
   expect_frames(picture, solid(800, 600, {200, 200, 200}),
                 {{320, 240}, {10, 470}});
}

TEST_P(Sprite, StillPointerShowsTheSameFrameOverAndOver)
{
   AppDir app(program);
   Process p({app.exe(), std::to_string(depth)}, world.env());
   XClient x(world.x.display());
   ASSERT_TRUE(wait_stable(x));
   point_at(x, 250, 200);
   ASSERT_EQ(model::wait_for(x, demo_frame(depth, 250, 200)), "");
   // Many frames are drawn meanwhile; none may add to the one before.
   const Frame first = x.grab();
   auto until = Clock::now() + milliseconds(500);
   int grabs = 0;
   while (Clock::now() < until) {
      ASSERT_EQ(first_difference(first.rgb, x.grab().rgb), "")
          << "after " << grabs << " grabs";
      grabs++;
   }
   EXPECT_EQ(quit_with_key(p, x).status, 0);
}

class BothPrograms : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(AllDepths, BothPrograms,
                         ::testing::Values(15, 16, 24, 32),
                         [](const auto &info) {
                            return std::to_string(info.param) + "bpp";
                         });

TEST_P(BothPrograms, ShowIdenticalPixels)
{
   World world;
   std::vector<Frame> shots;
   for (const std::string &program : programs()) {
      AppDir app(program);
      Process p({app.exe(), std::to_string(GetParam())}, world.env());
      XClient x(world.x.display());
      ASSERT_TRUE(wait_stable(x)) << program;
      point_at(x, 280, 230);
      ASSERT_EQ(model::wait_for(x, demo_frame(GetParam(), 280, 230)), "")
          << program;
      shots.push_back(x.grab());
      EXPECT_EQ(quit_with_key(p, x).status, 0);
   }
   EXPECT_EQ(first_difference(shots[0].rgb, shots[1].rgb), "");
}

class Quitting : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Quitting,
                         ::testing::ValuesIn(programs()));

TEST_P(Quitting, AnyKeyEndsTheRunWithStatusZero)
{
   World world;
   AppDir app(GetParam());
   for (const char *key : {"a", "Escape", "Return", "F5", "space"}) {
      SCOPED_TRACE(key);
      Process p({app.exe()}, world.env());
      XClient x(world.x.display());
      ASSERT_TRUE(wait_stable(x));
      x.tap_key(key);
      auto r = p.wait(milliseconds(5000));
      ASSERT_TRUE(r) << "still running after the key";
      EXPECT_TRUE(r->exited);
      EXPECT_EQ(r->status, 0);
      EXPECT_EQ(r->out, "");
   }
}

} // namespace
