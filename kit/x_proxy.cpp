#include "x_proxy.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kit {
namespace {

// The abstract socket an X server on this machine listens on for display
// N, which Xlib tries first (and which leaves no file behind).
sockaddr_un x_socket(int number, socklen_t &length)
{
   sockaddr_un a{};
   a.sun_family = AF_UNIX;
   const int n = std::snprintf(a.sun_path + 1, sizeof(a.sun_path) - 1,
                               "/tmp/.X11-unix/X%d", number);
   length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
   return a;
}

// Writes all of `n` bytes to `fd`; false once it cannot.
bool send_all(int fd, const char *p, ssize_t n)
{
   while (n > 0) {
      const ssize_t sent =
          send(fd, p, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      if (sent <= 0)
         return false;
      p += sent;
      n -= sent;
   }
   return true;
}

} // namespace

XProxy::XProxy(const std::string &display)
    : upstream_number_(std::stoi(display.substr(1)))
{
   // A number no server holds: its lock file made here first, as an X
   // server makes it (Xvfb -displayfd then passes it over), then its
   // socket.
   for (int number = 400; number < 1000 && listener_ < 0; number++) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0)
         continue;
      char pid[16];
      const int n = std::snprintf(pid, sizeof(pid), "%10d\n", getpid());
      const bool written = write(fd, pid, n) == n;
      close(fd);
      socklen_t length;
      const sockaddr_un a = x_socket(number, length);
      listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (!written || listener_ < 0 ||
          bind(listener_, reinterpret_cast<const sockaddr *>(&a), length) !=
              0 ||
          listen(listener_, 8) != 0) {
         if (listener_ >= 0)
            close(listener_);
         listener_ = -1;
         unlink(lock.c_str());
         continue;
      }
      lock_ = lock;
      display_ = ":" + std::to_string(number);
   }
   if (listener_ < 0)
      throw std::runtime_error("no free display number for a proxy");
   acceptor_ = std::thread(&XProxy::accept_clients, this);
}

XProxy::~XProxy()
{
   ending_ = true;
   acceptor_.join();
   {
      // Every pump's blocking read returns.
      const std::lock_guard<std::mutex> hold(mutex_);
      for (int fd : clients_)
         shutdown(fd, SHUT_RDWR);
      for (int fd : servers_)
         shutdown(fd, SHUT_RDWR);
   }
   for (std::thread &t : pumps_)
      t.join();
   for (int fd : clients_)
      close(fd);
   for (int fd : servers_)
      close(fd);
   close(listener_);
   unlink(lock_.c_str());
}

void XProxy::refuse_writes()
{
   // The clients' writes now fail with EPIPE; what the server sends still
   // goes through.
   const std::lock_guard<std::mutex> hold(mutex_);
   refusing_ = true;
   for (int fd : clients_)
      shutdown(fd, SHUT_RD);
}

namespace {

// Passes what `from` says on to `to`, until either ends (`to` closed is
// seen even while `from` says nothing).
void pass_on(int from, int to)
{
   char buffer[65536];
   for (;;) {
      pollfd fds[2] = {{from, POLLIN, 0}, {to, 0, 0}};
      if (poll(fds, 2, -1) < 0)
         continue;
      if (fds[1].revents & (POLLHUP | POLLERR))
         return;
      if (fds[0].revents) {
         const ssize_t n = read(from, buffer, sizeof(buffer));
         if (n <= 0 || !send_all(to, buffer, n))
            return;
      }
   }
}

} // namespace

// Takes each new client, polling every few milliseconds for the end.
void XProxy::accept_clients()
{
   while (!ending_) {
      pollfd listening = {listener_, POLLIN, 0};
      if (poll(&listening, 1, 10) <= 0)
         continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
         continue;
      socklen_t length;
      const sockaddr_un a = x_socket(upstream_number_, length);
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (server < 0 || connect(server, reinterpret_cast<const sockaddr *>(&a),
                                length) != 0) {
         close(client);
         if (server >= 0)
            close(server);
         continue;
      }
      const std::lock_guard<std::mutex> hold(mutex_);
      clients_.push_back(client);
      servers_.push_back(server);
      // What the client says, to the server; at its end the server learns
      // it, but not when it ended because its writes are refused: the
      // connection stays up for what the server sends it.
      pumps_.emplace_back([this, client, server] {
         pass_on(client, server);
         if (!refusing_)
            shutdown(server, SHUT_WR);
      });
      // What the server says, to the client; at the end of either, both
      // learn it.
      pumps_.emplace_back([client, server] {
         pass_on(server, client);
         shutdown(client, SHUT_WR);
         shutdown(server, SHUT_RDWR);
      });
   }
}

} // namespace kit
