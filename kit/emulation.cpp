#include "emulation.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// What the kernel runs as this process: its /proc/PID/exe, read by a child.
// NOTE: qemu-user answers a process that asks about itself (/proc/self/exe
// or its own number) with the emulated program, so the process cannot ask;
// a child is another process to its own qemu, which lets the kernel answer.
std::string kernels_executable()
{
   const std::string link = "/proc/" + std::to_string(getpid()) + "/exe";
   int out[2];
   if (pipe2(out, O_CLOEXEC) != 0)
      return "";
   const pid_t child = fork();
   if (child == 0) {
      // Only async-signal-safe calls: the process may have threads.
      char path[4096];
      const ssize_t n = readlink(link.c_str(), path, sizeof path);
      if (n > 0 && write(out[1], path, static_cast<size_t>(n)) != n)
         _exit(1);
      _exit(0);
   }
   close(out[1]);
   std::string path;
   if (child > 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(out[0], buf, sizeof buf)) > 0 ||
             (n < 0 && errno == EINTR))
         if (n > 0)
            path.append(buf, static_cast<size_t>(n));
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
   }
   close(out[0]);
   return path;
}

} // namespace

const std::string &emulator()
{
   static const std::string found = [] {
      const std::string exe = kernels_executable();
      const std::string name = exe.substr(exe.rfind('/') + 1);
      return name.compare(0, 5, "qemu-") == 0 ? exe : std::string();
   }();
   return found;
}

} // namespace kit
