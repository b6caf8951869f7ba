// Start-up as a user meets it: the colour-depth argument, the choice of
// graphics mode, and the messages and exit statuses of each failure.
#include "demo_pictures.hpp"
#include "expect.hpp"
#include "font_mask.hpp"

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
      const std::string caption = model::caption_text(depth);
      EXPECT_TRUE(no_mismatch(
          compare(text_mask(caption), caption_seen(frame->rgb, depth))))
          << "the caption is not \"" << caption << "\"";
      expect_quits_cleanly(p, x);
   }

   void expect_fails(const std::vector<std::string> &args,
                     const std::string &message)
   {
      expect_failure(run(argv(args), world.env()), message);
   }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Startup, ::testing::ValuesIn(programs()),
                         ParamName());

TEST_P(Startup, AcceptedArgumentsChooseTheirDepth)
{
   // The text after one leading '-' or '/' is read as atoi reads it:
   // leading blanks and a sign are taken, the digits in base ten, and
   // whatever follows them is ignored.
   const struct {
      std::vector<std::string> args;
      int depth;
   } rows[] = {
       {{"16"}, 16},      {{"-16"}, 16},          {{"/16"}, 16},
       {{"16bpp"}, 16},   {{"+16"}, 16},          {{"15"}, 15},
       {{"/24"}, 24},     {{"-32"}, 32},          {{"016"}, 16},
       {{" 24"}, 24},     {{"32.9"}, 32},         {{"15e1"}, 15},
       {{"16", "8"}, 16}, {{"32", "x", "y"}, 32},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE("arguments: " + ::testing::PrintToString(row.args));
      expect_runs_at(row.args, row.depth);
   }
}

TEST_P(Startup, RefusedArgumentsQuoteTheShortenedText)
{
   const struct {
      std::vector<std::string> args;
      std::string quoted;
   } rows[] = {
       {{"--16"}, "-16"},  {{"0"}, "0"},       {{"8"}, "8"},
       {{"-"}, ""},        {{"/"}, ""},        {{"abc"}, "abc"},
       {{"8", "16"}, "8"}, {{"0x20"}, "0x20"}, {{"020"}, "020"},
       {{"0x10"}, "0x10"},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE("arguments: " + ::testing::PrintToString(row.args));
      expect_fails(row.args, "Invalid color depth '" + row.quoted + "'\n");
   }
}

TEST_P(Startup, WithoutArgumentTriesDepthsInPreferenceOrder)
{
   // Each row refuses some depths through the library's configuration and
   // names the depth the program must then get.
   const struct {
      std::string refused;
      int depth;
   } rows[] = {
       {"", 16},
       {"gfx_card_16bpp = DGA2", 15},
       {"gfx_card_16bpp = DGA2\ngfx_card_15bpp = DGA2", 32},
       {"gfx_card_16bpp = DGA2\ngfx_card_15bpp = DGA2\ngfx_card_32bpp = DGA2",
        24},
       {"gfx_card_15bpp = DGA2\ngfx_card_32bpp = DGA2", 16},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE("refused: " + row.refused);
      world.allegrorc(row.refused);
      expect_runs_at({}, row.depth);
   }
}

TEST_P(Startup, RefusedModesReportTheDepthAndTheLibrarysReason)
{
   // Every depth refused: the message names the last one tried. A depth
   // asked for is the only one tried.
   const struct {
      std::string refused;
      std::vector<std::string> args;
      int depth;
   } rows[] = {
       {"gfx_card = DGA2", {}, 24},
       {"gfx_card_16bpp = DGA2", {"16"}, 16},
       {"gfx_card_32bpp = DGA2", {"-32"}, 32},
   };
   for (const auto &row : rows) {
      SCOPED_TRACE("refused: " + row.refused);
      world.allegrorc(row.refused);
      expect_fails(row.args, "Error setting " + std::to_string(row.depth) +
                                 " bit graphics mode\n"
                                 "DGA extension is not supported\n");
   }
}

TEST_P(Startup, NoDisplayEndsSilentlyWithStatusOne)
{
   auto env = world.env();
   env.erase("DISPLAY");
   for (const std::vector<std::string> &args :
        {std::vector<std::string>{}, {"16"}, {"8"}})
      expect_failure(run(argv(args), env), "");
}

} // namespace
