#pragma once

// The tables of an SKvLut as the LUT dispatchers hand them to kernels, each
// taken only after the LUT's allocated shape has been checked against its
// format fields and the request, so no kernel indexes a table with more
// source bits than it was made for.

#include <cstdint>

#include "lut/lut.h"
#include "lut/lut_tables.h"

namespace kv::detail {

// The tables are what the format fields say, with srcBits source bits.
inline bool LutShapeIs(const SKvLut& lut, uint32_t srcBits) {
  const SKvLut::Shape& s = lut.m_shape;
  return lut.pLut && lut.uiSrcBpc == srcBits && s.uiSrcBpc == lut.uiSrcBpc &&
         s.uiSrcComp == lut.uiSrcComp && s.uiDstBpc == lut.uiDstBpc &&
         s.uiDstComp == lut.uiDstComp && s.uiLayout != kLutNone;
}

// A flat table: one source and one destination component.
template <class V>
const V* FlatTable(const SKvLut& lut) {
  return lut.m_shape.uiLayout == kLutFlat ? static_cast<const V*>(lut.pLut) : nullptr;
}

// The entry pointers of source component c (one source component: its
// only table), or null when the LUT has no entry tables.
template <class V>
const V* const* EntryTable(const SKvLut& lut, uint32_t c) {
  const uint8_t layout = lut.m_shape.uiLayout;
  if (layout == kLutEntries) return c == 0 ? static_cast<const V* const*>(lut.pLut) : nullptr;
  if ((layout == kLutComponents || layout == kLutShared) && c < lut.uiSrcComp)
    return static_cast<const V* const* const*>(lut.pLut)[c];
  return nullptr;
}

}  // namespace kv::detail
