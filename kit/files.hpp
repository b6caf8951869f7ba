// Temporary folders and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
   TempDir();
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
void write_file(const std::string &path, const std::string &text);
void write_file(const std::string &path, const std::vector<std::uint8_t> &b);
std::vector<std::uint8_t> read_file(const std::string &path);
void copy_file(const std::string &from, const std::string &to);
// An executable shell script.
void write_script(const std::string &path, const std::string &text);

} // namespace kit
