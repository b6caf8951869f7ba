// Without a display: the generator's files read back through the library's
// own loader, and the model checked against the library's own drawing on
// memory bitmaps, so that a fault in the reference cannot hide one in the
// program.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "bitmaps.hpp"
#include "offscreen.hpp"

#include <allegro.h>

using namespace kit;
using pictures::Image;
using pictures::Rgb;

namespace {

Image noise(int w, int h, std::uint32_t seed)
{
   Image img(w, h);
   for (Rgb &p : img.px) {
      seed = seed * 1664525u + 1013904223u;
      p = {static_cast<std::uint8_t>(seed >> 24),
           static_cast<std::uint8_t>(seed >> 16),
           static_cast<std::uint8_t>(seed >> 8)};
   }
   return img;
}

// The picture file at `path` as the library loads it at a depth.
Image loaded_from(const std::string &path, int depth)
{
   start_offscreen();
   set_color_depth(depth);
   BITMAP *b = load_bitmap(path.c_str(), NULL);
   if (!b)
      return {};
   Image img = to_image(b);
   destroy_bitmap(b);
   return img;
}

Image loaded(const std::vector<std::uint8_t> &file, int depth)
{
   TempDir dir;
   write_file(dir / "p.pcx", file);
   return loaded_from(dir / "p.pcx", depth);
}

TEST(GeneratedPictures, OddAndEvenWidthsLoadExactly)
{
   // Lines are padded to an even length; an odd width is where a wrong
   // padding shows, as a picture slanting line by line.
   for (int w : {1, 2, 7, 8, 101}) {
      SCOPED_TRACE("width " + std::to_string(w));
      const Image img = noise(w, 3, w);
      const auto rgb = pictures::encode_pcx_rgb(img);
      EXPECT_TRUE(no_mismatch(compare(img, loaded(rgb, 32))));

      Image grey = img;
      for (Rgb &p : grey.px) {
         const std::uint8_t v = pictures::grey_of(p);
         p = {v, v, v};
      }
      EXPECT_TRUE(
          no_mismatch(compare(model::as_loaded_grey(grey),
                              loaded(pictures::encode_pcx_grey(img), 32))));
   }
}

TEST(GeneratedPictures, DemoPicturesAreWhatTheModelAssumes)
{
   EXPECT_TRUE(no_mismatch(
       compare(demo_picture(), loaded_from(build_dir() + "/allegro.pcx", 32))));
   EXPECT_TRUE(no_mismatch(compare(
       demo_mask_as_loaded(), loaded_from(build_dir() + "/mysha.pcx", 32))));
}

// Both channel orders the library packs in: red high, as on the usual X
// visuals, and blue high, as on a 30-bit one.
class ModelAgreesWithTheLibrary
    : public ::testing::TestWithParam<std::tuple<int, bool>> {};

INSTANTIATE_TEST_SUITE_P(AllDepths, ModelAgreesWithTheLibrary,
                         ::testing::Combine(::testing::Values(15, 16, 24, 32),
                                            ::testing::Bool()),
                         [](const auto &info) {
                            return param_name(std::get<0>(info.param)) +
                                   (std::get<1>(info.param) ? "_red_high"
                                                            : "_blue_high");
                         });

TEST_P(ModelAgreesWithTheLibrary, OnPackingTintAndCompoundedAlpha)
{
   const int depth = std::get<0>(GetParam());
   const model::Order order = std::get<1>(GetParam()) ? model::Order::red_high
                                                      : model::Order::blue_high;
   start_offscreen(order);
   // Every mask level from black to white over random colours, on a random
   // backdrop, drawn as one of the program's frames.
   const int w = 256, h = 48;
   const Image picture = noise(w, h, 7), back = noise(w + 40, h + 40, 11);
   Image mask(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         mask.at(x, y) = {static_cast<std::uint8_t>(x),
                          static_cast<std::uint8_t>(x ^ (y & 1)),
                          static_cast<std::uint8_t>(x)};

   BITMAP *source = from_image(picture, depth);
   BITMAP *mask32 = from_image(mask, 32);
   BITMAP *sprite = sprite_with_alpha(source, mask32);
   BITMAP *buffer = from_image(back, depth),
          *background = from_image(back, depth);
   BITMAP *shown = create_bitmap_ex(depth, back.w, back.h);
   draw_frame(buffer, sprite, background, shown, 20, 20);

   model::Screen want;
   want.depth = depth;
   want.order = order;
   want.w = back.w;
   want.h = back.h;
   for (const Rgb &p : back.px)
      want.px.push_back(model::pack(depth, p, order));
   want = model::frame(want, model::sprite(depth, picture, mask, order),
                       20 + w / 2, 20 + h / 2);
   EXPECT_TRUE(no_mismatch(compare(want.rgb(), to_image(shown))));
   EXPECT_TRUE(no_mismatch(compare(to_image(background), to_image(buffer))))
       << "the erase left a trace";

   // The tint, pixel by pixel.
   tint(source);
   EXPECT_TRUE(no_mismatch(
       compare(model::tinted(depth, picture, order).rgb(), to_image(source))));

   for (BITMAP *b : {source, mask32, sprite, buffer, background, shown})
      destroy_bitmap(b);
}

} // namespace
