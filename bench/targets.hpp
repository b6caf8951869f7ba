// The benchmark's targets, one row each: what is measured, the limit, and
// how a measurement is judged against it. The report's Targets section and
// its test read this table. A new target is one more row in targets.cpp
// (and, when it needs a figure not measured yet, a field of Results that
// measure.cpp fills).
#pragma once

#include "measure.hpp"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// How readings are held against a target's limit.
enum class Judge {
   // Every run within the limit: for instruction counts and sizes, which
   // repeat, or for a worst case.
   every_run,
   // Timed, on the spread of the runs: met when every run is within it,
   // missed when none is, otherwise too close to call.
   spread,
};

// One reading of a target: at a depth, a picture size, or over all.
struct Reading {
   std::string where; // "16", "320×200", "all"
   Stat value;        // one figure: median, low and high alike
   std::string shown; // the value as the report shows it
};

struct Target {
   std::string name; // as the report names it; "{}" stands for the limit
   double limit;
   Judge judge;
   std::function<std::vector<Reading>(const Results &)> read;
};

const std::vector<Target> &targets();
// The table's start-up row, whose limit the start-up plot draws as well.
const Target &startup_target();

// The name with its limit written in.
std::string title(const Target &t);
// "met", "**missed**", or why it is too close to call.
std::string verdict(const Target &t, const Stat &value);

} // namespace bench
