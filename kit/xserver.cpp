#include "xserver.hpp"

#include <stdexcept>

namespace kit {

namespace {

// Xvfb writes its display number and a newline once it accepts
// connections.
std::string display_number(const std::string &out)
{
   const auto end = out.find('\n');
   return end == std::string::npos ? "" : out.substr(0, end);
}

} // namespace

XServer::XServer(int x_depth, int w, int h, const std::string &options)
    // Its warnings go nowhere: a pipe nobody reads could fill and stall it.
    // Without GLX, which the library does not use: loading the OpenGL
    // drivers was half of the server's start (about 70 ms of CPU).
    : xvfb_({"/bin/sh", "-c",
             "exec Xvfb -displayfd 1 -screen 0 " + std::to_string(w) + "x" +
                 std::to_string(h) + "x" + std::to_string(x_depth) +
                 " -nolisten tcp -noreset -extension GLX " + options +
                 " 2>/dev/null"},
            {{"PATH", system_path}}, "",
            // It removes its lock file and socket as it ends on SIGTERM.
            SIGTERM)
{
   // Looked at often: the server is ready within some 40 ms, and every
   // screen test waits for it.
   std::string number;
   poll_until(
       after(milliseconds(60000)),
       [&] {
          number = display_number(xvfb_.output());
          return !number.empty() || !xvfb_.running();
       },
       milliseconds(1));
   if (number.empty())
      throw std::runtime_error("Xvfb " + options +
                               " did not start (is it installed?)");
   display_ = ":" + number;
}

XServer::~XServer()
{
   stop();
}

Result XServer::stop()
{
   return xvfb_.stop(milliseconds(2000));
}

std::string over_tcp(const std::string &display)
{
   return "127.0.0.1" + display;
}

} // namespace kit
