// GoogleTest checks over the kit, for the tests only: header-only, so that
// the kit itself builds without GoogleTest.
#pragma once

#include "emulation.hpp"
#include "fixtures.hpp"
#include "waits.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace kit {

// A test's output folder, build/test-output/SUITE.NAME with each / turned
// into _ (a folder for each test, its name as ctest shows it), where each
// failed comparison leaves its pictures in a numbered folder: 1, 2, ...
inline std::string test_output_dir(const ::testing::TestInfo &test)
{
   std::string name = std::string(test.test_suite_name()) + "." + test.name();
   for (char &c : name)
      if (c == '/')
         c = '_';
   return build_dir() + "/test-output/" + name;
}

namespace detail {

// The current test's failed comparisons so far.
inline int failed_comparisons = 0;

// Clears a test's output folder as the test starts, so that what is there
// is the last run's alone: nothing after a run that passed.
struct ClearsTestOutput : ::testing::EmptyTestEventListener {
   void OnTestStart(const ::testing::TestInfo &test) override
   {
      failed_comparisons = 0;
      std::error_code ignored;
      std::filesystem::remove_all(test_output_dir(test), ignored);
   }
};
inline const bool clears_test_output = [] {
   ::testing::UnitTest::GetInstance()->listeners().Append(new ClearsTestOutput);
   return true;
}();

} // namespace detail

// Leaves the pictures of a mismatch in the test's folder and says where.
inline ::testing::AssertionResult no_mismatch(const Mismatch &m)
{
   if (!m)
      return ::testing::AssertionSuccess();
   const auto &test = *::testing::UnitTest::GetInstance()->current_test_info();
   return ::testing::AssertionFailure()
          << m.save(test_output_dir(test) + "/" +
                    std::to_string(++detail::failed_comparisons));
}

// Points at `at` and checks that the screen shows `want` there: what
// EXPECT_SCREEN_AT expects.
inline ::testing::AssertionResult screen_at(XClient &x, Point at,
                                            const model::Screen &want)
{
   ::testing::AssertionResult r = no_mismatch(show_at(x, at, want));
   if (!r)
      r << "\n  with the pointer at (" << at.x << ", " << at.y << ")";
   return r;
}

// The same for the running program `p`, which fails at once once it has
// ended, with what it said.
inline ::testing::AssertionResult screen_at(Process &p, XClient &x, Point at,
                                            const model::Screen &want)
{
   ::testing::AssertionResult r = no_mismatch(show_at(p, x, at, want));
   if (!r) {
      r << "\n  with the pointer at (" << at.x << ", " << at.y << ")";
      if (!p.running())
         r << "\n  the program has ended: " << p.describe();
   }
   return r;
}

// EXPECT_SCREEN_AT([p,] x, at, want): points at `at` with XClient `x` and
// expects the screen to show `want` there (from program `p`, which must not
// end meanwhile). A macro, so that a failure names the test's own line.
#define EXPECT_SCREEN_AT(x, ...) EXPECT_TRUE(::kit::screen_at(x, __VA_ARGS__))

// SKIP_UNDER_EMULATION(why): leaves the test out where an emulator runs it
// (kit/emulation.hpp), saying which and why (`why` goes on a message), for
// what cannot work under qemu-user; never on the machine's own processor.
#define SKIP_UNDER_EMULATION(why)                                              \
   do {                                                                        \
      if (!::kit::emulator().empty())                                          \
         GTEST_SKIP() << "left out under emulation (" << ::kit::emulator()     \
                      << "): " << why;                                         \
   } while (0)

// The program's windows once its frames show on a w x h screen: an
// unmanaged window over the whole screen at (0, 0), and in it one window,
// the picture's, of the demo's screen size with its top-left corner at
// `picture` inside it.
inline ::testing::AssertionResult picture_window_at(XClient &x, int w, int h,
                                                    Point picture)
{
   const std::optional<Placed> window = wait_for_fullscreen_window(x, w, h);
   if (!window)
      return ::testing::AssertionFailure()
             << "no fullscreen " << w << "x" << h << " window";
   const std::vector<Placed> inside = x.children(window->window);
   if (window->x == 0 && window->y == 0 && inside.size() == 1 &&
       inside[0].x == picture.x && inside[0].y == picture.y &&
       inside[0].w == model::screen_w && inside[0].h == model::screen_h)
      return ::testing::AssertionSuccess();
   const auto place = [](const Placed &p) {
      return std::to_string(p.w) + "x" + std::to_string(p.h) + " at (" +
             std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
   };
   ::testing::AssertionResult failure = ::testing::AssertionFailure();
   failure << "the fullscreen window is " << place(*window) << ", with "
           << inside.size() << " inside";
   for (const Placed &p : inside)
      failure << ", " << place(p);
   return failure << "; wanted (0, 0), with one inside, "
                  << place({0, picture.x, picture.y, model::screen_w,
                            model::screen_h});
}

inline void expect_clean_exit(const Result &r)
{
   EXPECT_EQ(clean_exit_problem(r), "");
}

// Ends a running demo with a key and expects a clean exit.
inline void expect_quits_cleanly(Process &p, XClient &x)
{
   expect_clean_exit(quit_with_key(p, x));
}

// A failure exit: status 1 with exactly this message.
inline void expect_failure(const Result &r, const std::string &message)
{
   EXPECT_TRUE(r.exited) << "did not end by itself: " << r.describe();
   EXPECT_EQ(r.status, 1);
   EXPECT_EQ(r.out, message);
}

// Starts a server (a World, an Xwayland) into `server`, or says why it
// cannot start: for a test that skips where its server cannot run.
template <class T, class... Args>
std::string try_start(std::optional<T> &server, Args &&...args)
{
   try {
      server.emplace(std::forward<Args>(args)...);
      return "";
   } catch (const std::exception &e) {
      return e.what();
   }
}

// Test names from parameters: a program, a depth, or both
// ("veilsprite_16bpp").
inline std::string param_name(const std::string &program)
{
   return program;
}
inline std::string param_name(int depth)
{
   return std::to_string(depth) + "bpp";
}
inline std::string param_name(const std::tuple<std::string, int> &p)
{
   return std::get<0>(p) + "_" + param_name(std::get<1>(p));
}
struct ParamName {
   template <class T>
   std::string operator()(const ::testing::TestParamInfo<T> &info) const
   {
      return param_name(info.param);
   }
};

} // namespace kit
