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

// Which side of its limit a target holds its readings to.
enum class Bound { at_most, at_least };

// One reading of a target: at a depth, a picture size, or over all.
struct Reading {
   std::string where; // "16", "320×200", "all"
   Stat value;        // one figure: median, low and high alike
   std::string shown; // the value as the report shows it
};

struct Target {
   // As the report names it; "{}" stands for the bound and its limit.
   std::string name;
   double limit;
   Judge judge;
   std::function<std::vector<Reading>(const Results &)> read;
   Bound bound = Bound::at_most;
};

const std::vector<Target> &targets();
// The table's start-up row, whose limit the start-up plot draws as well.
const Target &startup_target();
// The first-frame row, whose limit the notes name.
const Target &first_frame_target();

// The name with the bound and its limit written in: "≤ 60", "≥ 30".
std::string title(const Target &t);
// The limit as the title writes it.
std::string limit_text(const Target &t);
// "met", "**missed**", or why it is too close to call.
std::string verdict(const Target &t, const Stat &value);

} // namespace bench
