// Child processes with their output captured (a sanitizer's report in it
// with its frames named: symbolize.hpp).
#pragma once

#include "poll.hpp"

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

using Env = std::map<std::string, std::string>;

// The PATH of a child that needs the system's own tools and nothing of the
// user's.
inline const std::string system_path = "/usr/bin:/bin";

struct Result {
   bool exited = false; // false: killed by a signal, or still running
   int status = -1;     // exit status, or the signal number
   std::string out;     // standard output and standard error, in order
   long max_rss_kb = 0; // peak resident memory
   // "exit status 1", "signal 11", "still running"; with the output.
   std::string describe() const;
};

// "" for a run that ended normally (status 0, nothing printed), else what
// went wrong.
std::string clean_exit_problem(const Result &r);

// A child process. Its environment is exactly the one given, so nothing of
// the caller's (a display, a message helper on PATH) leaks into it, and it
// inherits no descriptor but its standard input (/dev/null), output and
// error (both captured). A bare program name is looked up on the child's
// own PATH, as a shell would.
//
// The child ends with the thread that started it, however that ends (a
// test killed by its runner included): it gets `death_signal` then.
//
// With Input::terminal the child's standard input is instead a
// pseudo-terminal of the caller's, the controlling terminal of a session
// the child leads, as a program started in a terminal window; hang_up()
// closes it, as closing the window does.
enum class Input { none, terminal };
class Process {
 public:
   Process(const std::vector<std::string> &argv, const Env &env,
           const std::string &cwd = "", int death_signal = SIGKILL,
           Input input = Input::none);
   ~Process(); // kills a child that is still running
   Process(const Process &) = delete;
   Process &operator=(const Process &) = delete;

   // The result once the child has ended, or nothing if the deadline
   // passes first.
   std::optional<Result> wait(milliseconds timeout);
   bool running();
   void signal(int sig);
   // Closes the child's terminal (Input::terminal): the system hangs its
   // session up, with SIGHUP.
   void hang_up();
   int pid() const
   {
      return pid_;
   }
   // Kills the child with SIGKILL; the result: the signal, or the child's
   // own exit when it had ended by itself first ("still running" if it
   // would not end).
   Result kill();
   // Asks the child to end with SIGTERM and kills it if it has not ended
   // after `grace`; the result.
   Result stop(milliseconds grace);
   // The result's description once the child has ended, else "still
   // running" and what it has written so far.
   std::string describe();
   // What the child has written so far.
   const std::string &output();

 private:
   void drain(int timeout_ms);
   bool reap();
   int pid_ = -1, fd_ = -1, terminal_ = -1;
   std::string out_;
   std::optional<Result> done_;
};

// Runs to completion, or is killed after the timeout (exited = false).
Result run(const std::vector<std::string> &argv, const Env &env,
           const std::string &cwd = "", milliseconds timeout = patience);

} // namespace kit
