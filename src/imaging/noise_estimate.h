#pragma once

// The noise estimate of one component of a picture: over every interior
// pixel the 3 x 3 response of the mask (1 -2 1 / -2 4 -2 / 1 -2 1), whose
// absolute values are summed in double and scaled by
// sqrt(pi / 2) / (6 (width - 2) (height - 2)). 0 without interior pixels.

#include <cmath>
#include <cstdint>

#include "imaging/plane_view.h"

namespace kv::detail {

template <class T>
double EstimateNoise(PlaneView<const T> p) {
  if (p.width < 3 || p.height < 3) return 0.0;
  double sum = 0;
  for (uint32_t y = 1; y + 1 < p.height; ++y)
    for (uint32_t x = 1; x + 1 < p.width; ++x) {
      auto v = [&](uint32_t xx, uint32_t yy) { return static_cast<double>(p.At(xx, yy)); };
      const double response = v(x - 1, y - 1) - 2 * v(x, y - 1) + v(x + 1, y - 1) -
                              2 * v(x - 1, y) + 4 * v(x, y) - 2 * v(x + 1, y) + v(x - 1, y + 1) -
                              2 * v(x, y + 1) + v(x + 1, y + 1);
      sum += std::fabs(response);
    }
  const double interior = double(p.width - 2) * double(p.height - 2);
  return 1.2533141373155017 / (6.0 * interior) * sum;
}

}  // namespace kv::detail
