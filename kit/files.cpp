#include "files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {

namespace {

// A fresh folder in `in`, and a lock held on it, taken before anyone who
// removes folders that no one holds (RunTempFolder::sweep) could take it:
// the folder's path, or "" where it cannot be made there.
std::string make_held(const std::string &in, int &lock)
{
   std::string path = in + "/veilsprite.XXXXXX";
   if (!mkdtemp(path.data()))
      return "";
   lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   struct stat st;
   if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
       fstat(lock, &st) == 0 && st.st_nlink > 0)
      return path;
   if (lock >= 0)
      close(lock); // swept away already: the run is ending
   else
      rmdir(path.c_str());
   lock = -1;
   return "";
}

// The parent of process `pid`; 0 where it cannot be read.
int parent_of(int pid)
{
   std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
   std::string stat((std::istreambuf_iterator<char>(f)),
                    std::istreambuf_iterator<char>());
   // "pid (name) state ppid ...", and the name may hold anything.
   const std::size_t name_end = stat.rfind(')');
   if (name_end == std::string::npos)
      return 0;
   std::istringstream rest(stat.substr(name_end + 1));
   std::string state;
   int ppid = 0;
   rest >> state >> ppid;
   return ppid;
}

// The temporary folder of the run this process is part of (a test of the
// run, or a process a test started) where the run keeps one, a folder of
// this user's and not a link; else "".
std::string own_run_folder()
{
   int pid = static_cast<int>(getppid());
   for (int depth = 0; pid > 1 && depth < 32; depth++, pid = parent_of(pid)) {
      const std::string path = run_temp_folder(pid);
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == getuid())
         return path;
   }
   return "";
}

} // namespace

std::string run_temp_folder(int run)
{
   return fs::temp_directory_path() / ("veilsprite-run." + std::to_string(run));
}

TempDir::TempDir()
{
   const std::string run = own_run_folder();
   if (!run.empty())
      path_ = make_held(run, lock_);
   if (path_.empty())
      path_ = make_held(fs::temp_directory_path(), lock_);
   if (path_.empty())
      throw std::runtime_error("cannot make a temporary folder");
}

TempDir::TempDir(const std::string &in) : path_(make_held(in, lock_))
{
   if (path_.empty())
      throw std::runtime_error("cannot make a temporary folder in " + in);
}

TempDir::~TempDir()
{
   std::error_code ec;
   fs::remove_all(path_, ec);
   close(lock_);
}

RunTempFolder::RunTempFolder(int run) : path_(run_temp_folder(run))
{
   // One left by an earlier run of the same number is no one's now.
   std::error_code ec;
   fs::remove_all(path_, ec);
   struct stat st;
   if (mkdir(path_.c_str(), 0700) != 0 || lstat(path_.c_str(), &st) != 0)
      throw std::runtime_error("cannot make " + path_);
   dev_ = st.st_dev;
   ino_ = st.st_ino;
}

RunTempFolder::~RunTempFolder()
{
   struct stat st;
   std::error_code ec;
   if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
      fs::remove_all(path_, ec);
}

bool RunTempFolder::sweep()
{
   struct stat st;
   if (lstat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)
      return true;
   std::error_code ec;
   for (const auto &entry : fs::directory_iterator(path_, ec)) {
      const int fd = open(entry.path().c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
         fs::remove(entry.path(), ec); // not a folder: no one holds it
         continue;
      }
      // Removed while this holds the lock, so that no TempDir takes it
      // meanwhile.
      if (flock(fd, LOCK_EX | LOCK_NB) == 0)
         fs::remove_all(entry.path(), ec);
      close(fd);
   }
   // Only an empty folder goes: a TempDir may be made in it meanwhile.
   return rmdir(path_.c_str()) == 0;
}

std::string read_file(const std::string &path)
{
   std::ifstream f(path, std::ios::binary);
   if (!f)
      throw std::runtime_error("cannot read " + path);
   // In blocks, as the stream buffer reads them, not a character at a time.
   std::ostringstream bytes;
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
