// Reporting: judges the targets and writes the performance page from its
// template (report.md.in, beside notes.md), with the plot's data.
#pragma once

#include "measure.hpp"

#include <string>

namespace bench {

// Writes OUTDIR/performance.md and, if gnuplot is there,
// OUTDIR/performance.png.
void write_report(const Results &res, const std::string &template_dir,
                  const std::string &out_dir);

} // namespace bench
