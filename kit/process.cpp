#include "process.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

// A sanitizer's report, printed without symbols (the sanitizer builds'
// tests run the programs with symbolize=0, as matching the suppressions by
// module needs none), with each frame of its stacks given a name: the
// function, inlined ones too, and the source line that addr2line reads
// from the module, where it has them. Any other output is left as it was.
std::string symbolized(const std::string &out)
{
   if (out.find("Sanitizer") == std::string::npos)
      return out;
   // "    #3 0x55d0c1a2b3c4  (/path/to/module+0x1b3c4)"
   const std::regex frame(
       R"(^(\s*#\d+ 0x[0-9a-f]+)\s+\((.+)\+(0x[0-9a-f]+)\)$)");
   std::vector<std::string> lines;
   std::map<std::string, std::vector<std::string>> offsets; // by module
   std::istringstream in(out);
   for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, frame))
         offsets[m[2]].push_back(m[3]);
      lines.push_back(line);
   }
   std::map<std::pair<std::string, std::string>, std::string> names;
   for (const auto &[module, offs] : offsets) {
      std::vector<std::string> argv = {
          "/usr/bin/addr2line", "-a", "-f", "-C", "-i", "-e", module};
      argv.insert(argv.end(), offs.begin(), offs.end());
      Process a2l(argv, {{"PATH", "/usr/bin:/bin"}});
      const std::optional<Result> r = a2l.wait(milliseconds(60000));
      if (!r || !r->exited || r->status != 0)
         continue;
      // Each address, then a function and its place for it and for each
      // function it is inlined into.
      std::istringstream a(r->out);
      std::string at, function, place;
      std::size_t n = 0;
      for (std::string l; std::getline(a, l);) {
         if (l.rfind("0x", 0) == 0) {
            at = n < offs.size() ? offs[n++] : "";
            continue;
         }
         if (function.empty()) {
            function = l;
            continue;
         }
         place = l;
         std::string &name = names[{module, at}];
         name += (name.empty() ? "in " : ", inlined into ") + function +
                 (place.rfind("??", 0) == 0 ? "" : " " + place);
         function.clear();
      }
   }
   std::string result;
   for (const std::string &line : lines) {
      std::smatch m;
      std::string shown = line;
      if (std::regex_match(line, m, frame)) {
         const auto it = names.find({m[2], m[3]});
         if (it != names.end())
            shown = m[1].str() + " " + it->second + " (" + m[2].str() + "+" +
                    m[3].str() + ")";
      }
      result += shown + "\n";
   }
   if (!out.empty() && out.back() != '\n')
      result.pop_back();
   return result;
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
   res.out = symbolized(out_);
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

namespace {

// Xvfb writes its display number and a newline once it accepts
// connections.
std::string display_number(const std::string &out)
{
   const auto end = out.find('\n');
   return end == std::string::npos ? "" : out.substr(0, end);
}

} // namespace

XServer::XServer(int x_depth, int w, int h, const std::string &options)
    // Its warnings go nowhere: a pipe nobody reads could fill and stall it.
    // Without GLX, which the library does not use: loading the OpenGL
    // drivers was half of the server's start (about 70 ms of CPU).
    : xvfb_({"/bin/sh", "-c",
             "exec Xvfb -displayfd 1 -screen 0 " + std::to_string(w) + "x" +
                 std::to_string(h) + "x" + std::to_string(x_depth) +
                 " -nolisten tcp -noreset -extension GLX " + options +
                 " 2>/dev/null"},
            {{"PATH", "/usr/bin:/bin"}}, "",
            // It removes its lock file and socket as it ends on SIGTERM.
            SIGTERM)
{
   std::string number;
   poll_until(after(milliseconds(60000)), [&] {
      number = display_number(xvfb_.output());
      return !number.empty() || !xvfb_.running();
   });
   if (number.empty())
      throw std::runtime_error("Xvfb " + options +
                               " did not start (is it installed?)");
   display_ = ":" + number;
}

XServer::~XServer()
{
   stop();
}

Result XServer::stop()
{
   return xvfb_.stop(milliseconds(2000));
}

std::string over_tcp(const std::string &display)
{
   return "127.0.0.1" + display;
}

std::vector<int> processes_started_as(const std::string &program)
{
   std::vector<int> pids;
   std::error_code ec;
   for (const auto &entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos)
         continue;
      // The first word of the command line, up to its NUL; a process that
      // has just ended has none.
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string first;
      if (std::getline(cmdline, first, '\0') && first == program)
         pids.push_back(std::stoi(name));
   }
   return pids;
}

std::vector<int> shared_memory_made_by(int pid)
{
   std::vector<int> made;
   shm_info info{};
   const int last = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds *>(&info));
   for (int i = 0; i <= last; i++) {
      shmid_ds segment{};
      const int id = shmctl(i, SHM_STAT, &segment);
      if (id >= 0 && segment.shm_cpid == pid)
         made.push_back(id);
   }
   return made;
}

} // namespace kit
