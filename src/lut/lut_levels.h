#pragma once

#include "lut/lut_param.h"

#include <cmath>
#include <cstdint>

// Conversions between stored 16-bit levels (fractions of 65535), fractions
// and values at a bit depth, shared by the LUT parameter code.
namespace kv::detail {

constexpr double kLevelMax = 65535.0;

// A component that leaves the global window as it is.
constexpr SKvCompLutParam kNeutralComp = {0, 65535, 1.0, 0, 65535, 0, 0.0f, 1.0f};

// Clamped to 0..1; NaN counts as 0.
inline double Clamp01(double v) {
  return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

inline double LevelFraction(uint16_t level) {
  return level / kLevelMax;
}

// trunc(v x 65535) for 0 <= v <= 1; values outside are held at the ends.
inline uint16_t FractionToLevel(double v) {
  return static_cast<uint16_t>(Clamp01(v) * kLevelMax);
}

// Truncation to an unsigned 32-bit value, held at 0 and UINT32_MAX.
inline uint32_t TruncU32(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

// 2^bpc - 1 (bpc above 32 counts as 32).
inline double MaxAtBpc(uint32_t bpc) {
  return std::ldexp(1.0, bpc < 32 ? static_cast<int>(bpc) : 32) - 1.0;
}

inline uint32_t FractionAtBpc(double fraction, uint32_t bpc) {
  return TruncU32(fraction * MaxAtBpc(bpc) + 0.5);
}

}  // namespace kv::detail
