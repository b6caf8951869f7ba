// What the system holds that a process may have left behind: processes by
// their command line (read from /proc) and System V shared-memory segments
// by their creator; and the files a process holds open.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

// The processes running whose command line starts with `program`, by pid:
// a program started by a path of its own and any children it forked.
std::vector<int> processes_started_as(const std::string &program);

// The System V shared-memory segments in the system that the process `pid`
// made, by id (read with shmctl, by their creator's pid).
std::vector<int> shared_memory_made_by(int pid);

// Such a segment as it is now: how many processes have it attached, and
// whether it is marked for removal (else it stays in the system once they
// have all let go of it).
struct Segment {
   int id = -1;
   int attached = 0;
   bool marked = false;
};
std::vector<Segment> segments_made_by(int pid);
// The segments the process `pid` has attached now (from /proc/PID/maps),
// and one segment by its id (nothing once it has gone from the system).
std::vector<Segment> segments_attached_by(int pid);
std::optional<Segment> segment(int id);

// The paths of the files the process `pid` holds open (read from
// /proc/PID/fd); none once it has ended.
std::vector<std::string> files_open_in(int pid);

} // namespace kit
