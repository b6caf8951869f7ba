#include "server_pool.hpp"

#include "files.hpp"
#include "model.hpp"
#include "poll.hpp"
#include "xclient.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {
namespace {

// A pool's list, in its folder: "token"; one file a server, "0", "1", ...,
// holding its display; and "keeper", the pid of the process that keeps
// them, which holds a lock on it while it lives. Each server's root window
// holds the token too, so that a display is taken only while it is still
// the pool's server (after a keeper that died, another server may have its
// number).

std::string read_text(const fs::path &path)
{
   try {
      return read_file(path);
   } catch (const std::runtime_error &) {
      return "";
   }
}

// Whether the server at `display` is the pool's and as a fresh one is, the
// pointer put back in the middle. What the last test left may still be on
// its way out (a program's window goes once the server has seen the
// program end).
bool ready_for_a_test(const std::string &display, const std::string &token)
{
   try {
      XClient x(display);
      if (x.root_text(pool_token_property) != token)
         return false;
      if (!poll_until(after(milliseconds(5000)), [&] {
             return x.viewable_windows() == 0 && !x.input_grabbed();
          }))
         return false;
      x.move_pointer(model::screen_w / 2, model::screen_h / 2);
      return true;
   } catch (const std::runtime_error &) {
      return false;
   }
}

// The keeper's pid while it holds its lock; 0 otherwise.
int keeper_alive(const fs::path &dir)
{
   const int fd = open((dir / "keeper").c_str(), O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return 0;
   const bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
   close(fd);
   if (free)
      return 0;
   const std::string pid = read_text(dir / "keeper");
   return pid.empty() ? 0 : std::stoi(pid);
}

} // namespace

std::string server_pool_dir()
{
   if (const char *dir = std::getenv("VEILSPRITE_SERVER_POOL"))
      return dir;
   return std::string(VEILSPRITE_BUILD_DIR) + "/x-servers/" +
          std::to_string(getppid());
}

std::optional<PooledServer> PooledServer::claim()
{
   const fs::path dir = server_pool_dir();
   const std::string token = read_text(dir / "token");
   if (token.empty())
      return std::nullopt;
   for (int i = 0;; i++) {
      const fs::path file = dir / std::to_string(i);
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
         return std::nullopt;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
         const std::string display = read_text(file);
         if (ready_for_a_test(display, token))
            return PooledServer(fd, display);
      }
      close(fd);
   }
}

PooledServer::PooledServer(int lock, std::string display)
    : lock_(lock), display_(std::move(display))
{
}

PooledServer::PooledServer(PooledServer &&other) noexcept
    : lock_(other.lock_), display_(std::move(other.display_))
{
   other.lock_ = -1;
}

PooledServer &PooledServer::operator=(PooledServer &&other) noexcept
{
   std::swap(lock_, other.lock_);
   std::swap(display_, other.display_);
   return *this;
}

PooledServer::~PooledServer()
{
   if (lock_ >= 0)
      close(lock_);
}

ServerPool::ServerPool(int n, const std::string &dir) : dir_(dir)
{
   fs::remove_all(dir_);
   fs::create_directories(dir_);
   try {
      const std::string keeper = dir_ + "/keeper";
      write_file(keeper, std::to_string(getpid()));
      // Held while this process lives: the lock is what says it does.
      keeper_lock_ = open(keeper.c_str(), O_RDONLY | O_CLOEXEC);
      if (keeper_lock_ < 0 || flock(keeper_lock_, LOCK_EX) != 0)
         throw std::runtime_error("cannot lock " + keeper);
      std::random_device random;
      const std::string token =
          std::to_string(getpid()) + "-" + std::to_string(random());
      write_file(dir_ + "/token", token);
      for (int i = 0; i < n; i++) {
         servers_.push_back(std::make_unique<XServer>(
             pooled_x_depth, model::screen_w, model::screen_h));
         XClient(servers_.back()->display())
             .set_root_text(pool_token_property, token);
      }
      // Each listed whole or not at all.
      for (int i = 0; i < n; i++) {
         const std::string file = dir_ + "/" + std::to_string(i);
         write_file(file + ".new", servers_[i]->display());
         fs::rename(file + ".new", file);
      }
   } catch (...) {
      take_down();
      throw;
   }
}

ServerPool::~ServerPool()
{
   take_down();
}

void ServerPool::take_down()
{
   // Off the list first, so that no test takes a server that is going.
   std::error_code ec;
   for (std::size_t i = 0; i < servers_.size(); i++)
      fs::remove(dir_ + "/" + std::to_string(i), ec);
   servers_.clear();
   fs::remove_all(dir_, ec);
   if (keeper_lock_ >= 0)
      close(keeper_lock_);
   keeper_lock_ = -1;
}

bool server_pool_running(const std::string &dir)
{
   if (keeper_alive(dir))
      return true;
   std::error_code ec;
   fs::remove_all(dir, ec);
   return false;
}

int server_pool_keeper(const std::string &dir)
{
   return keeper_alive(dir);
}

TestServer::TestServer(int x_depth, int w, int h, const std::string &options,
                       Sharing sharing)
{
   if (sharing == Sharing::pooled && x_depth == pooled_x_depth &&
       w == model::screen_w && h == model::screen_h && options.empty())
      if (auto claimed = PooledServer::claim())
         pooled_.emplace(std::move(*claimed));
   if (!pooled_)
      own_.emplace(x_depth, w, h, options);
}

Result TestServer::stop()
{
   if (pooled_)
      throw std::logic_error("a pooled X server is not a test's to stop");
   return own_->stop();
}

} // namespace kit
