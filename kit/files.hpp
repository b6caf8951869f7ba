// Temporary folders and whole-file reads and writes.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

// A fresh temporary folder in the system's (TMPDIR's: a run of the tests
// gives each test one of the run's, which the run removes however the test
// ends) or in the folder given, removed with everything in it on
// destruction.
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
};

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
