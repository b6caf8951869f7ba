// Start-up as a user meets it: the colour-depth argument, the choice of
// graphics mode, and the messages and exit statuses of each failure.
#include "kit.hpp"

#include <gtest/gtest.h>

using namespace kit;

namespace {

class Startup : public ::testing::TestWithParam<std::string> {
 protected:
   World world;
   AppDir app{GetParam()};

   std::vector<std::string> argv(std::vector<std::string> args) const
   {
      args.insert(args.begin(), app.exe());
      return args;
   }

   // Runs the demo until it shows a steady picture, reads the depth its
   // caption names, then ends it with a key and checks the clean exit.
   void expect_runs_at(const std::vector<std::string> &args, int depth)
   {
      Process p(argv(args), world.env());
      XClient x(world.x.display());
      auto frame = wait_stable(x);
      ASSERT_TRUE(frame) << "no steady picture on the screen";
      std::string caption = "640x480, " + std::to_string(depth) + "bpp";
      pictures::Image want = text_mask(caption);
      EXPECT_EQ(first_difference(want, caption_pixels(*frame, want.w, want.h)),
                "")
          << "caption is not \"" << caption << "\"";
      Result r = quit_with_key(p, x);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
   }

   void expect_fails(const std::vector<std::string> &args,
                     const std::string &message)
   {
      Result r = run(argv(args), world.env());
      EXPECT_TRUE(r.exited) << "did not exit by itself";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, message);
   }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Startup,
                         ::testing::ValuesIn(programs()));

struct Accepted {
   std::vector<std::string> args;
   int depth;
};

TEST_P(Startup, AcceptedArgumentsChooseTheirDepth)
{
   const Accepted cases[] = {
       {{"16"}, 16},           {{"-16"}, 16}, {{"/16"}, 16},
       {{"16bpp"}, 16},        {{"+16"}, 16}, {{"15"}, 15},
       {{"/24"}, 24},          {{"-32"}, 32}, {{"16", "8"}, 16},
       {{"32", "x", "y"}, 32},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE("arguments: " + ::testing::PrintToString(c.args));
      expect_runs_at(c.args, c.depth);
   }
}

TEST_P(Startup, RefusedArgumentsQuoteTheShortenedText)
{
   const std::pair<std::vector<std::string>, std::string> cases[] = {
       {{"--16"}, "-16"}, {{"0"}, "0"},     {{"8"}, "8"},       {{"-"}, ""},
       {{"/"}, ""},       {{"abc"}, "abc"}, {{"8", "16"}, "8"},
   };
   for (const auto &[args, quoted] : cases) {
      SCOPED_TRACE("arguments: " + ::testing::PrintToString(args));
      expect_fails(args, "Invalid color depth '" + quoted + "'\n");
   }
}

TEST_P(Startup, WithoutArgumentTriesDepthsInPreferenceOrder)
{
   // Each line of the library's configuration makes one depth fail.
   expect_runs_at({}, 16);
   world.allegrorc("gfx_card_16bpp = DGA2");
   expect_runs_at({}, 15);
   world.allegrorc("gfx_card_16bpp = DGA2\ngfx_card_15bpp = DGA2");
   expect_runs_at({}, 32);
   world.allegrorc(
       "gfx_card_16bpp = DGA2\ngfx_card_15bpp = DGA2\ngfx_card_32bpp = DGA2");
   expect_runs_at({}, 24);
}

TEST_P(Startup, EveryDepthRefusedReportsTheLastOneTried)
{
   world.allegrorc("gfx_card = DGA2");
   expect_fails({}, "Error setting 24 bit graphics mode\n"
                    "DGA extension is not supported\n");
}

TEST_P(Startup, RefusedRequestedDepthIsNotReplacedByAnother)
{
   world.allegrorc("gfx_card_16bpp = DGA2");
   expect_fails({"16"}, "Error setting 16 bit graphics mode\n"
                        "DGA extension is not supported\n");
   world.allegrorc("gfx_card_32bpp = DGA2");
   expect_fails({"-32"}, "Error setting 32 bit graphics mode\n"
                         "DGA extension is not supported\n");
}

TEST_P(Startup, NoDisplayEndsSilentlyWithStatusOne)
{
   auto env = world.env();
   env.erase("DISPLAY");
   for (const std::vector<std::string> &args :
        {std::vector<std::string>{}, {"16"}, {"8"}}) {
      Result r = run(argv(args), env);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
   }
}

} // namespace
