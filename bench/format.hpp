// Figures as the report writes them, and one field over a set of runs.
#pragma once

#include "measure.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline std::string fmt(double v, int digits = 2)
{
   char b[64];
   std::snprintf(b, sizeof b, "%.*f", digits, v);
   return b;
}

// The median with the range of the runs in brackets.
inline std::string fmt(const Stat &s, int digits = 2)
{
   return fmt(s.median, digits) + " (" + fmt(s.low, digits) + "–" +
          fmt(s.high, digits) + ")";
}

template <class Field> Stat over(const std::vector<Run> &runs, Field field)
{
   std::vector<double> v;
   for (const Run &r : runs)
      v.push_back(r.*field);
   return stat(v);
}

} // namespace bench
