/*
 * Builds the tap lists of one resampling axis. For each destination position the constructor
 * evaluates the filter around that position's centre, drops candidates whose weight is zero or
 * which fall outside the range with keepOnly, and clamps the rest to the edge. It then rescales
 * the weights so that they sum to exactly scale.one. All lists share one tap vector and are
 * pointed into it only after it stops growing. FilterWidth widens the span when the picture is
 * reduced.
 */
#include "imaging/resample_taps.h"

#include <algorithm>
#include <cmath>

#include "imaging/resample.h"

// Weight 1 - |x| inside (-1, 1) and 0 elsewhere; x = 0.25 gives 0.75.
double KV_TriangleFilter(double x) {
  const double a = std::fabs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

// At the integer offsets 0 and ±1 the weights are 0.75, 0.125 and 0.125, which sum to 1.
double KV_QuadBSplineFilter(double x) {
  const double a = std::fabs(x);
  if (a < 0.5) return 0.75 - a * a;
  if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
  return 0.0;
}

namespace kv::detail {

// Reduction stretches the kernel: support 2 at scale 2.5 gives ceil(5.0) = 5 source positions.
int64_t FilterWidth(uint32_t support, double scale) {
  return scale <= 1.0 ? int64_t{support} : static_cast<int64_t>(std::ceil(support * scale));
}

TapTable::TapTable(const TapAxis& axis, uint32_t positions, ResampleFilter filter, uint32_t support,
                   TapScale scale) {
  const double s = axis.scale;
  const double half = static_cast<double>(FilterWidth(support, s)) / 2.0;
  // Holds indices rather than pointers, because push_back may move m_taps.
  std::vector<size_t> starts(positions);
  m_lists.resize(positions);
  for (uint32_t i = 0; i < positions; ++i) {
    // With scale 2 and zero shift and bias, position 0 centres on 0.5 * 2 - 0.5 = 0.5.
    const double c = (i + axis.shift + 0.5) * s - 0.5 + axis.bias;
    const size_t first = m_taps.size();
    starts[i] = first;
    uint64_t sum = 0;
    // Two extra positions on each side; the filter's zeros there are dropped below.
    const auto jEnd = static_cast<int64_t>(std::ceil(c + half + 2.0));
    for (auto j = static_cast<int64_t>(std::floor(c - half - 2.0)); j <= jEnd; ++j) {
      const double d = static_cast<double>(j) - c;
      // The kernel is divided by s when reducing so that its area stays the same.
      const double v = s <= 1.0 ? filter(d) : filter(d / s) / s;
      if (v == 0.0) continue;
      if (axis.keepOnly && (j < axis.lo || j > axis.hi)) continue;
      // Without keepOnly, j = -1 with lo = 0 repeats offset 0, so an edge offset can appear in
      // several taps.
      const int64_t at = std::clamp(j, axis.lo, axis.hi);
      const double scaled = v * scale.one;
      const auto weight =
          static_cast<uint32_t>(scale.roundHalf ? std::floor(scaled + 0.5) : scaled);
      m_taps.push_back({static_cast<uint32_t>((at - axis.lo) * axis.stride), weight});
      sum += weight;
    }
    const size_t count = m_taps.size() - first;
    if (count == 0 || sum == 0) {
      // Weights too small to store (very large reductions) or no source
      // data: the pixel under the centre, when there is one.
      m_taps.resize(first);
      // The cast truncates toward zero, so it rounds to nearest only for c >= -0.5.
      const auto j = static_cast<int64_t>(c + 0.5);
      if (!axis.keepOnly || (j >= axis.lo && j <= axis.hi)) {
        const int64_t at = std::clamp(j, axis.lo, axis.hi);
        m_taps.push_back({static_cast<uint32_t>((at - axis.lo) * axis.stride), scale.one});
      }
      m_lists[i].uiCount = static_cast<uint32_t>(m_taps.size() - first);
      continue;
    }
    uint32_t total = 0;
    for (size_t t = first; t < m_taps.size(); ++t) {
      // Multiplies in 64 bits and truncates. For example, raw weights 512, 512 and 256 (sum 1280)
      // with one = 1024 become 409, 409 and 204, a total of 1022.
      m_taps[t].uiWeight = static_cast<uint32_t>(uint64_t{m_taps[t].uiWeight} * scale.one / sum);
      total += m_taps[t].uiWeight;
    }
    // The shortfall from truncation goes to the middle tap: in the example, +2 at first + 1.
    m_taps[first + count / 2].uiWeight += scale.one - total;
    m_lists[i].uiCount = static_cast<uint32_t>(count);
  }
  // Runs only after every push_back, once m_taps no longer moves.
  for (uint32_t i = 0; i < positions; ++i) m_lists[i].pTaps = m_taps.data() + starts[i];
}

}  // namespace kv::detail
