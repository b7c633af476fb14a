#pragma once

// What the LUT fills share: the real shape of a target (from its
// allocation), entry addressing in every layout, the value type by
// destination depth, and conversions from double that are defined for any
// input.

#include <cmath>
#include <cstdint>

#include "lut/lut.h"
#include "lut/lut_tables.h"

namespace kv::detail {

struct FillShape {
  uint32_t layout, srcBpc, srcComp, dstBpc, dstComp;
  uint32_t n;  // entries per table, 2^srcBpc
  // Components whose tables are separate (the shared layout has one).
  uint32_t tables;
  double s() const { return n - 1.0; }                        // largest source value
  double d() const { return std::ldexp(1.0, dstBpc) - 1.0; }  // largest destination value
};

// The LUT's tables as allocated; false for null, no tables or a source depth
// outside 1..16.
inline bool ShapeOf(const SKvLut* lut, FillShape* f) {
  if (!lut || !lut->pLut) return false;
  const SKvLut::Shape& s = lut->m_shape;
  if (s.uiLayout == kLutNone || s.uiSrcBpc < 1 || s.uiSrcBpc > 16 || s.uiDstBpc < 1 ||
      s.uiDstBpc > 16 || s.uiSrcComp == 0 || s.uiDstComp == 0)
    return false;
  *f = {s.uiLayout,
        s.uiSrcBpc,
        s.uiSrcComp,
        s.uiDstBpc,
        s.uiDstComp,
        1u << s.uiSrcBpc,
        s.uiLayout == kLutShared ? 1u : s.uiSrcComp};
  return true;
}

// The first value of entry v of component c (a flat table: value v).
template <class V>
V* EntryOf(const SKvLut& lut, uint32_t c, uint32_t v) {
  V* values = LutValues<V>(lut);
  const SKvLut::Shape& s = lut.m_shape;
  const size_t r = s.uiDstComp, n = size_t{1} << s.uiSrcBpc;
  switch (s.uiLayout) {
    case kLutFlat:
      return values + v;
    case kLutComponents:
      return values + (c * n + v) * r;
    default:  // one entry table (entries, shared)
      return values + size_t{v} * r;
  }
}

// Calls f with a null pointer of the LUT's value type (u8 up to 8
// destination bits, else u16).
template <class F>
decltype(auto) WithValueType(const FillShape& f, F&& fn) {
  if (f.dstBpc <= 8) return fn(static_cast<uint8_t*>(nullptr));
  return fn(static_cast<uint16_t*>(nullptr));
}

// trunc(x) held to 0..max; not a number gives 0.
inline uint32_t HoldTrunc(double x, double max) {
  if (!(x > 0.0)) return 0;
  if (x >= max) return static_cast<uint32_t>(max);
  return static_cast<uint32_t>(x);
}

inline uint32_t Red(uint32_t colour) {
  return colour & 0xFF;
}
inline uint32_t Green(uint32_t colour) {
  return colour >> 8 & 0xFF;
}
inline uint32_t Blue(uint32_t colour) {
  return colour >> 16 & 0xFF;
}

// Writes blue, green, red of a packed colour into a three-value entry.
template <class V>
void PutColour(V* entry, uint32_t b, uint32_t g, uint32_t r) {
  entry[0] = static_cast<V>(b);
  entry[1] = static_cast<V>(g);
  entry[2] = static_cast<V>(r);
}

}  // namespace kv::detail
