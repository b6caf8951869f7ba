#include "demo.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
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

Env program_env(const std::string &display, const std::string &home,
                const std::string &path)
{
   Env env = {{"HOME", home}, {"PATH", path}};
   if (!display.empty())
      env["DISPLAY"] = display;
   // Sanitizer settings pass through, so instrumented builds report alike.
   for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *v = std::getenv(name))
         env[name] = v;
   return env;
}

void World::allegrorc(const std::string &graphics_lines) const
{
   write_file(home / ".allegrorc", "[graphics]\n" + graphics_lines + "\n");
}

AppDir::AppDir(const std::string &program, bool with_pictures)
{
   exe_ = dir_ / program;
   fs::create_symlink(build_dir() + "/" + program, exe_);
   if (with_pictures)
      for (const char *name : {"allegro.pcx", "mysha.pcx"})
         copy_file(build_dir() + "/" + name, dir_ / name);
}

void AppDir::put(const std::string &name,
                 const std::vector<std::uint8_t> &bytes)
{
   write_file(dir_ / name, bytes);
}

const pictures::Image &demo_scene()
{
   static const pictures::Image scene = pictures::make_scene(320, 200);
   return scene;
}

const pictures::Image &demo_mask_as_loaded()
{
   static const pictures::Image mask =
       model::as_loaded_grey(pictures::make_mask(320, 200));
   return mask;
}

model::Screen demo_frame(int depth, Point at, model::Order order)
{
   return model::frame(
       model::backdrop(depth, demo_scene(), order),
       model::sprite(depth, demo_scene(), demo_mask_as_loaded(), order), at.x,
       at.y);
}

std::optional<Frame> wait_stable(XClient &x, milliseconds timeout)
{
   Frame last;
   int same = 0;
   poll_until(
       after(timeout),
       [&] {
          Frame f = x.grab();
          same = !f.all_black() && f == last ? same + 1 : 0;
          last = std::move(f);
          return same >= 3;
       },
       milliseconds(15));
   if (same < 3)
      return std::nullopt;
   return last;
}

bool wait_for_frame(XClient &x, const Frame &want, milliseconds timeout)
{
   return poll_until(
       after(timeout), [&] { return x.grab() == want; }, milliseconds(15));
}

Mismatch show_at(XClient &x, Point at, const model::Screen &want,
                 milliseconds timeout, Point origin)
{
   Mismatch last;
   auto next_move = Clock::now();
   poll_until(
       after(timeout),
       [&] {
          if (Clock::now() >= next_move) {
             point_at(x, {origin.x + at.x, origin.y + at.y});
             next_move = Clock::now() + milliseconds(500);
          }
          last = model::compare(want, x.grab(), origin);
          return !last;
       },
       milliseconds(15));
   return last;
}

Result quit_with_key(Process &p, XClient &x, milliseconds timeout)
{
   // Key events reach the window only once it is mapped; press again until
   // the program notices.
   std::optional<Result> r;
   poll_until(after(timeout), [&] {
      x.tap_key("space");
      r = p.wait(milliseconds(300));
      return r.has_value();
   });
   return r ? *r : p.kill();
}

MessageHelper::MessageHelper()
{
   const std::string go = dir_ / "go";
   // This end stays open for as long as the helper object lives (opening a
   // FIFO for reading and writing does not wait for a peer). A stand-in
   // waiting on the FIFO goes on at each line written to it, and also once
   // this end closes, when the caller has ended, however it ended: no
   // stand-in outlives its test.
   if (mkfifo(go.c_str(), 0600) != 0 ||
       (go_ = open(go.c_str(), O_RDWR | O_CLOEXEC)) < 0)
      throw std::runtime_error("cannot make the message helper's FIFO");
   // The library passes the text as the last argument and takes exit
   // status 101 for a click on its one button. Only shell built-ins here:
   // the child's PATH has nothing else on it.
   write_script(dir_ / "xmessage", "#!/bin/sh\n"
                                   "for text; do :; done\n"
                                   "printf '%s' \"$text\" >'" +
                                       (dir_ / "text") +
                                       "'\n"
                                       ": >'" +
                                       (dir_ / "shown") +
                                       "'\n"
                                       "read -r _ <'" +
                                       go +
                                       "'\n"
                                       "exit 101\n");
}

MessageHelper::~MessageHelper()
{
   close(go_);
}

bool MessageHelper::shown() const
{
   return std::filesystem::exists(dir_ / "shown");
}

std::optional<std::string> MessageHelper::wait_for_message(Process &p,
                                                           milliseconds timeout)
{
   poll_until(after(timeout), [&] { return shown() || !p.running(); });
   if (!shown())
      return std::nullopt;
   std::filesystem::remove(dir_ / "shown");
   std::ifstream f(dir_ / "text", std::ios::binary);
   std::stringstream text;
   text << f.rdbuf();
   return text.str();
}

void MessageHelper::release()
{
   if (write(go_, "\n", 1) != 1)
      throw std::runtime_error("cannot answer the message");
}

std::string clean_exit_problem(const Result &r)
{
   if (r.exited && r.status == 0 && r.out.empty())
      return "";
   return "expected a clean exit (status 0, no output), got " + r.describe();
}

} // namespace kit
