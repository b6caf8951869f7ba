// Child processes with their output captured, and a private X server, which
// is one of them.
#pragma once

#include "poll.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

using Env = std::map<std::string, std::string>;

struct Result {
   bool exited = false; // false: killed by a signal, or still running
   int status = -1;     // exit status, or the signal number
   std::string out;     // standard output and standard error, in order
   long max_rss_kb = 0; // peak resident memory
   // "exit status 1", "signal 11", "still running"; with the output.
   std::string describe() const;
};

// A child process. Its environment is exactly the one given, so nothing of
// the caller's (a display, a message helper on PATH) leaks into it. A bare
// program name is looked up on the child's own PATH, as a shell would.
class Process {
 public:
   Process(const std::vector<std::string> &argv, const Env &env,
           const std::string &cwd = "");
   ~Process(); // kills a child that is still running
   Process(const Process &) = delete;
   Process &operator=(const Process &) = delete;

   int pid() const
   {
      return pid_;
   }
   // The result once the child has ended, or nothing if the deadline
   // passes first.
   std::optional<Result> wait(milliseconds timeout);
   bool running();
   void signal(int sig);
   // What the child has written so far.
   const std::string &output();

 private:
   void drain(int timeout_ms);
   bool reap();
   int pid_ = -1, fd_ = -1;
   std::string out_;
   std::optional<Result> done_;
};

// Runs to completion, or is killed after the timeout (exited = false).
Result run(const std::vector<std::string> &argv, const Env &env,
           const std::string &cwd = "",
           milliseconds timeout = milliseconds(20000));

// A private Xvfb, started with -displayfd so that it picks a free display
// number itself (never the user's display); stopped on destruction.
class XServer {
 public:
   explicit XServer(int x_depth = 24, int w = 640, int h = 480);
   ~XServer();
   XServer(const XServer &) = delete;
   XServer &operator=(const XServer &) = delete;
   const std::string &display() const
   {
      return display_;
   }

 private:
   Process xvfb_;
   std::string display_;
};

} // namespace kit
