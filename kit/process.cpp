#include "process.hpp"

#include "symbolize.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit {

std::string Result::describe() const
{
   std::string s = exited        ? "exit status " + std::to_string(status)
                   : status >= 0 ? "signal " + std::to_string(status)
                                 : "still running";
   return s + (out.empty() ? ", no output" : ", output:\n" + out);
}

std::string clean_exit_problem(const Result &r)
{
   if (r.exited && r.status == 0 && r.out.empty())
      return "";
   return "expected a clean exit (status 0, no output), got " + r.describe();
}

namespace {

std::vector<char *> c_strings(std::vector<std::string> &v)
{
   std::vector<char *> out;
   for (auto &s : v)
      out.push_back(s.data());
   out.push_back(nullptr);
   return out;
}

// Where to look for the program: its own path, or each folder of the
// child's PATH in turn, as a shell would.
std::vector<std::string> candidates(const std::string &name, const Env &env)
{
   if (name.find('/') != std::string::npos)
      return {name};
   std::vector<std::string> paths;
   std::stringstream dirs(env.count("PATH") ? env.at("PATH") : "");
   for (std::string dir; std::getline(dirs, dir, ':');)
      paths.push_back(dir + "/" + name);
   return paths;
}

// addr2line, for a sanitizer's report: what it printed.
std::optional<std::string> tool_output(const std::vector<std::string> &argv)
{
   Process tool(argv, {{"PATH", system_path}});
   const std::optional<Result> r = tool.wait(milliseconds(60000));
   if (!r || !r->exited || r->status != 0)
      return std::nullopt;
   return r->out;
}

} // namespace

Process::Process(const std::vector<std::string> &argv, const Env &env,
                 const std::string &cwd, int death_signal, Input input)
{
   if (argv.empty())
      throw std::runtime_error("cannot start a process with no program");
   // Everything the child needs is made here: between fork and exec it may
   // only make async-signal-safe calls, so it allocates nothing.
   std::vector<std::string> args = argv, vars, paths = candidates(argv[0], env);
   for (const auto &[k, v] : env)
      vars.push_back(k + "=" + v);
   auto a = c_strings(args), e = c_strings(vars), p = c_strings(paths);
   int fds[2] = {-1, -1};
   const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
   if (null < 0 || pipe2(fds, O_CLOEXEC) != 0) {
      if (null >= 0)
         close(null);
      throw std::runtime_error("cannot start " + argv[0]);
   }
   // The terminal's far end, opened by the child by its name.
   char terminal_name[128] = "";
   if (input == Input::terminal) {
      terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal_ < 0 || grantpt(terminal_) != 0 ||
          unlockpt(terminal_) != 0 ||
          ptsname_r(terminal_, terminal_name, sizeof(terminal_name)) != 0) {
         close(null);
         close(fds[0]);
         close(fds[1]);
         if (terminal_ >= 0)
            close(terminal_);
         throw std::runtime_error("cannot open a terminal for " + argv[0]);
      }
   }
   const pid_t parent = getpid();
   pid_ = fork();
   if (pid_ == 0) {
      // The child ends with its parent, however the parent ends; if the
      // parent is already gone, it does not start at all.
      if (prctl(PR_SET_PDEATHSIG, death_signal) != 0 || getppid() != parent)
         _exit(127);
      dup2(null, 0);
      if (*terminal_name) {
         // A session of its own, with the terminal as its controlling one.
         const int tty = setsid() < 0 ? -1 : open(terminal_name, O_RDWR);
         if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
            _exit(125);
         dup2(tty, 0);
      }
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      // Nothing else of the parent's (a test runner's log, another
      // child's pipe) reaches the child, nor a signal it ignores or blocks
      // (a test run started in the background ignores SIGINT).
      close_range(3, ~0u, 0);
      for (int sig = 1; sig < NSIG; sig++)
         ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0)
         _exit(126);
      for (char **path = p.data(); *path; path++)
         execve(*path, a.data(), e.data());
      _exit(127);
   }
   close(null);
   close(fds[1]);
   if (pid_ < 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start " + argv[0]);
   }
   fd_ = fds[0];
   fcntl(fd_, F_SETFL, O_NONBLOCK);
}

Process::~Process()
{
   if (!done_ && pid_ > 0)
      kill();
   if (fd_ >= 0)
      close(fd_);
   hang_up();
}

void Process::hang_up()
{
   if (terminal_ >= 0)
      close(terminal_);
   terminal_ = -1;
}

void Process::drain(int timeout_ms)
{
   if (fd_ < 0)
      return;
   pollfd p{fd_, POLLIN, 0};
   if (poll(&p, 1, timeout_ms) <= 0)
      return;
   char buf[4096];
   ssize_t n;
   while ((n = read(fd_, buf, sizeof buf)) > 0)
      out_.append(buf, n);
   if (n == 0) {
      close(fd_);
      fd_ = -1;
   }
}

const std::string &Process::output()
{
   drain(0);
   return out_;
}

bool Process::reap()
{
   int st;
   rusage usage{};
   if (wait4(pid_, &st, WNOHANG, &usage) != pid_)
      return false;
   Result res;
   res.exited = WIFEXITED(st);
   res.status = res.exited ? WEXITSTATUS(st) : WTERMSIG(st);
   res.max_rss_kb = usage.ru_maxrss;
   // What is still in the pipe (a child's own children may hold it open:
   // then give up after a while).
   poll_until(after(milliseconds(2000)), [&] {
      drain(20);
      return fd_ < 0;
   });
   res.out = symbolized(out_, tool_output);
   done_ = res;
   return true;
}

std::optional<Result> Process::wait(milliseconds timeout)
{
   poll_until(
       after(timeout),
       [&] {
          drain(0);
          return done_ || reap();
       },
       milliseconds(5));
   return done_;
}

bool Process::running()
{
   return !wait(milliseconds(0));
}

void Process::signal(int sig)
{
   if (!done_ && pid_ > 0)
      ::kill(pid_, sig);
}

Result Process::stop(milliseconds grace)
{
   signal(SIGTERM);
   if (auto r = wait(grace))
      return *r;
   return kill();
}

Result Process::kill()
{
   // A child that has ended by itself keeps its own result.
   if (auto r = wait(milliseconds(0)))
      return *r;
   signal(SIGKILL);
   Result killed = wait(milliseconds(5000)).value_or(Result{});
   if (!done_)
      killed.out = out_;
   return killed;
}

std::string Process::describe()
{
   if (auto r = wait(milliseconds(0)))
      return r->describe();
   return "still running, " +
          (output().empty() ? "no output" : "output so far:\n" + output());
}

Result run(const std::vector<std::string> &argv, const Env &env,
           const std::string &cwd, milliseconds timeout)
{
   Process p(argv, env, cwd);
   if (auto r = p.wait(timeout))
      return *r;
   return p.kill();
}

} // namespace kit
