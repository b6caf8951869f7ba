// The built programs: where they are, which they are, the environment they
// are started with (a failing allocator's among them), and what they say
// when memory runs out.
#pragma once

#include "process.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

// Folder of the built programs (and of their copies of the pictures).
std::string build_dir();
// The two programs built from the one source, which the tests run each in
// turn. On a sanitizer build only the unoptimised one: the sanitizers
// check the same source in both, and in the optimised build only the
// accesses its optimiser keeps, so a second build there would repeat the
// checks of the first (the first pass runs both as they are built for
// users).
const std::vector<std::string> &programs();

// The environment the program gets: a display (or none), a HOME of its own
// and a PATH with no message helper on it, unless one is asked for.
Env program_env(const std::string &display, const std::string &home,
                const std::string &path = "/nonexistent");

// `env` with the kit's failing allocator (failalloc.c) preloaded:
// the `nth` allocation of `min_bytes` or more fails and, when `report` is
// given, the size that failed is written to that file.
Env with_failing_allocation(Env env, std::size_t min_bytes, int nth,
                            const std::string &report = "");

// The program's message when it cannot make a w x h bitmap.
std::string out_of_memory_message(int w, int h);

} // namespace kit
