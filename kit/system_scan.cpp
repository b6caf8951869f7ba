/*
 * Reads Linux's /proc and the kernel's table of System V segments to find what processes hold or
 * have made. Segments are found by creator, walking that table by index, or by attachment, taking
 * ids from a process's maps and looking each up with segment(). The results are snapshots: what
 * ends or goes away during a scan may be left out.
 */
#include "system_scan.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/shm.h>

namespace fs = std::filesystem;

namespace kit {

std::vector<int> processes_started_as(const std::string &program)
{
   std::vector<int> pids;
   std::error_code ec;
   // With ec, a folder that cannot be opened gives an empty range instead of an exception.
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

std::vector<Segment> segments_made_by(int pid)
{
   std::vector<Segment> made;
   shm_info info{};
   // SHM_INFO returns the highest index in use, not a count, so the loop includes it; on failure
   // it returns -1 and the loop never runs.
   const int last = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds *>(&info));
   for (int i = 0; i <= last; i++) {
      shmid_ds segment{};
      // SHM_STAT takes a table index and returns the segment's id; unused indexes fail with -1 and
      // are passed over.
      const int id = shmctl(i, SHM_STAT, &segment);
      if (id >= 0 && segment.shm_cpid == pid)
         made.push_back({id, static_cast<int>(segment.shm_nattch),
                         (segment.shm_perm.mode & SHM_DEST) != 0});
   }
   return made;
}

std::optional<Segment> segment(int id)
{
   shmid_ds s{};
   if (shmctl(id, IPC_STAT, &s) != 0)
      return std::nullopt;
   return Segment{id, static_cast<int>(s.shm_nattch),
                  (s.shm_perm.mode & SHM_DEST) != 0};
}

std::vector<Segment> segments_attached_by(int pid)
{
   // A System V segment maps as "/SYSV<key> (deleted)", its inode the id.
   std::vector<Segment> attached;
   std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
   for (std::string line; std::getline(maps, line);) {
      if (line.find(" /SYSV") == std::string::npos)
         continue;
      std::istringstream fields(line);
      std::string range, perms, offset, device;
      long inode = -1;
      fields >> range >> perms >> offset >> device >> inode;
      // A segment removed since the line was read is skipped, and one mapped twice is listed
      // twice.
      if (const std::optional<Segment> s = segment(static_cast<int>(inode)))
         attached.push_back(*s);
   }
   return attached;
}

std::vector<int> shared_memory_made_by(int pid)
{
   std::vector<int> ids;
   for (const Segment &s : segments_made_by(pid))
      ids.push_back(s.id);
   return ids;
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
