// Keeps the run's pooled X servers (kit/server_pool.hpp) and the folder its
// tests make their temporary folders in (kit/files.hpp) for one run of
// ctest, as a fixture's setup and cleanup.
//
// Both find the pool by the run they are part of: their parent, ctest.
//
//   server_pool start N   starts N servers and returns once they accept
//                         connections, leaving a keeper process that holds
//                         them until "stop", or until the process that ran
//                         "start" (ctest) ends, however it ends
//   server_pool stop      ends the keeper's servers; it removes the
//                         temporary folder once no test holds a folder in
//                         it, or when the run ends
#include "files.hpp"
#include "poll.hpp"
#include "server_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The keeper: holds the pool and the run's temporary folder until the run
// ends or it is asked to stop. Says "ready" on `ready` once the servers
// accept connections, or why not.
int keep(int n, const std::string &dir, int run_id, int run, int ready)
{
   sigset_t stops;
   sigemptyset(&stops);
   for (int sig : {SIGTERM, SIGINT, SIGHUP})
      sigaddset(&stops, sig);
   sigprocmask(SIG_BLOCK, &stops, nullptr);
   const int asked = signalfd(-1, &stops, SFD_CLOEXEC);
   try {
      kit::RunTempFolder temp(run_id);
      {
         kit::ServerPool pool(n, dir);
         (void)!write(ready, "ready\n", 6);
         close(ready);
         pollfd ends[2] = {{run, POLLIN, 0}, {asked, POLLIN, 0}};
         while (poll(ends, 2, -1) < 0 && errno == EINTR) {
         }
      }
      // The servers are gone. What the run's tests left in the folder goes
      // now; a test that still holds a folder (one that needs no server,
      // or one left running by a run that was killed) gets until the run
      // ends, and then a while, to be done with it.
      const auto run_ended = [&] {
         pollfd end = {run, POLLIN, 0};
         return poll(&end, 1, 0) > 0;
      };
      const kit::milliseconds pace(100);
      kit::poll_until(
          kit::Clock::time_point::max(),
          [&] { return temp.sweep() || run_ended(); }, pace);
      kit::poll_until(
          kit::after(kit::patience), [&] { return temp.sweep(); }, pace);
      return 0;
   } catch (const std::exception &e) {
      const std::string why = std::string(e.what()) + "\n";
      (void)!write(ready, why.data(), why.size());
      return 1;
   }
}

int start(int n)
{
   const std::string dir = kit::server_pool_dir();
   if (kit::server_pool_running(dir)) {
      std::fprintf(stderr, "server_pool: a pool runs already\n");
      return 1;
   }
   // The run: whatever started this, ctest; the keeper ends when it does.
   const pid_t run_id = getppid();
   const int run = static_cast<int>(syscall(SYS_pidfd_open, run_id, 0));
   int ready[2];
   if (run < 0 || pipe2(ready, O_CLOEXEC) != 0) {
      std::perror("server_pool");
      return 1;
   }
   const pid_t keeper = fork();
   if (keeper < 0) {
      std::perror("server_pool");
      return 1;
   }
   if (keeper == 0) {
      // Out of the run's session, and holding none of its files: ctest
      // reads the test's output until every copy of it is closed.
      setsid();
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; fd++)
         dup2(null, fd);
      dup2(run, 3);
      dup2(ready[1], 4);
      close_range(5, ~0u, 0);
      if (chdir("/") != 0)
         _exit(1);
      std::exit(keep(n, dir, run_id, 3, 4));
   }
   close(ready[1]);
   std::string said;
   char buf[256];
   ssize_t got;
   while ((got = read(ready[0], buf, sizeof buf)) > 0)
      said.append(buf, static_cast<std::size_t>(got));
   if (said == "ready\n")
      return 0;
   std::fprintf(stderr, "server_pool: the servers did not start: %s",
                said.empty() ? "the keeper ended\n" : said.c_str());
   return 1;
}

int stop()
{
   const std::string dir = kit::server_pool_dir();
   const int keeper = kit::server_pool_keeper(dir);
   if (keeper == 0) {
      kit::server_pool_running(dir); // takes down a list left behind
      return 0;
   }
   kill(keeper, SIGTERM);
   // Gone once its lock is free (it may not be reaped at once where no
   // init reaps orphans, so its pid is no sign).
   if (!kit::poll_until(kit::after(kit::milliseconds(10000)),
                        [&] { return kit::server_pool_keeper(dir) == 0; })) {
      std::fprintf(stderr, "server_pool: the keeper (pid %d) did not end\n",
                   keeper);
      return 1;
   }
   return 0;
}

} // namespace

int main(int argc, char *argv[])
{
   if (argc == 3 && std::strcmp(argv[1], "start") == 0)
      return start(std::atoi(argv[2]));
   if (argc == 2 && std::strcmp(argv[1], "stop") == 0)
      return stop();
   std::fprintf(stderr, "usage: server_pool start N | server_pool stop\n");
   return 2;
}
