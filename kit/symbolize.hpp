// Sanitizer reports with their frames named, as the kit reads a child's
// output. Below the processes: it runs nothing itself, and asks its caller
// to run addr2line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Runs a tool (its argv) to its end: what it printed, or nothing if it
// could not run or did not end with status 0.
using RunTool = std::function<std::optional<std::string>(
    const std::vector<std::string> &argv)>;

// A sanitizer's report, printed without symbols (the sanitizer builds'
// tests run the programs with symbolize=0, as matching the suppressions by
// module needs none), with each frame of its stacks given a name: the
// function, inlined ones too, and the source line that addr2line reads
// from the module, where it has them. Any other output is left as it was.
// `run` runs addr2line.
std::string symbolized(const std::string &out, const RunTool &run);

} // namespace kit
