/*
 * Runs programs against a private Xvfb and observes them from outside. Process forks the child and
 * gathers its output through a pipe; wait empties the pipe and reaps the child, and run and
 * quit_with_key build on it to kill a child that outlasts its time. XClient has its own connection
 * to the server, to send input and grab the root window as a Frame. The server must be up before a
 * client or program connects, so the XServer constructor waits for its display number.
 */
#include "kit.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit {

std::string build_dir()
{
   return VEILSPRITE_BUILD_DIR;
}

const std::vector<std::string> &programs()
{
   static const std::vector<std::string> names = {"veilsprite",
                                                  "veilsprite_noopt"};
   return names;
}

// ---------------------------------------------------------------- files

TempDir::TempDir()
{
   std::string tmpl = (fs::temp_directory_path() / "veilsprite.XXXXXX");
   if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("mkdtemp failed");
   path_ = tmpl;
}

TempDir::~TempDir()
{
   std::error_code ec;
   fs::remove_all(path_, ec);
}

void write_text(const std::string &path, const std::string &text)
{
   std::ofstream f(path, std::ios::binary);
   f << text;
   if (!f)
      throw std::runtime_error("cannot write " + path);
}

void copy_file(const std::string &from, const std::string &to)
{
   fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// ---------------------------------------------------------------- processes

namespace {

// The pointers lead into v's strings, so v must outlive the result and stay unchanged. exec needs
// the closing null to find the end.
std::vector<char *> c_strings(std::vector<std::string> &v)
{
   std::vector<char *> out;
   for (auto &s : v)
      out.push_back(s.data());
   out.push_back(nullptr);
   return out;
}

} // namespace

XServer::XServer(int x_depth, int w, int h)
{
   int fds[2];
   if (pipe(fds) != 0)
      throw std::runtime_error("pipe failed");
   std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x" +
                        std::to_string(x_depth);
   std::vector<std::string> args = {
       "Xvfb",      "-displayfd", std::to_string(fds[1]),
       "-screen",   "0",          screen,
       "-nolisten", "tcp",        "-noreset"};
   pid_ = fork();
   if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setpgid(0, 0);
      auto argv = c_strings(args);
      execvp("Xvfb", argv.data());
      _exit(127);
   }
   // With the parent's write end closed, read returns 0 as soon as a failed Xvfb exits, instead of
   // the loop running to the deadline.
   close(fds[1]);
   // Xvfb writes its display number once it accepts connections.
   std::string number;
   pollfd p{fds[0], POLLIN, 0};
   auto deadline = Clock::now() + std::chrono::seconds(20);
   while (Clock::now() < deadline) {
      if (poll(&p, 1, 100) > 0) {
         char c;
         ssize_t n = read(fds[0], &c, 1);
         if (n <= 0 || c == '\n')
            break;
         number += c;
      }
   }
   close(fds[0]);
   if (number.empty()) {
      // The destructor does not run for a constructor that throws, so the child is ended and
      // reaped here.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      throw std::runtime_error("Xvfb did not start (is it installed?)");
   }
   display_ = ":" + number;
}

XServer::~XServer()
{
   if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
   }
}

// Both output streams share one pipe, which keeps their order. The child reports a failed chdir as
// status 126 and a failed exec as 127, so a caller sees these as ordinary exits, not exceptions.
Process::Process(const std::vector<std::string> &argv,
                 const std::map<std::string, std::string> &env,
                 const std::string &cwd)
{
   int fds[2];
   if (pipe(fds) != 0)
      throw std::runtime_error("pipe failed");
   std::vector<std::string> args = argv, vars;
   for (auto &[k, v] : env)
      vars.push_back(k + "=" + v);
   pid_ = fork();
   if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0)
         _exit(126);
      auto a = c_strings(args), e = c_strings(vars);
      // Like a shell: a bare name is looked up on the child's own PATH.
      if (argv[0].find('/') == std::string::npos) {
         // execve returns only on failure, so the loop moves on to the next folder: with PATH
         // /a:/b, a program p is tried as /a/p, then /b/p. Without PATH nothing is tried.
         std::string dirs = env.count("PATH") ? env.at("PATH") : "";
         std::stringstream ss(dirs);
         std::string dir;
         while (std::getline(ss, dir, ':'))
            execve((dir + "/" + argv[0]).c_str(), a.data(), e.data());
         _exit(127);
      }
      execve(argv[0].c_str(), a.data(), e.data());
      _exit(127);
   }
   close(fds[1]);
   fd_ = fds[0];
   // Lets drain read until the pipe is empty without blocking on a child that is still running.
   fcntl(fd_, F_SETFL, O_NONBLOCK);
}

