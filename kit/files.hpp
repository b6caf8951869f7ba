// Temporary folders and whole-file reads and writes.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

// A fresh temporary folder, removed with everything in it on destruction.
// It is made in the run's temporary folder (RunTempFolder) where this
// process is part of a run that keeps one (a test of the run, or a process
// a test started), else in the system's; or in the folder given. It holds a
// lock on itself while it lives, which ends with the process however the
// process ends: a folder that no one holds is left over, and its run removes
// it.
class TempDir {
 public:
   TempDir();
   explicit TempDir(const std::string &in);
   ~TempDir();
   TempDir(const TempDir &) = delete;
   TempDir &operator=(const TempDir &) = delete;
   const std::string &path() const
   {
      return path_;
   }
   std::string operator/(const std::string &name) const
   {
      return path_ + "/" + name;
   }

 private:
   std::string path_;
   int lock_ = -1;
};

// The temporary folder of a run of the tests, which the TempDirs of its
// tests and of what they start go in: veilsprite-run.RUN in the system's
// temporary folder, RUN the run's process id (ctest's). The run's keeper
// (tests/server_pool) holds it, so that what a killed test leaves goes with
// the run, as the run's X servers do. Made afresh on construction; removed
// with everything in it on destruction.
class RunTempFolder {
 public:
   explicit RunTempFolder(int run);
   ~RunTempFolder();
   RunTempFolder(const RunTempFolder &) = delete;
   RunTempFolder &operator=(const RunTempFolder &) = delete;
   const std::string &path() const
   {
      return path_;
   }
   // Removes every folder in it that no TempDir holds any more (its test
   // has ended, or was killed), and then, if nothing is left in it, the
   // folder itself: whether it has gone.
   bool sweep();

 private:
   std::string path_;
   unsigned long long dev_ = 0, ino_ = 0; // the folder, not another of its name
};

// Where the run `run` keeps its temporary folder.
std::string run_temp_folder(int run);

// These throw std::runtime_error on failure.
// A file's whole content, its bytes as they are (text or not).
std::string read_file(const std::string &path);
// Replaces a file's content; the bytes are written as pictures::write_file
// writes them.
using pictures::write_file;
void write_file(const std::string &path, const std::string &text);
void copy_file(const std::string &from, const std::string &to);
// An executable shell script.
void write_script(const std::string &path, const std::string &text);

} // namespace kit
