/*
 * Fills LUT tables with per-input rules from lut_rules.h: min or max against a constant, add with
 * wrap, and offset, gain and gamma with rounding and clamping. Fill visits every input 0..2^b-1
 * and every component, writing either a flat table or the component slots of each entry. Each
 * public function only checks its table for null and forwards to a Build template, with the One
 * variants using a flat single-component table.
 */
#include "lut/lut_build.h"

#include "lut/lut_rules.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kMaxBits = 16;

// Largest output of an entry type for b input bits (8-bit entries stop at
// 255).
template <class T>
double MaxOutput(uint32_t b) {
  // The entry type caps the range: b = 12 gives 255 for uint8_t and 4095 for uint16_t.
  const uint32_t bits = b < 8 * sizeof(T) ? b : 8 * sizeof(T);
  return static_cast<double>((uint32_t{1} << bits) - 1);
}

// Fills every input and component of a flat table (`one`) or an entry table
// with value(input, component).
template <class T, class Fn>
void Fill(T* one, T* const* entries, uint32_t comps, uint32_t b, Fn&& value) {
  // Returns without writing for no table, no components or b above 16, which keeps the shift and
  // the table size bounded.
  if ((!one && !entries) || comps == 0 || b > kMaxBits) return;
  const uint32_t inputs = uint32_t{1} << b;
  // A flat table ignores c, so it is meant to be used with comps 1; entry i takes value(i, c) in
  // slot c.
  for (uint32_t i = 0; i < inputs; ++i)
    for (uint32_t c = 0; c < comps; ++c) (one ? one[i] : entries[i][c]) = value(i, c);
}

template <class T>
void BuildMin(T* one, T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  // A null k leaves the table unchanged; otherwise k must hold one constant per component.
  if (k) Fill(one, entries, comps, b, [k](uint32_t i, uint32_t c) { return MinConst<T>(i, k[c]); });
}

template <class T>
void BuildMax(T* one, T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  if (k) Fill(one, entries, comps, b, [k](uint32_t i, uint32_t c) { return MaxConst<T>(i, k[c]); });
}

template <class T>
void BuildAddWrap(T* const* entries, const double* k, uint32_t comps, uint32_t b) {
  // w is the top output value handed to AddWrap, e.g. 255 for uint8_t entries at b = 8 and 4095
  // for uint16_t entries at b = 12.
  const double w = MaxOutput<T>(b);
  if (k)
    Fill<T>(nullptr, entries, comps, b,
            [k, w](uint32_t i, uint32_t c) { return AddWrap<T>(i, k[c], w); });
}

template <class T>
void BuildOffsetGainGamma(T* one, T* const* entries, const double* offset, const double* gain,
                          const double* gamma, uint32_t comps, uint32_t b) {
  // Returns only when all three arrays are null; a single null array is passed per component as
  // nullptr to OffsetGainGamma.
  if (!offset && !gain && !gamma) return;
  const double max = MaxOutput<T>(b);
  Fill(one, entries, comps, b, [=](uint32_t i, uint32_t c) {
    const double x = OffsetGainGamma(i, offset ? offset + c : nullptr, gain ? gain + c : nullptr,
                                     gamma ? gamma + c : nullptr);
    // Each result is rounded and clamped to at most MaxOutput, so 8-bit entries never exceed 255.
    return RoundClamp<T>(x, max);
  });
}

}  // namespace

// The One variants use a flat table with one component.
void KV_LutBuildMinConstOne8(uint8_t* table, const double* k, uint32_t b) {
  if (table) BuildMin<uint8_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMinConstOne16(uint16_t* table, const double* k, uint32_t b) {
  if (table) BuildMin<uint16_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMaxConstOne8(uint8_t* table, const double* k, uint32_t b) {
  if (table) BuildMax<uint8_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMaxConstOne16(uint16_t* table, const double* k, uint32_t b) {
  if (table) BuildMax<uint16_t>(table, nullptr, k, 1, b);
}
void KV_LutBuildMinConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) BuildMin<uint8_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMinConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) BuildMin<uint16_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMaxConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) BuildMax<uint8_t>(nullptr, table, k, comps, b);
}
void KV_LutBuildMaxConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) BuildMax<uint16_t>(nullptr, table, k, comps, b);
}
// Add-with-wrap exists only for entry tables; T is deduced from the table pointer.
void KV_LutBuildAddConstWrap8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b) {
  if (table) BuildAddWrap(table, k, comps, b);
}
void KV_LutBuildAddConstWrap16(uint16_t* const* table, const double* k, uint32_t comps,
                               uint32_t b) {
  if (table) BuildAddWrap(table, k, comps, b);
}
void KV_LutBuildOffsetGainGamma8(uint8_t* const* table, const double* offset, const double* gain,
                                 const double* gamma, uint32_t comps, uint32_t b) {
  if (table) BuildOffsetGainGamma<uint8_t>(nullptr, table, offset, gain, gamma, comps, b);
}
void KV_LutBuildOffsetGainGamma16(uint16_t* const* table, const double* offset, const double* gain,
                                  const double* gamma, uint32_t comps, uint32_t b) {
  if (table) BuildOffsetGainGamma<uint16_t>(nullptr, table, offset, gain, gamma, comps, b);
}
void KV_LutBuildOffsetGainGammaOne8(uint8_t* table, const double* offset, const double* gain,
                                    const double* gamma, uint32_t b) {
  if (table) BuildOffsetGainGamma<uint8_t>(table, nullptr, offset, gain, gamma, 1, b);
}
void KV_LutBuildOffsetGainGammaOne16(uint16_t* table, const double* offset, const double* gain,
                                     const double* gamma, uint32_t b) {
  if (table) BuildOffsetGainGamma<uint16_t>(table, nullptr, offset, gain, gamma, 1, b);
}
