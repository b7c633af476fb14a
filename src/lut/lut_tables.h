#pragma once

// Where the pieces of a LUT's tables are, by the shape they were allocated
// as; shared by allocation, copy and composition.

#include <cstddef>
#include <cstdint>

#include "lut/lut.h"

namespace kv::detail {

enum LutLayout : uint8_t {
  kLutNone = 0,
  kLutFlat = 1,
  kLutEntries = 2,
  kLutComponents = 3,
  kLutShared = 4
};

inline size_t LutEntries(const SKvLut::Shape& s) {
  return size_t{1} << s.uiSrcBpc;
}
inline size_t LutValueBytes(const SKvLut::Shape& s) {
  return (s.uiDstBpc + 7u) / 8u;
}

// Bytes of the value block.
inline size_t LutValueBlockBytes(const SKvLut::Shape& s) {
  const size_t perEntry = LutValueBytes(s) * s.uiDstComp;
  switch (s.uiLayout) {
    case kLutFlat:
      return LutEntries(s) * LutValueBytes(s);
    case kLutEntries:
    case kLutShared:
      return LutEntries(s) * perEntry;
    case kLutComponents:
      return size_t{s.uiSrcComp} * LutEntries(s) * perEntry;
    default:
      return 0;
  }
}

// The first value of the table (the start of the value block), null without
// a table. V is the value type the table was allocated with.
template <class V>
V* LutValues(const SKvLut& lut) {
  switch (lut.m_shape.uiLayout) {
    case kLutFlat:
      return static_cast<V*>(lut.pLut);
    case kLutEntries:
      return static_cast<V**>(lut.pLut)[0];
    case kLutComponents:
    case kLutShared:
      return static_cast<V***>(lut.pLut)[0][0];
    default:
      return nullptr;
  }
}

// Entry pointers of source component c (layouts 2 to 4).
template <class V>
V* const* LutEntryPointers(const SKvLut& lut, uint32_t c) {
  if (lut.m_shape.uiLayout == kLutEntries) return static_cast<V**>(lut.pLut);
  return static_cast<V***>(lut.pLut)[c];
}

}  // namespace kv::detail
