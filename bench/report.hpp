// Reporting: judges the targets and writes the performance page from its
// template (report.md.in, with notes.md in it: the notes' words are
// written by hand, their figures are @NAMES@ filled in as the template's),
// with the plot's data.
#pragma once

#include "measure.hpp"

#include <string>

namespace bench {

// Writes OUTDIR/performance.md and, if `gnuplot` is installed, its plots
// OUTDIR/performance.png and OUTDIR/performance-startup.png. Throws when
// a file cannot be written or gnuplot fails.
void write_report(const Results &res, const std::string &template_dir,
                  const std::string &out_dir,
                  const std::string &gnuplot = "/usr/bin/gnuplot");

// The gnuplot script of the start-up plot, drawn from DATA: the ratio of
// each kind of pictures with the start-up target's limit, and the counts.
std::string startup_plot_script(const Results &res, const std::string &data);

} // namespace bench
