// Every message comes after the program's window has gone: a stand-in for
// the library's message helper holds the program inside each message while
// the test looks at the screen.
#include "expect.hpp"
#include "message_helper.hpp"

#include <set>

using namespace kit;

namespace {

class Messages : public ::testing::TestWithParam<std::string> {
 protected:
   World world;
   MessageHelper helper;
   XClient x{world.x.display()};

   // Runs the program and expects exactly this message, shown while no
   // window of the program is on the screen, then status 1 and no output.
   void expect_message_with_no_window(Process &p, const std::string &message)
   {
      int windows = -1;
      auto text = helper.answer(p, [&] { windows = x.viewable_windows(); });
      ASSERT_TRUE(text) << "no message; " << p.describe();
      EXPECT_EQ(*text, message);
      EXPECT_EQ(windows, 0) << "the graphics window was still up";
      expect_failure(p.wait(patience).value_or(Result{}), "");
   }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Messages,
                         ::testing::ValuesIn(programs()), ParamName());

TEST_P(Messages, EachFailureIsShownOnceTheWindowHasGone)
{
   AppDir app(GetParam());
   AppDir no_pictures(GetParam(), false);
   AppDir no_mask(GetParam(), false);
   copy_file(build_dir() + "/allegro.pcx", no_mask.path("allegro.pcx"));
   const struct {
      std::string what, exe, allegrorc;
      std::vector<std::string> args;
      std::string message;
   } rows[] = {
       {"depth refused", app.exe(), "", {"8"}, "Invalid color depth '8'\n"},
       {"mode refused",
        app.exe(),
        "gfx_card_32bpp = DGA2",
        {"32"},
        "Error setting 32 bit graphics mode\nDGA extension is not supported\n"},
       {"first picture",
        no_pictures.exe(),
        "",
        {"16"},
        "Error reading " + no_pictures.path("allegro.pcx") + "!\n"},
       {"second picture",
        no_mask.exe(),
        "",
        {"32"},
        "Error reading " + no_mask.path("mysha.pcx") + "!\n"},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE(row.what);
      world.allegrorc(row.allegrorc);
      std::vector<std::string> argv = row.args;
      argv.insert(argv.begin(), row.exe);
      Process p(argv, world.env(helper.dir()));
      expect_message_with_no_window(p, row.message);
   }
}

#ifndef VEILSPRITE_SANITIZED
TEST_P(Messages, OutOfMemoryIsShownOnceTheWindowHasGone)
{
   // The n-th allocation of 256000 bytes or more fails (the sprite's size
   // at 32 bits): the first few n reach the sprite, the buffer and the
   // clean copy of the backdrop.
   AppDir app(GetParam());
   std::set<std::string> seen;
   for (int n = 1; n <= 6; n++) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      const Env env =
          with_failing_allocation(world.env(helper.dir()), 256000, n);
      Process p({app.exe(), "16"}, env);
      // A message, or the first frame (the frame loop allocates nothing:
      // no message can follow it).
      ASSERT_TRUE(poll_until(after(patience), [&] {
         return helper.shown() || !p.running() || !x.grab().all_black();
      })) << p.describe();
      if (!helper.shown()) {
         expect_quits_cleanly(p, x);
         continue;
      }
      int windows = -1;
      auto text = helper.answer(p, [&] { windows = x.viewable_windows(); });
      ASSERT_TRUE(text) << "no message; " << p.describe();
      seen.insert(*text);
      EXPECT_EQ(windows, 0)
          << "the graphics window was still up for: " << *text;
      expect_failure(p.wait(patience).value_or(Result{}), "");
   }
   EXPECT_EQ(seen.count(out_of_memory_message(320, 200)), 1u);
   EXPECT_EQ(
       seen.count(out_of_memory_message(model::screen_w, model::screen_h)), 1u);
}
#endif

} // namespace
