// The run's pooled X servers: each held by one test at a time, handed over
// as fresh, taken only while they are the pool's, and ended with the run;
// and the run's temporary folder, which goes with the run.
#include "demo_pictures.hpp"
#include "expect.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

using namespace kit;

// A shell's command, in place of a run (ctest): starts a pool of n
// servers, says its process id, and waits.
std::string start_then_wait(int n)
{
   return "\"$0\" start " + std::to_string(n) + " && echo $$ && exec sleep 600";
}

// Such a run's environment: the test's temporary folder is its too, as a
// run's tests and keeper share TMPDIR.
Env run_env(const std::string &pool_dir = "")
{
   Env env{{"PATH", "/usr/bin:/bin"}};
   if (!pool_dir.empty())
      env["VEILSPRITE_SERVER_POOL"] = pool_dir;
   if (const char *tmp = std::getenv("TMPDIR"))
      env["TMPDIR"] = tmp;
   return env;
}

// The temporary folder of such a run, once it has started its pool.
std::string run_temp_folder_of(Process &run)
{
   poll_until(after(patience), [&] {
      return !run.running() || run.output().find('\n') != std::string::npos;
   });
   const std::string &said = run.output();
   return run_temp_folder(std::atoi(said.substr(0, said.find('\n')).c_str()));
}

// A pool listed in a folder of its own, not the run's.
class ServerPoolTest : public ::testing::Test {
 protected:
   TempDir list;
   const std::string dir = list / "x-servers";
   void SetUp() override
   {
      setenv("VEILSPRITE_SERVER_POOL", dir.c_str(), 1);
   }
   void TearDown() override
   {
      unsetenv("VEILSPRITE_SERVER_POOL");
   }
};

TEST_F(ServerPoolTest, EachServerIsHeldByOneTestAndHandedOverFresh)
{
   ServerPool pool(2, dir);
   std::optional<PooledServer> a = PooledServer::claim(),
                               b = PooledServer::claim();
   ASSERT_TRUE(a && b);
   EXPECT_NE(a->display(), b->display());
   EXPECT_FALSE(PooledServer::claim()) << "a third claim on two servers";
   const std::string display = a->display();

   // A test ends with the demo's window up and the pointer away from the
   // middle; the next claim waits until the window has gone.
   AppDir app("veilsprite");
   Process p({app.exe(), "32"}, program_env(display, list.path()));
   XClient x(display);
   EXPECT_SCREEN_AT(x, {100, 80}, demo_frame(32, {100, 80}));
   a.reset();
   auto next =
       std::async(std::launch::async, [] { return PooledServer::claim(); });
   EXPECT_EQ(next.wait_for(milliseconds(300)), std::future_status::timeout)
       << "handed over with the demo's window still up";
   expect_quits_cleanly(p, x);
   a = next.get();
   ASSERT_TRUE(a);
   EXPECT_EQ(a->display(), display);
   EXPECT_EQ(x.viewable_windows(), 0);
   EXPECT_FALSE(x.input_grabbed());
   const Point at = x.pointer();
   EXPECT_EQ(at.x, model::screen_w / 2);
   EXPECT_EQ(at.y, model::screen_h / 2);
}

TEST_F(ServerPoolTest, ListedDisplayThatIsNoLongerThePoolsIsNotTaken)
{
   // A keeper died without taking its list down, and another server came
   // up at the display number it lists.
   XServer other(24, model::screen_w, model::screen_h);
   std::filesystem::create_directories(dir);
   write_file(dir + "/token", "1-2");
   write_file(dir + "/0", other.display());
   EXPECT_FALSE(PooledServer::claim()) << "took " << other.display();
   EXPECT_FALSE(server_pool_running(dir));
   EXPECT_FALSE(std::filesystem::exists(dir)) << "the list is still there";
}

TEST_F(ServerPoolTest, KeeperEndsWithTheRunThatStartedItHoweverItEnds)
{
   // The run: a shell that started the pool, killed; in its temporary
   // folder, a folder that a test killed mid-run left.
   Process run(
       {"/bin/sh", "-c", start_then_wait(2), VEILSPRITE_SERVER_POOL_TOOL},
       run_env(dir));
   const std::string temp = run_temp_folder_of(run);
   ASSERT_TRUE(PooledServer::claim()) << run.describe();
   std::filesystem::create_directory(temp + "/veilsprite.killed");
   write_file(temp + "/veilsprite.killed/mysha.pcx", "left");
   const std::string token = read_file(dir + "/token");
   const std::string displays[] = {read_file(dir + "/0"),
                                   read_file(dir + "/1")};
   run.kill();
   EXPECT_TRUE(poll_until(after(patience), [&] {
      return server_pool_keeper(dir) == 0;
   })) << "the keeper still runs";
   EXPECT_FALSE(std::filesystem::exists(dir)) << "the list is still there";
   EXPECT_TRUE(poll_until(after(patience),
                          [&] { return !std::filesystem::exists(temp); }))
       << temp << " is still there";
   // Gone, or the display is another server's by now.
   for (const std::string &display : displays) {
      try {
         XClient x(display);
         EXPECT_NE(x.root_text(pool_token_property), token)
             << display << " is still up";
      } catch (const std::runtime_error &) {
      }
   }
}

