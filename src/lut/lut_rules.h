#pragma once

// Value rules shared by the table builders and the direct per-component
// kernels, so that a value computed through a table and one computed per
// sample agree by construction. Every conversion from double is defined for
// any input: far out-of-range values and NaN never reach an undefined
// float-to-integer conversion.

#include <cmath>
#include <cstdint>

namespace kv::detail {

// Conversion toward zero keeping the entry's low bits; values beyond +-2^62
// and NaN give 0.
template <class T>
T TruncLow(double x) {
  if (!(x > -4.6e18 && x < 4.6e18)) return 0;
  return static_cast<T>(static_cast<int64_t>(x));
}

// x + 0.5 truncated and limited to 0..max (NaN gives 0).
template <class T>
T RoundClamp(double x, double max) {
  const double e = std::trunc(x + 0.5);
  if (!(e > 0)) return 0;
  return e > max ? static_cast<T>(max) : static_cast<T>(e);
}

// pow((v + offset) x gain, gamma) with each missing term left out.
inline double OffsetGainGamma(double v, const double* offset, const double* gain,
                              const double* gamma) {
  if (offset) v += *offset;
  if (gain) v *= *gain;
  if (gamma) v = std::pow(v, *gamma);
  return v;
}

// trunc(k) where v > k, else v (strict, in double).
template <class T>
T MinConst(uint32_t v, double k) {
  return v > k ? TruncLow<T>(k) : static_cast<T>(v);
}

// trunc(k) where k > v, else v.
template <class T>
T MaxConst(uint32_t v, double k) {
  return k > v ? TruncLow<T>(k) : static_cast<T>(v);
}

// v + k modulo m + 1 (the sample range 0..m), truncated to T: with m 255,
// 0 - 1 gives 255 and 255 + 1 gives 0. Sums that are not numbers give 0.
template <class T>
T AddWrap(uint32_t v, double k, double m) {
  const double period = m + 1.0;
  double x = std::fmod(v + k, period);
  if (x < 0) x += period;
  return TruncLow<T>(x);
}

}  // namespace kv::detail
