// The saved results: every figure of Results as plain text, written by the
// full measurement and read back to draw the report again without
// measuring. A line a record, its fields separated by tabs, the first
// naming the record; lines starting with '#' say what the fields are.
#pragma once

#include "measure.hpp"

#include <string>

namespace bench {

// The saved results in a report's folder.
std::string results_file(const std::string &out_dir);

// Writes `res` to `path`, every figure exactly; throws when it cannot.
void save_results(const Results &res, const std::string &path);

// Reads what save_results wrote. Throws, naming the file and the line, on a
// line it does not write, and when a figure the report reads is missing.
Results load_results(const std::string &path);

} // namespace bench
