// The translucent sprite as the user sees it, at every depth: screenshots
// of the real programs compared pixel for pixel with what the pictures and
// the library's blending rules say the screen must show.
#include "demo_pictures.hpp"
#include "expect.hpp"

#include <algorithm>
#include <functional>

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

// A place to point at, with the name of the step, so that a failure says
// which step it was (a test may come back to a place).
struct Place {
   const char *step;
   Point at;
};

class Sprite : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
   World world;
   const std::string program = std::get<0>(GetParam());
   const int depth = std::get<1>(GetParam());

   // Starts the program on these picture files, points at each place in
   // turn and checks the whole screen there against `want(at)` (and then
   // what `also` checks on it), then quits with a key.
   template <class Want>
   void expect_screens(const std::vector<std::uint8_t> &picture_file,
                       const std::vector<std::uint8_t> &mask_file,
                       const std::vector<Place> &places, Want &&want,
                       const std::function<void(Point, XClient &)> &also = {})
   {
      AppDir app(program, false);
      app.put("allegro.pcx", picture_file);
      app.put("mysha.pcx", mask_file);
      Process p({app.exe(), std::to_string(depth)}, world.env());
      XClient x(world.x.display());
      for (const Place &place : places) {
         SCOPED_TRACE(place.step);
         EXPECT_SCREEN_AT(p, x, place.at, want(place.at));
         if (also)
            also(place.at, x);
      }
      expect_quits_cleanly(p, x);
   }

   // The same with the model's frames as `want`. `mask_file` is the mask as
   // written, `loaded_mask` the mask as the library reads it.
   void expect_frames(const Image &picture,
                      const std::vector<std::uint8_t> &picture_file,
                      const Image &loaded_mask,
                      const std::vector<std::uint8_t> &mask_file,
                      const std::vector<Place> &places,
                      const std::function<void(Point, XClient &)> &also = {})
   {
      const model::Screen back = backdrop(depth, picture);
      const model::Sprite sprite = model::sprite(depth, picture, loaded_mask);
      expect_screens(
          picture_file, mask_file, places,
          [&](Point at) { return model::frame(back, sprite, at.x, at.y); },
          also);
   }

   void expect_frames(const Image &picture, const Image &mask,
                      const std::vector<Place> &places,
                      const std::function<void(Point, XClient &)> &also = {})
   {
      expect_frames(picture, pictures::encode_pcx_rgb(picture), mask,
                    pictures::encode_pcx_rgb(mask), places, also);
   }
};

INSTANTIATE_TEST_SUITE_P(AllDepths, Sprite,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(15, 16, 24, 32)),
                         ParamName());

TEST_P(Sprite, DemoPicturesFollowThePointerAndLeaveNoTrace)
{
   // The shipped pictures: an 8-bit grey mask over a true-colour scene. The
   // second place covers the caption, the third must show it restored.
   const Image &picture = demo_picture();
   const Image mask = pictures::make_mask(320, 200);
   expect_frames(picture, pictures::encode_pcx_rgb(picture),
                 demo_mask_as_loaded(), pictures::encode_pcx_grey(mask),
                 {{"first, in the middle", {320, 240}},
                  {"over the caption", {100, 60}},
                  {"lower right", {500, 400}},
                  {"back in the middle, the caption restored", {320, 240}}});
}

TEST_P(Sprite, AlphaFollowsBrightnessAtTellingValues)
{
   // Rows of {mask level, alpha}: the formula's edges. Each level is a
   // stripe of the mask, and the frame shows all of them, each with the
   // alpha of its row.
   const struct {
      Rgb level;
      int alpha;
   } rows[] = {
       {{0, 0, 0}, 0},       {{85, 85, 85}, 0},      {{86, 85, 85}, 0},
       {{86, 86, 86}, 1},    {{255, 0, 0}, 0},       {{128, 128, 128}, 64},
       {{255, 255, 0}, 127}, {{255, 255, 255}, 254},
   };
   Image mask(160, 100);
   for (int y = 0; y < mask.h; y++)
      for (int x = 0; x < mask.w; x++)
         mask.at(x, y) = rows[x / 20].level;
   const Image picture = gradient(160, 100);
   model::Sprite sprite = model::sprite(depth, picture, mask);
   for (int y = 0; y < sprite.h; y++)
      for (int x = 0; x < sprite.w; x++) {
         std::uint32_t &px =
             sprite.px[static_cast<std::size_t>(y) * sprite.w + x];
         px = static_cast<std::uint32_t>(rows[x / 20].alpha) << 24 |
              (px & 0xFFFFFFu);
      }
   const model::Screen back = backdrop(depth, picture);
   expect_screens(
       pictures::encode_pcx_rgb(picture), pictures::encode_pcx_rgb(mask),
       {{"in the middle", {320, 240}}},
       [&](Point at) { return model::frame(back, sprite, at.x, at.y); });
}

