#pragma once

// Value rules shared by the colour-mixing set-up and the parameter
// conversions, so that a window turned into a gain reads the same in both.

#include <cmath>
#include <cstdint>

namespace kv::detail {

// The colour of a spectral node or group that has none of its own.
constexpr uint32_t kWhite = 0xFFFFFF;

// The gain given to a window whose source maximum is 0: large enough to
// saturate every sample above the minimum, yet finite.
constexpr double kNoSourceRangeGain = 100000.0;

// dstMax / srcMax, or kNoSourceRangeGain when srcMax is not positive.
inline double GainOrNoRange(double dstMax, double srcMax) {
  return srcMax > 0.0 ? dstMax / srcMax : kNoSourceRangeGain;
}

// A scale argument the gains are divided by; one that is not a positive
// finite number (no visible spectral component gives 0) counts as 1.
inline double ScaleDivisor(double scale) {
  return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

}  // namespace kv::detail
