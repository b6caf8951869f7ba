#include "message_helper.hpp"

#include <filesystem>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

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
   return read_file(dir_ / "text");
}

void MessageHelper::release()
{
   if (write(go_, "\n", 1) != 1)
      throw std::runtime_error("cannot answer the message");
}

} // namespace kit
