// Reporting: judges the targets and writes the performance page from its
// template (report.md.in, beside notes.md), with the plot's data.
#pragma once

#include "measure.hpp"

#include <string>

namespace bench {

// A timed target judged on the spread of the runs: met when every run is
// within it, missed when none is, and otherwise too close to call.
std::string timed_verdict(const Stat &s, double limit);

// Writes OUTDIR/performance.md and, if gnuplot is there,
// OUTDIR/performance.png.
void write_report(const Results &res, const std::string &template_dir,
                  const std::string &out_dir);

} // namespace bench
