// A least-squares straight line through points.
#pragma once

#include <utility>
#include <vector>

namespace bench {

struct Line {
   double a = 0, b = 0; // y = a + b x
   double at(double x) const
   {
      return a + b * x;
   }
};

inline Line fit_line(const std::vector<std::pair<double, double>> &points)
{
   double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
   for (auto [x, y] : points) {
      n++;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
   }
   Line l;
   l.b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
   l.a = (sy - l.b * sx) / n;
   return l;
}

} // namespace bench