TEST_F(ServerPoolTest, TemporaryFolderGoesOnceNoTestHoldsAFolderInIt)
{
   // After the pool's cleanup, what no test holds goes at once; a folder
   // that a test still holds (one that needs no server) stays while it
   // does, and the run's folder with it.
   Process run(
       {"/bin/sh", "-c", start_then_wait(1), VEILSPRITE_SERVER_POOL_TOOL},
       run_env(dir));
   const std::string temp = run_temp_folder_of(run);
   ASSERT_TRUE(std::filesystem::is_directory(temp)) << run.describe();
   std::filesystem::create_directory(temp + "/veilsprite.killed");
   std::optional<TempDir> held(std::in_place, temp);
   const Result stopped =
       kit::run({VEILSPRITE_SERVER_POOL_TOOL, "stop"}, run_env(dir));
   EXPECT_EQ(clean_exit_problem(stopped), "");
   EXPECT_TRUE(poll_until(after(patience), [&] {
      return !std::filesystem::exists(temp + "/veilsprite.killed");
   })) << "what no one holds is still there";
   EXPECT_TRUE(std::filesystem::is_directory(held->path()))
       << "gone while a test held it";
   held.reset();
   EXPECT_TRUE(poll_until(after(patience),
                          [&] { return !std::filesystem::exists(temp); }))
       << temp << " is still there";
}

} // namespace

namespace {

using namespace kit;

TEST(RunTempFolder, TestsFoldersGoInItAndWhatNoOneHoldsIsSweptAway)
{
   // This process in place of the run (ctest), a child of it in place of
   // a test that is killed while it holds a folder.
   RunTempFolder run(getpid());
   int said[2];
   ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
   const pid_t test = fork();
   ASSERT_GE(test, 0);
   if (test == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      TempDir mine;
      (void)!write(said[1], mine.path().data(), mine.path().size());
      close(said[1]);
      pause();
      _exit(0);
   }
   close(said[1]);
   std::string left;
   char buf[256];
   for (ssize_t got; (got = read(said[0], buf, sizeof buf)) > 0;)
      left.append(buf, static_cast<std::size_t>(got));
   close(said[0]);
   kill(test, SIGKILL);
   waitpid(test, nullptr, 0);
   EXPECT_EQ(std::filesystem::path(left).parent_path(), run.path());
   ASSERT_TRUE(std::filesystem::is_directory(left));
   {
      TempDir held(run.path());
      EXPECT_FALSE(run.sweep()) << "gone while a folder in it is held";
      EXPECT_FALSE(std::filesystem::exists(left))
          << "what the killed test left is still there";
      EXPECT_TRUE(std::filesystem::is_directory(held.path()));
   }
   EXPECT_TRUE(run.sweep());
   EXPECT_FALSE(std::filesystem::exists(run.path()));
}

TEST(ServerPoolRuns, TwoSideBySideKeepPoolsOfTheirOwn)
{
   // Two runs (shells, in place of two ctest runs in one build folder),
   // each with a pool of its own, listed by the run.
   std::vector<std::unique_ptr<Process>> runs;
   for (int i = 0; i < 2; i++)
      runs.push_back(std::make_unique<Process>(
          std::vector<std::string>{"/bin/sh", "-c", start_then_wait(1),
                                   VEILSPRITE_SERVER_POOL_TOOL},
          run_env()));
   std::vector<std::string> lists;
   for (auto &run : runs) {
      ASSERT_TRUE(poll_until(after(patience), [&] {
         return !run->running() ||
                run->output().find('\n') != std::string::npos;
      }));
      const std::string &said = run->output();
      ASSERT_TRUE(run->running()) << run->describe();
      lists.push_back(build_dir() + "/x-servers/" +
                      said.substr(0, said.find('\n')));
      EXPECT_NE(server_pool_keeper(lists.back()), 0) << lists.back();
   }
   for (auto &run : runs)
      run->kill();
   for (const std::string &list : lists)
      EXPECT_TRUE(poll_until(after(patience),
                             [&] { return server_pool_keeper(list) == 0; }))
          << "the keeper of " << list << " still runs";
}

} // namespace
