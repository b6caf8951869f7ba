// Xwayland under a private, headless weston: the X server that a Wayland
// desktop gives an X program.
#pragma once

#include "files.hpp"
#include "process.hpp"
#include "xclient.hpp"

#include <memory>
#include <optional>
#include <string>

namespace kit {

// weston with its headless back end and no idle blanking (--idle-time=0),
// in a runtime folder of its own that goes with it. It listens for X
// clients on a free display it picks itself (never the user's) and starts
// Xwayland, rootless, at the first connection; a connection of its own
// keeps that one Xwayland running as long as this lives. Throws, with what
// weston and Xwayland wrote, when either cannot start.
class Xwayland {
 public:
   explicit Xwayland(int w = 1024, int h = 768);
   ~Xwayland();
   Xwayland(const Xwayland &) = delete;
   Xwayland &operator=(const Xwayland &) = delete;
   const std::string &display() const
   {
      return display_;
   }
   // weston's log, and what it and Xwayland printed.
   std::string log() const;

 private:
   TempDir runtime_;
   std::optional<Process> weston_;
   std::string display_;
   std::unique_ptr<XClient> keeper_;
};

} // namespace kit