Process::~Process()
{
   if (!done_ && pid_ > 0) {
      kill_now();
      wait(milliseconds(5000));
   }
   if (fd_ >= 0)
      close(fd_);
}

// Waits up to timeout_ms for output, then takes what is there. read gives 0 once no writer is
// left, and fd_ becomes -1 to record that; a -1 from read on an empty pipe leaves it open for the
// next call.
void Process::drain(int timeout_ms)
{
   if (fd_ < 0)
      return;
   pollfd p{fd_, POLLIN, 0};
   if (poll(&p, 1, timeout_ms) <= 0)
      return;
   char buf[4096];
   ssize_t n;
   while ((n = read(fd_, buf, sizeof buf)) > 0)
      out_.append(buf, n);
   if (n == 0) {
      close(fd_);
      fd_ = -1;
   }
}

// Alternates between emptying the pipe and polling for the child's end, since a child facing a
// full pipe would block and never exit. The result is kept in done_: a child can be reaped just
// once, so later calls return the stored copy, and kill_now sends nothing to a pid that may have
// been reused.
std::optional<Result> Process::wait(milliseconds timeout)
{
   auto deadline = Clock::now() + timeout;
   while (!done_) {
      drain(5);
      int st;
      rusage usage{};
      pid_t r = wait4(pid_, &st, WNOHANG, &usage);
      if (r == pid_) {
         Result res;
         res.exited = WIFEXITED(st);
         res.status = res.exited ? WEXITSTATUS(st) : WTERMSIG(st);
         res.max_rss_kb = usage.ru_maxrss;
         // Collect what is still in the pipe.
         auto until = Clock::now() + milliseconds(2000);
         // A grandchild may still hold the write end, so the wait for end of file is limited to 2
         // seconds.
         while (fd_ >= 0 && Clock::now() < until)
            drain(20);
         res.out = out_;
         done_ = res;
         break;
      }
      // Checked after wait4, so even a zero timeout looks at the child once, as running() needs.
      if (Clock::now() >= deadline)
         return std::nullopt;
   }
   return done_;
}

bool Process::running()
{
   return !wait(milliseconds(0));
}

void Process::kill_now(int sig)
{
   if (!done_ && pid_ > 0)
      kill(pid_, sig);
}

Result run(const std::vector<std::string> &argv,
           const std::map<std::string, std::string> &env,
           const std::string &cwd, milliseconds timeout)
{
   Process p(argv, env, cwd);
   if (auto r = p.wait(timeout))
      return *r;
   p.kill_now();
   Result r = p.wait(milliseconds(5000)).value_or(Result{});
   // Set even if the child ended by itself just before the signal, so a timeout is never taken for
   // a normal exit.
   r.exited = false;
   return r;
}

std::map<std::string, std::string> program_env(const std::string &display,
                                               const std::string &home,
                                               const std::string &path)
{
   std::map<std::string, std::string> env = {{"HOME", home}, {"PATH", path}};
   if (!display.empty())
      env["DISPLAY"] = display;
   // Sanitizer settings pass through, so instrumented builds report alike.
   for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *v = std::getenv(name))
         env[name] = v;
   return env;
}

// ---------------------------------------------------------------- X

