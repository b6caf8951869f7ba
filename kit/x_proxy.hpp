// A display of its own in front of an X server: every connection to it is
// passed through to the server, until the proxy is told to take no more of
// the clients' bytes, as a connection whose far end has gone does.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

class XProxy {
 public:
   // In front of `display` (":N", a server on this machine), on a free
   // display number of its own, which it holds with a lock file as X
   // servers do. Throws when it cannot.
   explicit XProxy(const std::string &display);
   ~XProxy();
   XProxy(const XProxy &) = delete;
   XProxy &operator=(const XProxy &) = delete;
   // ":M", for the clients.
   const std::string &display() const
   {
      return display_;
   }
   // From now on the clients' writes fail with a broken pipe (EPIPE, and
   // SIGPIPE unless they catch it), while what the server sends them still
   // reaches them: no end of the connection that a reading thread could
   // see first.
   void refuse_writes();

 private:
   void accept_clients();

   std::string display_, lock_;
   int listener_ = -1, upstream_number_ = -1;
   std::atomic<bool> ending_{false}, refusing_{false};
   std::thread acceptor_;
   // Each client's socket and its own to the server, and a thread for each
   // direction between them, so that neither waits on the other.
   std::mutex mutex_;
   std::vector<int> clients_, servers_;
   std::vector<std::thread> pumps_;
};

} // namespace kit
