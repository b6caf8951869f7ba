#include "system_scan.hpp"

#include <filesystem>
#include <fstream>
#include <sys/shm.h>

namespace fs = std::filesystem;

namespace kit {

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

std::vector<std::string> files_open_in(int pid)
{
   std::vector<std::string> paths;
   std::error_code ec;
   const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
   for (const auto &entry : fs::directory_iterator(fds, ec)) {
      // A descriptor closed since the listing reads as nothing.
      const fs::path target = fs::read_symlink(entry.path(), ec);
      if (!ec)
         paths.push_back(target);
   }
   return paths;
}

} // namespace kit