namespace {

Display *as_display(void *p)
{
   return static_cast<Display *>(p);
}

int bits(unsigned long mask)
{
   int n = 0;
   for (; mask; mask >>= 1)
      n += mask & 1;
   return n;
}

// Position of the lowest set bit: 0xF800 gives 11. A zero mask gives 0 instead of looping forever.
int shift(unsigned long mask)
{
   int n = 0;
   while (mask && !(mask & 1)) {
      mask >>= 1;
      n++;
   }
   return n;
}

// Spreads an n-bit channel over 0..255 the way the library does (rounded).
std::uint8_t widen(unsigned v, int n)
{
   // Adding max / 2 rounds to nearest: for n = 5, v = 16 gives (4080 + 15) / 31 = 132, where plain
   // division gives 131. n must be at least 1, or max is 0 and the division fails.
   unsigned max = (1u << n) - 1;
   return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

} // namespace

XClient::XClient(const std::string &display)
{
   dpy_ = XOpenDisplay(display.c_str());
   if (!dpy_)
      throw std::runtime_error("cannot open display " + display);
}

XClient::~XClient()
{
   XCloseDisplay(as_display(dpy_));
}

Frame XClient::grab()
{
   Display *d = as_display(dpy_);
   Window root = DefaultRootWindow(d);
   XWindowAttributes wa;
   XGetWindowAttributes(d, root, &wa);
   XImage *img =
       XGetImage(d, root, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
   if (!img)
      throw std::runtime_error("XGetImage failed");
   Frame f;
   f.w = wa.width;
   f.h = wa.height;
   f.raw.resize(static_cast<std::size_t>(f.w) * f.h);
   f.rgb = pictures::Image(f.w, f.h);
   // Channels are cut out by the image's own masks, so one loop serves 16- and 24-bit screens:
   // with a red mask of 0xF800, pixel 0xF800 gives 31, widened to 255.
   const unsigned long rm = img->red_mask, gm = img->green_mask,
                       bm = img->blue_mask;
   for (int y = 0; y < f.h; y++) {
      for (int x = 0; x < f.w; x++) {
         unsigned long p = XGetPixel(img, x, y);
         f.raw[static_cast<std::size_t>(y) * f.w + x] =
             static_cast<std::uint32_t>(p);
         f.rgb.at(x, y) = {widen((p & rm) >> shift(rm), bits(rm)),
                           widen((p & gm) >> shift(gm), bits(gm)),
                           widen((p & bm) >> shift(bm), bits(bm))};
      }
   }
   XDestroyImage(img);
   return f;
}

int XClient::red_bits() const
{
   return bits(DefaultVisual(as_display(dpy_), 0)->red_mask);
}
int XClient::green_bits() const
{
   return bits(DefaultVisual(as_display(dpy_), 0)->green_mask);
}
int XClient::blue_bits() const
{
   return bits(DefaultVisual(as_display(dpy_), 0)->blue_mask);
}

void XClient::move_pointer(int x, int y)
{
   Display *d = as_display(dpy_);
   // -1 means the screen the pointer is on. The last argument is a delay, and CurrentTime is 0, so
   // the event goes out at once.
   XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
   XSync(d, False);
}

void XClient::tap_key(const char *name)
{
   Display *d = as_display(dpy_);
   KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
   if (!code)
      throw std::runtime_error(std::string("no key ") + name);
   XTestFakeKeyEvent(d, code, True, CurrentTime);
   XTestFakeKeyEvent(d, code, False, CurrentTime);
   XSync(d, False);
}

// same counts matches between neighbouring grabs, so a frame is returned on its fourth identical
// grab in a row (0, 1, 2, 3). The first grab meets an empty last and cannot match. A black frame
// resets the count, so a blank screen is not taken for a picture.
std::optional<Frame> wait_stable(XClient &x, milliseconds timeout)
{
   auto deadline = Clock::now() + timeout;
   Frame last;
   int same = 0;
   while (Clock::now() < deadline) {
      Frame f = x.grab();
      bool black = true;
      for (auto p : f.raw)
         if (p) {
            black = false;
            break;
         }
      if (!black && f == last)
         same++;
      else
         same = 0;
      if (same >= 3)
         return f;
      last = std::move(f);
      std::this_thread::sleep_for(milliseconds(15));
   }
   return std::nullopt;
}

// Samples with 15 ms pauses, so a frame shown briefly can be missed. The deadline is checked
// before the grab: a zero timeout returns false without looking.
bool wait_for_frame(XClient &x, const Frame &want, milliseconds timeout)
{
   auto deadline = Clock::now() + timeout;
   while (Clock::now() < deadline) {
      if (x.grab() == want)
         return true;
      std::this_thread::sleep_for(milliseconds(15));
   }
   return false;
}

std::string first_difference(const pictures::Image &want,
                             const pictures::Image &got, int tolerance)
{
   if (want.w != got.w || want.h != got.h)
      return "size differs: expected " + std::to_string(want.w) + "x" +
             std::to_string(want.h) + ", got " + std::to_string(got.w) + "x" +
             std::to_string(got.h);
   for (int y = 0; y < want.h; y++) {
      for (int x = 0; x < want.w; x++) {
         const auto &a = want.at(x, y), &b = got.at(x, y);
         // The tolerance is inclusive and applies to each channel alone: with 4, 100 against 104
         // passes and 105 is reported.
         if (std::abs(a.r - b.r) > tolerance ||
             std::abs(a.g - b.g) > tolerance ||
             std::abs(a.b - b.b) > tolerance) {
            char line[160];
            std::snprintf(
                line, sizeof line,
                "first difference at (%d, %d): expected (%d, %d, %d), "
                "got (%d, %d, %d)",
                x, y, a.r, a.g, a.b, b.r, b.g, b.b);
            return line;
         }
      }
   }
   return "";
}

void write_png(const std::string &path, const pictures::Image &img)
{
   png_image pi;
   std::memset(&pi, 0, sizeof pi);
   pi.version = PNG_IMAGE_VERSION;
   pi.width = img.w;
   pi.height = img.h;
   pi.format = PNG_FORMAT_RGB;
   if (!png_image_write_to_file(&pi, path.c_str(), 0, img.px.data(), img.w * 3,
                                nullptr))
      throw std::runtime_error("cannot write " + path);
}

pictures::Image caption_pixels(const Frame &f, int w, int h)
{
   pictures::Image img(w, h);
   for (int y = 0; y < h && y < f.h; y++)
      for (int x = 0; x < w && x < f.w; x++)
         if (f.rgb.at(x, y) == pictures::Rgb{255, 255, 255})
            img.at(x, y) = {255, 255, 255};
   return img;
}

AppDir::AppDir(const std::string &program, bool with_pictures)
{
   exe_ = dir_ / program;
   // A link's relative target is resolved from the link's own folder, so build_dir() must be
   // absolute.
   fs::create_symlink(build_dir() + "/" + program, exe_);
   if (with_pictures)
      for (const char *name : {"allegro.pcx", "mysha.pcx"})
         copy_file(build_dir() + "/" + name, dir_ / name);
}

void AppDir::put(const std::string &name,
                 const std::vector<std::uint8_t> &bytes)
{
   if (!pictures::write_file(dir_ / name, bytes))
      throw std::runtime_error("cannot write " + (dir_ / name));
}

void World::allegrorc(const std::string &graphics_lines)
{
   write_text(home / ".allegrorc", "[graphics]\n" + graphics_lines + "\n");
}

Result quit_with_key(Process &p, XClient &x, milliseconds timeout)
{
   auto deadline = Clock::now() + timeout;
   // Key events reach the window only once it is mapped; press again until
   // the program notices.
   while (Clock::now() < deadline) {
      x.tap_key("space");
      if (auto r = p.wait(milliseconds(300)))
         return *r;
   }
   p.kill_now();
   Result r = p.wait(milliseconds(5000)).value_or(Result{});
   r.exited = false;
   return r;
}

// A motion to where the pointer already is would produce no event, so it goes by way of a
// neighbour: (5, 9) via (4, 9), and (0, 9) via (1, 9), as column -1 is off the screen.
void point_at(XClient &x, int px, int py)
{
   x.move_pointer(px > 0 ? px - 1 : px + 1, py);
   x.move_pointer(px, py);
}

} // namespace kit
