#include "lut/lut_build.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kMaxBits = 16;

// Largest output of an entry type for b input bits.
template <class T>
double MaxOutput(uint32_t b) {
  const uint32_t bits = b < 8 * sizeof(T) ? b : 8 * sizeof(T);
  return static_cast<double>((uint32_t{1} << bits) - 1);
}

// trunc toward zero keeping the entry's low bits, for any double (far
// out-of-range values and NaN give 0 instead of an undefined conversion).
template <class T>
T TruncLow(double x) {
  if (!(x > -9.0e18 && x < 9.0e18)) return 0;
  return static_cast<T>(static_cast<int64_t>(x));
}

// Calls out(i, c) = value(i, c) for every input and component of a table;
// `one` writes the flat table, otherwise the entry table.
template <class T, class Fn>
void Fill(T* one, T* const* entries, uint32_t comps, uint32_t b, Fn&& value) {
  if ((!one && !entries) || comps == 0 || b > kMaxBits) return;
  const uint32_t inputs = uint32_t{1} << b;
  for (uint32_t i = 0; i < inputs; ++i)
    for (uint32_t c = 0; c < comps; ++c) (one ? one[i] : entries[i][c]) = value(i, c);
}

template <class T>
void MinConst(T* one, T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  if (!k) return;
  Fill(one, entries, comps, b, [k](uint32_t i, uint32_t c) {
    return i > k[c] ? TruncLow<T>(k[c]) : static_cast<T>(i);
  });
}

template <class T>
void MaxConst(T* one, T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  if (!k) return;
  Fill(one, entries, comps, b, [k](uint32_t i, uint32_t c) {
    return k[c] > i ? TruncLow<T>(k[c]) : static_cast<T>(i);
  });
}

template <class T>
void AddConstWrap(T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  if (!k) return;
  const double w = MaxOutput<T>(b);
  Fill<T>(nullptr, entries, comps, b, [k, w](uint32_t i, uint32_t c) {
    double v = k[c] + i;
    if (v < 0) v += w;
    else if (v > w) v -= w;
    return TruncLow<T>(v);
  });
}

template <class T>
void OffsetGainGamma(T* one, T* const* entries, const double* offset, const double* gain,
                     const double* gamma, uint32_t comps, uint32_t b) {
  if (!offset && !gain && !gamma) return;
  const double max = MaxOutput<T>(b);
  Fill(one, entries, comps, b, [=](uint32_t i, uint32_t c) {
    double x = i;
    if (offset) x += offset[c];
    if (gain) x *= gain[c];
    if (gamma) x = std::pow(x, gamma[c]);
    const double e = std::trunc(x + 0.5);
    if (!(e > 0)) return T{0};  // negative, or not a number
    return e > max ? static_cast<T>(max) : static_cast<T>(e);
  });
}

}  // namespace

void KV_LutBuildMinConstOne8(uint8_t* table, const double* k, uint32_t b) {
  if (table) MinConst<uint8_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMinConstOne16(uint16_t* table, const double* k, uint32_t b) {
  if (table) MinConst<uint16_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMaxConstOne8(uint8_t* table, const double* k, uint32_t b) {
  if (table) MaxConst<uint8_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMaxConstOne16(uint16_t* table, const double* k, uint32_t b) {
  if (table) MaxConst<uint16_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMinConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) MinConst<uint8_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMinConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) MinConst<uint16_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMaxConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) MaxConst<uint8_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMaxConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) MaxConst<uint16_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildAddConstWrap8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) AddConstWrap(table, k, comps, b);
}
void KV_LutBuildAddConstWrap16(uint16_t* const* table, const double* k, uint32_t comps,
                               uint32_t b) {
  if (table) AddConstWrap(table, k, comps, b);
}
void KV_LutBuildOffsetGainGamma8(uint8_t* const* table, const double* offset, const double* gain,
                                 const double* gamma, uint32_t comps, uint32_t b) {
  if (table) OffsetGainGamma<uint8_t>(nullptr, table, offset, gain, gamma, comps, b);
}
void KV_LutBuildOffsetGainGamma16(uint16_t* const* table, const double* offset,
                                  const double* gain, const double* gamma, uint32_t comps,
                                  uint32_t b) {
  if (table) OffsetGainGamma<uint16_t>(nullptr, table, offset, gain, gamma, comps, b);
}
void KV_LutBuildOffsetGainGammaOne8(uint8_t* table, const double* offset, const double* gain,
                                    const double* gamma, uint32_t b) {
  if (table) OffsetGainGamma<uint8_t>(table, nullptr, offset, gain, gamma, 1, b);
}
void KV_LutBuildOffsetGainGammaOne16(uint16_t* table, const double* offset, const double* gain,
                                     const double* gamma, uint32_t b) {
  if (table) OffsetGainGamma<uint16_t>(table, nullptr, offset, gain, gamma, 1, b);
}
