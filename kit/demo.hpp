// The demo as the tests and tools meet it: the built programs, a world to
// run them in (a private X server and a HOME of its own), a folder to run
// them from, and the waits that say when the screen shows what it should.
#pragma once

#include "files.hpp"
#include "model.hpp"
#include "process.hpp"
#include "xclient.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kit {

// Folder of the built programs (and of their copies of the pictures).
std::string build_dir();
// The two programs built from the one source.
const std::vector<std::string> &programs();

// The environment the program gets: a display (or none), a HOME of its own
// and a PATH with no message helper on it, unless one is asked for.
Env program_env(const std::string &display, const std::string &home,
                const std::string &path = "/nonexistent");

// One test's world: a private X server and a HOME of its own.
struct World {
   XServer x;
   TempDir home;
   explicit World(int x_depth = 24, int w = 640, int h = 480) : x(x_depth, w, h)
   {
   }
   Env env(const std::string &path = "/nonexistent") const
   {
      return program_env(x.display(), home.path(), path);
   }
   // Writes ~/.allegrorc with these lines under [graphics].
   void allegrorc(const std::string &graphics_lines) const;
};

// A folder holding a link to one of the programs, with pictures beside it:
// the build's own two unless others are put there.
class AppDir {
 public:
   explicit AppDir(const std::string &program, bool with_pictures = true);
   const std::string &exe() const
   {
      return exe_;
   }
   std::string path(const std::string &name) const
   {
      return dir_ / name;
   }
   const std::string &dir() const
   {
      return dir_.path();
   }
   void put(const std::string &name, const std::vector<std::uint8_t> &bytes);

 private:
   TempDir dir_;
   std::string exe_;
};

// The shipped pictures, as generated and as the library loads them.
const pictures::Image &demo_scene();
const pictures::Image &demo_mask_as_loaded();
// The shipped pictures' frame at a depth with the pointer at `at`.
model::Screen demo_frame(int depth, Point at,
                         model::Order order = model::Order::red_high);

// Waits for a picture that is not all black and stays the same on several
// grabs in a row. Nothing when the deadline passes first.
std::optional<Frame> wait_stable(XClient &x, milliseconds timeout = patience);
// Waits until a grab equals `want` exactly.
bool wait_for_frame(XClient &x, const Frame &want, milliseconds timeout);

// Points at `at` and waits until the screen shows `want`. A program that
// has only just started can miss a motion (its input handling may not be
// running yet), so the pointer is moved again at intervals until the frame
// appears. Returns the last grab's mismatch: empty on success.
// The screen's top-left corner is at `origin` on the server's screen (the
// middle of a larger screen, for instance), and `at` is a place on the
// program's screen.
Mismatch show_at(XClient &x, Point at, const model::Screen &want,
                 milliseconds timeout = patience, Point origin = {0, 0});

// Ends a running demo with a key, pressed again until it is noticed; the
// result once it has exited (exited = false if it would not).
Result quit_with_key(Process &p, XClient &x, milliseconds timeout = patience);

// A stand-in for the message helper that the library runs to show a
// message (xmessage), for a child's PATH. It notes the message and holds
// the program inside the call until the caller has looked at the screen.
class MessageHelper {
 public:
   MessageHelper();
   ~MessageHelper();
   MessageHelper(const MessageHelper &) = delete;
   MessageHelper &operator=(const MessageHelper &) = delete;
   // The folder to put on the child's PATH.
   const std::string &dir() const
   {
      return dir_.path();
   }
   // Whether a message is being shown.
   bool shown() const;
   // Waits until the program shows a message; runs `look` while the
   // program waits for the helper, then lets it go on as if the message's
   // button had been clicked. Returns the message's text, or nothing if the
   // program ended or the deadline passed first.
   template <class Look>
   std::optional<std::string> answer(Process &p, Look &&look,
                                     milliseconds timeout = patience)
   {
      auto text = wait_for_message(p, timeout);
      if (text) {
         look();
         release();
      }
      return text;
   }

 private:
   std::optional<std::string> wait_for_message(Process &p,
                                               milliseconds timeout);
   void release();
   TempDir dir_;
   int go_ = -1;
};

// "" for a run that ended normally (status 0, nothing printed), else what
// went wrong.
std::string clean_exit_problem(const Result &r);

} // namespace kit
