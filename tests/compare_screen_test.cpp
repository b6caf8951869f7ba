// A screenshot held to the model (kit/compare_screen), on shots made up
// pixel by pixel: no display.
#include "compare_screen.hpp"
#include "files.hpp"
#include "png.hpp"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// A mismatch in every server bit counts, prints and marks the same pixels,
// also those that differ only below the eight bits a picture keeps.
TEST(ServerBits, MismatchBelowEightBitsIsPrintedAndMarked)
{
   // A 30-bit grab of two greys of 128: the first as the library writes
   // it (128 * 1023 / 255 = 513), the second one step darker, which a
   // picture shows alike.
   Screenshot shot;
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
   const Screenshot same = Screenshot::of(want.rgb());
   Screenshot larger = Screenshot::of(pictures::Image(6, 4));
   for (int y = 0; y < want.h; y++)
      for (int x = 0; x < want.w; x++)
         larger.raw[static_cast<std::size_t>(y + 1) * 6 + x + 1] =
             want.at(x, y);
   const struct {
      const Screenshot &shot;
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

} // namespace
