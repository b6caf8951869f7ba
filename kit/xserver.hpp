// A private X server, which is one of the kit's child processes.
#pragma once

#include "process.hpp"

#include <string>

namespace kit {

// A private Xvfb, started with -displayfd so that it picks a free display
// number itself (never the user's display); stopped on destruction. It
// offers no GLX and listens on its local socket only, unless `options`
// (more of Xvfb's arguments, taken after the kit's own, as words for a
// shell) say otherwise: "-listen tcp", "-extension MIT-SHM".
class XServer {
 public:
   XServer(int x_depth, int w, int h, const std::string &options = "");
   ~XServer();
   XServer(const XServer &) = delete;
   XServer &operator=(const XServer &) = delete;
   const std::string &display() const
   {
      return display_;
   }
   // Ends the server now (SIGTERM: it removes its lock file and socket as
   // it goes); its result.
   Result stop();

 private:
   Process xvfb_;
   std::string display_;
};

// A display reached over TCP on this machine instead of the local socket:
// ":3" becomes "127.0.0.1:3" (the server must listen on TCP).
std::string over_tcp(const std::string &display);

} // namespace kit
