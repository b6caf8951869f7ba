// What the program says in a message box, seen through the helper program
// that the library runs to show it.
#pragma once

#include "files.hpp"
#include "process.hpp"

#include <optional>
#include <string>

namespace kit {

// A stand-in for the message helper that the library runs to show a
// message (xmessage), for a child's PATH. It notes the message and holds
// the program inside the call until the caller has looked at the screen.
class MessageHelper {
 public:
   // Not copyable, as the folder it owns (a TempDir) is not.
   MessageHelper();
   ~MessageHelper();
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

} // namespace kit
