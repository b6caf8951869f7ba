#include "wayland.hpp"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace kit {
namespace {

// The folder of X's local sockets: weston binds its X socket there without
// making it first. Made as every X server makes it, for everyone and
// sticky, and left in place like theirs.
void make_x11_socket_folder()
{
   const char *dir = "/tmp/.X11-unix";
   if (mkdir(dir, 01777) == 0)
      chmod(dir, 01777); // past the umask
   else if (errno != EEXIST)
      throw std::runtime_error(std::string("cannot make ") + dir);
}

// weston logs "xserver listening on display :N" once its X socket is open.
std::string display_in(const std::string &log)
{
   const std::string mark = "xserver listening on display ";
   const auto at = log.find(mark);
   if (at == std::string::npos)
      return "";
   const auto end = log.find('\n', at);
   return end == std::string::npos
              ? ""
              : log.substr(at + mark.size(), end - at - mark.size());
}

std::string read_or_empty(const std::string &path)
{
   try {
      return read_file(path);
   } catch (const std::exception &) {
      return "";
   }
}

} // namespace

Xwayland::Xwayland(int w, int h)
{
   make_x11_socket_folder();
   // Its output goes to a file in its folder: a pipe nobody reads could
   // fill and stall it.
   weston_.emplace(
       std::vector<std::string>{
           "/bin/sh", "-c",
           "exec weston --backend=headless-backend.so --idle-time=0"
           " --socket=wayland-0 --xwayland --width=" +
               std::to_string(w) + " --height=" + std::to_string(h) +
               " --log=weston.log >weston.out 2>&1"},
       Env{{"XDG_RUNTIME_DIR", runtime_.path()},
           {"HOME", runtime_.path()},
           {"PATH", system_path}},
       runtime_.path(),
       // It closes its sockets, removes its lock file and ends Xwayland as
       // it ends on SIGTERM.
       SIGTERM);
   poll_until(after(milliseconds(60000)), [&] {
      display_ = display_in(read_or_empty(runtime_ / "weston.log"));
      return !display_.empty() || !weston_->running();
   });
   // On a failure weston is stopped as on destruction, so that it removes
   // its lock file and sockets (the destructor does not run).
   auto failed = [&](const std::string &what) {
      weston_->stop(milliseconds(5000));
      return std::runtime_error(what + " did not start (is it installed?):\n" +
                                log());
   };
   if (display_.empty())
      throw failed("weston");
   try {
      keeper_ = std::make_unique<XClient>(display_);
   } catch (const std::exception &) {
      throw failed("Xwayland");
   }
}

Xwayland::~Xwayland()
{
   keeper_.reset();
   weston_->stop(milliseconds(5000));
}

std::string Xwayland::log() const
{
   return read_or_empty(runtime_ / "weston.log") +
          read_or_empty(runtime_ / "weston.out");
}

} // namespace kit
