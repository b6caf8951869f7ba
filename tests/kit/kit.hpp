// The test and benchmark kit: a private X server, the program as a child
// process, real input through XTest, real screenshots, and PNG output.
#pragma once

#include "pictures.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Folder of the built programs (and of their copies of the pictures).
std::string build_dir();
// The two programs built from the one source.
const std::vector<std::string> &programs();

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
   TempDir();
   ~TempDir();
   TempDir(const TempDir &) = delete;
   TempDir &operator=(const TempDir &) = delete;
   const std::string &path() const
   {
      return path_;
   }
   std::string operator/(const std::string &name) const
   {
      return path_ + "/" + name;
   }

 private:
   std::string path_;
};

void write_text(const std::string &path, const std::string &text);
void copy_file(const std::string &from, const std::string &to);

// A private Xvfb on a display number it picks itself, screen 640x480 (or as
// asked) at the given X depth; stopped on destruction. With the screen
// exactly 640x480 the program's window covers it at (0, 0).
class XServer {
 public:
   explicit XServer(int x_depth = 24, int w = 640, int h = 480);
   ~XServer();
   XServer(const XServer &) = delete;
   XServer &operator=(const XServer &) = delete;
   const std::string &display() const
   {
      return display_;
   }

 private:
   int pid_ = -1;
   std::string display_;
};

struct Result {
   bool exited = false; // false: killed by a signal, or still running
   int status = -1;     // exit status, or the signal number
   std::string out;     // standard output and standard error, in order
   long max_rss_kb = 0; // peak resident memory
};

// A child process with its output captured. The environment is exactly the
// one given (plus nothing), so no message helper is ever found on PATH.
class Process {
 public:
   Process(const std::vector<std::string> &argv,
           const std::map<std::string, std::string> &env,
           const std::string &cwd = "");
   ~Process();
   Process(const Process &) = delete;
   Process &operator=(const Process &) = delete;

   int pid() const
   {
      return pid_;
   }
   // Waits until the child ends or the deadline passes.
   std::optional<Result> wait(milliseconds timeout);
   bool running();
   void kill_now(int sig = 9);

 private:
   void drain(int timeout_ms);
   int pid_ = -1, fd_ = -1;
   std::string out_;
   std::optional<Result> done_;
};

// Runs to completion (or is killed after the timeout, exited = false).
Result run(const std::vector<std::string> &argv,
           const std::map<std::string, std::string> &env,
           const std::string &cwd = "",
           milliseconds timeout = milliseconds(20000));

// The environment the program gets in the tests: a display (or none), a HOME
// of its own, and a PATH with no message helper on it.
std::map<std::string, std::string>
program_env(const std::string &display, const std::string &home,
            const std::string &path = "/nonexistent");

// A screenshot, as 8-bit channels decoded from the X server's pixels, plus
// the raw pixel values.
struct Frame {
   int w = 0, h = 0;
   std::vector<std::uint32_t> raw;
   pictures::Image rgb;
   bool operator==(const Frame &o) const
   {
      return w == o.w && h == o.h && raw == o.raw;
   }
   bool operator!=(const Frame &o) const
   {
      return !(*this == o);
   }
};

// A client connection to the test's X server.
class XClient {
 public:
   explicit XClient(const std::string &display);
   ~XClient();
   XClient(const XClient &) = delete;
   XClient &operator=(const XClient &) = delete;

   Frame grab();
   void move_pointer(int x, int y);
   // Presses and releases a key, by X keysym name ("space", "a", "Escape").
   void tap_key(const char *name);
   // Channel bit widths of the screen's visual (5/6/5, 5/5/5 or 8/8/8).
   int red_bits() const;
   int green_bits() const;
   int blue_bits() const;

 private:
   void *dpy_;
};

// Waits for a picture that is not all black and stays the same on several
// grabs in a row. Returns nothing when the deadline passes first.
std::optional<Frame> wait_stable(XClient &x,
                                 milliseconds timeout = milliseconds(15000));
// Waits for the screen to show exactly this frame.
bool wait_for_frame(XClient &x, const Frame &want, milliseconds timeout);

// The first pixel where two pictures differ, as a readable line, or "".
std::string first_difference(const pictures::Image &want,
                             const pictures::Image &got, int tolerance = 0);

// A PNG file of the picture (8-bit RGB).
void write_png(const std::string &path, const pictures::Image &img);

// Which pixels the library's default font lights for this text: white on
// black, as large as the text.
pictures::Image text_mask(const std::string &text);

// The caption the screen shows, read back: the white pixels in the text's
// box at the top-left corner, as text_mask draws them.
pictures::Image caption_pixels(const Frame &f, int w, int h);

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

// One test's world: a private X server and a HOME of its own.
struct World {
   XServer x;
   TempDir home;
   explicit World(int x_depth = 24) : x(x_depth)
   {
   }
   std::map<std::string, std::string>
   env(const std::string &path = "/nonexistent") const
   {
      return program_env(x.display(), home.path(), path);
   }
   // Writes ~/.allegrorc with these lines under [graphics].
   void allegrorc(const std::string &graphics_lines);
};

// Ends a running demo with a key; the result once it has exited.
Result quit_with_key(Process &p, XClient &x,
                     milliseconds timeout = milliseconds(10000));

struct Point {
   int x, y;
};

// Puts the pointer at (x, y) with a real motion, even if it is there already.
void point_at(XClient &x, int px, int py);

// An animated PNG: every frame the same size, shown `delay_ms` each, looping.
void write_apng(const std::string &path,
                const std::vector<pictures::Image> &frames, int delay_ms);

} // namespace kit
