// The one waiting primitive of the kit: every wait for a process, a window
// or a picture is a predicate polled until it holds or a deadline passes.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace kit {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Calls `done` until it returns true (then true) or the deadline passes
// (then false). `done` is always called at least once, and once more at
// the deadline, so a condition that holds by then is never missed.
template <class Predicate>
bool poll_until(Clock::time_point deadline, Predicate &&done,
                milliseconds interval = milliseconds(10))
{
   for (;;) {
      if (done())
         return true;
      const auto now = Clock::now();
      if (now >= deadline)
         return false;
      std::this_thread::sleep_for(
          std::min<Clock::duration>(interval, deadline - now));
   }
}

// How long a wait for something that should soon happen may last: room for
// a machine busy with other work. Spent in full only when it does not
// happen.
inline constexpr milliseconds patience{30000};

inline Clock::time_point after(milliseconds timeout)
{
   return Clock::now() + timeout;
}

} // namespace kit
