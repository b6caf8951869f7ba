// The kit's child processes leave nothing behind: a child gets none of its
// test's descriptors and ends with its test, however the test ends.
#include "expect.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kit;

namespace {

const Env plain_env = {{"PATH", system_path}};

TEST(Process, ChildHasOnlyItsStandardDescriptors)
{
   // A descriptor the test left open for its children to inherit.
   const int stray = open("/dev/null", O_RDONLY);
   ASSERT_GE(stray, 3);
   const Result r =
       run({"/bin/sh", "-c", "cd /proc/self/fd && echo *"}, plain_env);
   close(stray);
   EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
   // The shell's glob runs in the shell itself: its own 0, 1 and 2, and the
   // folder it reads.
   EXPECT_EQ(r.out, "0 1 2 3\n");
}

// A function with a name of its own for a sanitizer's report to point at.
[[gnu::noinline]] int reported_function(int v)
{
   return v * 3 + 1;
}

// A sanitizer's report printed without symbols, as the sanitizer builds'
// tests have the programs print them, reaches the test with the function
// of each frame named; the rest of the output is as the child wrote it.
TEST(Process, SanitizerReportsGetTheirFramesNamed)
{
   Dl_info info;
   ASSERT_NE(dladdr(reinterpret_cast<void *>(&reported_function), &info), 0);
   char offset[32];
   std::snprintf(offset, sizeof offset, "0x%lx",
                 static_cast<unsigned long>(
                     reinterpret_cast<std::uintptr_t>(&reported_function) -
                     reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
   const std::string exe = std::filesystem::read_symlink("/proc/self/exe"),
                     head = "==7==ERROR: LeakSanitizer: detected memory leaks",
                     frame = "    #1 0x1234  (" + exe + "+" + offset + ")";
   const Result r =
       run({"/bin/sh", "-c", "printf '%s\\n' \"$0\" \"$1\" end", head, frame},
           plain_env);
   // The function, and its place where the test has debugging information.
   const std::string named =
       "    #1 0x1234 in (anonymous namespace)::reported_function(int)";
   EXPECT_EQ(r.out.rfind(head + "\n" + named, 0), 0u) << r.out;
   const std::string tail = " (" + exe + "+" + offset + ")\nend\n";
   EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())),
             tail)
       << r.out;
   // Other output is left alone, frames and all.
   const Result plain =
       run({"/bin/sh", "-c", "printf '%s\\n' \"$0\"", frame}, plain_env);
   EXPECT_EQ(plain.out, frame + "\n");
}

// The processes started by `pid`.
std::string children_of(pid_t pid)
{
   const std::string p = std::to_string(pid);
   std::ifstream f("/proc/" + p + "/task/" + p + "/children");
   std::string list;
   std::getline(f, list);
   return list;
}

// Whether a process has ended: gone, or dead and not yet reaped by its
// parent (a zombie, which kill(pid, 0) still reaches).
bool has_ended(pid_t pid)
{
   std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
   std::string stat;
   std::getline(f, stat);
   const auto name_end = stat.rfind(')');
   if (name_end == std::string::npos || name_end + 2 >= stat.size())
      return true;
   const char state = stat[name_end + 2];
   return state == 'Z' || state == 'X';
}

TEST(Process, ChildEndsWhenItsParentIsKilled)
{
   // The orphaned child comes to this process, which reaps it only after
   // the check, as a parent that reaps late would (a container's first
   // process that is no init, for one): the check must take a zombie for
   // an ended process.
   SKIP_UNDER_EMULATION("qemu-user refuses PR_SET_CHILD_SUBREAPER");
   ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
   // A stand-in for a test: it starts a child that would run for ten
   // minutes and waits to be killed, as a runner kills a test that times
   // out.
   const pid_t test = fork();
   ASSERT_GE(test, 0);
   if (test == 0) {
      Process child({"/bin/sleep", "600"}, plain_env);
      for (;;)
         pause();
   }
   std::string child;
   ASSERT_TRUE(poll_until(after(patience), [&] {
      child = children_of(test);
      return !child.empty();
   }));
   kill(test, SIGKILL);
   waitpid(test, nullptr, 0);
   const pid_t pid = std::stoi(child);
   EXPECT_TRUE(poll_until(after(patience), [&] { return has_ended(pid); }))
       << "the child " << pid << " outlived its parent";
   kill(pid, SIGKILL);
   waitpid(pid, nullptr, 0);
   prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Process, KillLeavesTheResultOfAChildThatEndedByItself)
{
   Process p({"/bin/sh", "-c", "echo done; exit 3"}, plain_env);
   ASSERT_TRUE(poll_until(after(patience), [&] { return !p.running(); }));
   const Result r = p.kill();
   EXPECT_TRUE(r.exited);
   EXPECT_EQ(r.status, 3);
   EXPECT_EQ(r.describe(), "exit status 3, output:\ndone\n");
}

TEST(Process, KillEndsARunningChildBySIGKILL)
{
   Process p({"/bin/sleep", "600"}, plain_env);
   const Result r = p.kill();
   EXPECT_FALSE(r.exited);
   EXPECT_EQ(r.status, SIGKILL);
   EXPECT_EQ(r.describe(), "signal 9, no output");
}

} // namespace
