// The run's X servers: a run of the suite keeps one server of the common
// kind (24 bits, the demo's screen size, no options) per worker, started
// once (tests/server_pool), and a test that wants such a server takes a
// free one for as long as it runs instead of starting its own. Starting
// one, Xvfb and the keymap compiler it runs, took about 50 ms of CPU.
// A pool belongs to one run: its tests, and the pool's setup and cleanup,
// are children of that ctest.
#pragma once

#include "xserver.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Where the pool of this process's run is listed: the folder that
// VEILSPRITE_SERVER_POOL names, else build/x-servers/RUN, RUN the parent's
// pid (ctest's), so that runs side by side keep pools of their own.
std::string server_pool_dir();

// The kind of server the pool keeps.
inline constexpr int pooled_x_depth = 24;
// The root window's property that holds the pool's token (its list's
// "token"): a server is the pool's while it holds it.
inline constexpr const char *pool_token_property = "VEILSPRITE_SERVER_POOL";

// One of the pool's servers, held for as long as the object lives: a lock
// on its file, which ends with the process however the process ends. It
// is as a fresh server is: no window, no grab, the pointer in the middle.
class PooledServer {
 public:
   // A free server of the pool, or nothing: no pool runs, or every server
   // it keeps is taken.
   static std::optional<PooledServer> claim();
   PooledServer(PooledServer &&other) noexcept;
   PooledServer &operator=(PooledServer &&other) noexcept;
   ~PooledServer();
   const std::string &display() const
   {
      return display_;
   }

 private:
   PooledServer(int lock, std::string display);
   int lock_ = -1;
   std::string display_;
};

// The pool itself, kept by the one process that owns its servers: starts
// `n` servers and lists them in `dir` for claim(); on destruction, takes
// them off the list and stops them. Throws std::runtime_error if it cannot.
class ServerPool {
 public:
   ServerPool(int n, const std::string &dir);
   ~ServerPool();
   ServerPool(const ServerPool &) = delete;
   ServerPool &operator=(const ServerPool &) = delete;

 private:
   void take_down();
   std::string dir_;
   std::vector<std::unique_ptr<XServer>> servers_;
   int keeper_lock_ = -1;
};

// Whether a pool is listed in `dir` and its keeper alive. A keeper that
// died without taking its list down leaves one behind, which this removes.
bool server_pool_running(const std::string &dir);
// The keeper's process id, while it is alive; 0 otherwise.
int server_pool_keeper(const std::string &dir);

// A test's X server: one of the pool's where a run keeps them, the kind is
// theirs and the test may share, else a private one.
enum class Sharing { pooled, own };
class TestServer {
 public:
   TestServer(int x_depth, int w, int h, const std::string &options,
              Sharing sharing);
   const std::string &display() const
   {
      return pooled_ ? pooled_->display() : own_->display();
   }
   // Ends a private server now (see XServer::stop); a pooled one is not
   // the test's to end, and this throws std::logic_error.
   Result stop();

 private:
   std::optional<PooledServer> pooled_;
   std::optional<XServer> own_;
};

} // namespace kit
