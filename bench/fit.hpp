// A least-squares straight line through points, and the one through a
// frame's cost against the drawn sprite area.
#pragma once

#include "measure.hpp"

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

// The scaling line is fitted to the sizes that fit on the screen; a larger
// sprite is clipped to its middle, where the flower leaves fewer
// transparent pixels, so it is shown but not fitted.
inline bool fitted(const ScalePoint &p)
{
   return p.w <= screen_w && p.h <= screen_h;
}

inline Line scaling_line(const std::vector<ScalePoint> &points)
{
   std::vector<std::pair<double, double>> xy;
   for (const ScalePoint &p : points)
      if (fitted(p))
         xy.push_back({p.drawn_kpx, p.frame_minsn});
   return fit_line(xy);
}

inline double residual_percent(const ScalePoint &p, const Line &l)
{
   return (p.frame_minsn - l.at(p.drawn_kpx)) / p.frame_minsn * 100;
}

} // namespace bench