TEST_P(Sprite, TransparentAreasNeverChangeTheBackdrop)
{
   // A mask with one opaque square in the middle of black: outside it the
   // screen must be the plain backdrop, compared exactly.
   const Image picture = gradient(200, 120);
   Image mask(200, 120);
   for (int y = 40; y < 80; y++)
      for (int x = 80; x < 120; x++)
         mask.at(x, y) = {255, 255, 255};
   // The backdrop, but for the square [280, 320) x [180, 220), which is
   // the model's frame.
   const model::Screen back = backdrop(depth, picture);
   model::Screen want = back;
   const model::Screen lit =
       model::frame(back, model::sprite(depth, picture, mask), 300, 200);
   for (int y = 180; y < 220; y++)
      for (int xx = 280; xx < 320; xx++)
         want.at(xx, y) = lit.at(xx, y);
   expect_screens(pictures::encode_pcx_rgb(picture),
                  pictures::encode_pcx_rgb(mask),
                  {{"at the square", {300, 200}}}, [&](Point) { return want; });
}

TEST_P(Sprite, MaskSmallerOrLargerThanTheSprite)
{
   const Image picture = gradient(120, 80);
   // Smaller: the part of the sprite outside the mask gets alpha 254.
   expect_frames(picture, Image(60, 40), {{"smaller mask", {320, 240}}});
   // Larger: only its top-left 120 x 80 counts; the rest is bright and
   // would show if it were used.
   Image large(300, 200, {255, 255, 255});
   for (int y = 0; y < 80; y++)
      for (int x = 0; x < 120; x++)
         large.at(x, y) =
             (x / 10 + y / 10) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
   expect_frames(picture, large, {{"larger mask", {320, 240}}});
}

TEST_P(Sprite, OddSizedSpriteIsCentredAndClippedAtTheEdges)
{
   // 101 x 61: the top-left corner lands at the pointer minus (50, 30). At
   // the corners only 51 x 31 of it is on the screen. The 101 x 61 picture
   // is also stretched up to fill the screen.
   // At (200, 150) the screen differs from the backdrop exactly in
   // [150, 251) x [120, 181).
   const Image picture = gradient(101, 61);
   const Image mask(101, 61, {255, 255, 255});
   const model::Screen back = backdrop(depth, picture);
   expect_frames(
       picture, mask,
       {{"first, whole on the screen", {200, 150}},
        {"top-left corner", {0, 0}},
        {"bottom-right corner", {model::screen_w - 1, model::screen_h - 1}},
        {"whole again, the corners restored", {200, 150}}},
       [&](Point at, XClient &x) {
          if (at.x != 200 || at.y != 150)
             return;
          Screenshot shot = x.grab_pixels();
          x.widen(shot);
          const Mismatch lit = compare_screen(back, shot);
          EXPECT_EQ(lit.left, 150);
          EXPECT_EQ(lit.right, 250);
          EXPECT_EQ(lit.top, 120);
          EXPECT_EQ(lit.bottom, 180);
       });
}

TEST_P(Sprite, SpriteLargerThanTheScreenIsClipped)
{
   // 800 x 600 at the centre: it overhangs every edge; the picture is also
   // stretched down to fill the screen.
   expect_frames(gradient(800, 600), Image(800, 600, {200, 200, 200}),
                 {{"in the middle", {320, 240}}, {"bottom-left", {10, 470}}});
}

TEST_P(Sprite, StillPointerShowsTheSameFrameOverAndOver)
{
   AppDir app(program);
   Process p({app.exe(), std::to_string(depth)}, world.env());
   XClient x(world.x.display());
   EXPECT_SCREEN_AT(p, x, {250, 200}, demo_frame(depth, {250, 200}));
   // Many frames are drawn meanwhile; none may add to the one before.
   Screenshot first = x.grab_pixels();
   int grabs = 0;
   poll_until(after(milliseconds(500)), [&] {
      Screenshot now = x.grab_pixels();
      grabs++;
      if (now == first)
         return false;
      x.widen(first);
      x.widen(now);
      ADD_FAILURE() << "after " << grabs << " grabs: "
                    << no_mismatch(compare(first.rgb, now.rgb)).message();
      return true;
   });
   expect_quits_cleanly(p, x);
}

class Quitting : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Quitting,
                         ::testing::ValuesIn(programs()), ParamName());

TEST_P(Quitting, AnyKeyEndsTheRunWithStatusZero)
{
   World world;
   AppDir app(GetParam());
   for (const char *key : {"a", "Escape", "Return", "F5", "space"}) {
      SCOPED_TRACE(key);
      Process p({app.exe()}, world.env());
      XClient x(world.x.display());
      // The demo is drawing frames: then one key is enough. (A demo that
      // draws something else fails here once, not once a key.)
      ASSERT_TRUE(screen_at(p, x, {320, 240}, demo_frame(16, {320, 240})));
      x.tap_key(key);
      auto r = p.wait(patience);
      ASSERT_TRUE(r) << "still running after the key";
      expect_clean_exit(*r);
   }
}

} // namespace
