/*
 * Makes and clears temporary folders and moves whole files in and out of memory; failures to make,
 * read or copy are thrown.
 */
#include "files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {

TempDir::TempDir() : TempDir(fs::temp_directory_path().string())
{
}

TempDir::TempDir(const std::string &in) : path_(in + "/veilsprite.XXXXXX")
{
   // mkdtemp fills in the X's within path_ itself, so path_ names the real folder from here on.
   if (!mkdtemp(path_.data()))
      throw std::runtime_error("cannot make a temporary folder in " + in);
}

TempDir::~TempDir()
{
   // With an error code remove_all does not throw on a file it can't remove, which in a destructor
   // would end the program.
   std::error_code ec;
   fs::remove_all(path_, ec);
}

std::string read_file(const std::string &path)
{
   std::ifstream f(path, std::ios::binary);
   if (!f)
      throw std::runtime_error("cannot read " + path);
   // In blocks, as the stream buffer reads them, not a character at a time.
   std::ostringstream bytes;
   // An empty file sets failbit on `bytes`, not badbit on `f`, so it comes back as an empty
   // string.
   bytes << f.rdbuf();
   if (f.bad())
      throw std::runtime_error("cannot read " + path);
   return bytes.str();
}

void write_file(const std::string &path, const std::string &text)
{
   write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void copy_file(const std::string &from, const std::string &to)
{
   fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void write_script(const std::string &path, const std::string &text)
{
   write_file(path, text);
   fs::permissions(path, fs::perms::owner_all);
}

} // namespace kit
