// Composition of display LUTs: dst = outer after inner.

#include "base/result_codes.h"
#include "lut/lut.h"
#include "lut/lut_tables.h"

using namespace kv::detail;

namespace {

// dst entry (c, v), channel k = outer entry (c, t), channel k, where t is the
// inner table's value for v: its only value (flat inner), its value k (inner
// RGB entries) or its value c (one inner value per outer component). Inner
// values are masked to the outer's source depth, so any stored value stays
// inside the outer table.
template <class V, class Vi>
void Compose(SKvLut* dst, const SKvLut* outer, const SKvLut* inner) {
  const size_t n = LutEntries(outer->m_shape);
  const uint32_t mask = static_cast<uint32_t>(n - 1);
  const uint32_t comps = outer->uiSrcComp;
  for (uint32_t c = 0; c < comps; ++c) {
    V* const* d = LutEntryPointers<V>(*dst, c);
    V* const* o = LutEntryPointers<V>(*outer, c);
    for (size_t v = 0; v < n; ++v)
      for (uint32_t k = 0; k < 3; ++k) {
        uint32_t t;
        if (inner->m_shape.uiLayout == kLutFlat) {
          t = LutValues<Vi>(*inner)[v];
        } else {
          t = LutEntryPointers<Vi>(*inner, 0)[v][comps == 1 ? k : c];
        }
        d[v][k] = o[t & mask][k];
      }
  }
}

// The inner table suits the outer: flat or RGB entries for an outer with one
// source component, one value per outer component otherwise.
bool InnerFits(const SKvLut* outer, const SKvLut* inner) {
  const SKvLut::Shape& s = inner->m_shape;
  if (!inner->pLut || s.uiSrcBpc != outer->m_shape.uiSrcBpc || s.uiDstBpc != s.uiSrcBpc)
    return false;
  if (outer->uiSrcComp == 1)
    return s.uiLayout == kLutFlat || (s.uiLayout == kLutEntries && s.uiDstComp == 3);
  return s.uiLayout == kLutEntries && s.uiDstComp == outer->uiSrcComp;
}

}  // namespace

int KV_LutCompose(SKvLut* dst, const SKvLut* outer, const SKvLut* inner) {
  if (!dst || !outer || !inner) return KV_ERR_ARGUMENT;
  if (dst->uiSrcComp != outer->uiSrcComp || dst->uiDstComp != 3 || outer->uiDstComp != 3 ||
      dst->uiSrcBpc != outer->uiSrcBpc || dst->uiDstBpc != outer->uiDstBpc ||
      inner->uiDstBpc != inner->uiSrcBpc || inner->uiSrcBpc != outer->uiSrcBpc)
    return KV_ERR_ARGUMENT;
  if (dst->uiDstBpc < 1 || dst->uiDstBpc > 16) return KV_ERR_NOT_SUPPORTED;
  // The tables themselves must be what the formats say.
  if (!outer->pLut || !dst->pLut || !(dst->m_shape == outer->m_shape) ||
      outer->m_shape.uiLayout == kLutFlat || !InnerFits(outer, inner))
    return KV_ERR_ARGUMENT;

  dst->aCompMask = outer->aCompMask;
  KV_LutCopyOverExpColor(dst, outer->pOverExpColor, outer->uiDstBpc);
  KV_LutCopyUnderExpColor(dst, outer->pUnderExpColor, outer->uiDstBpc);
  const bool wide = dst->uiDstBpc > 8, innerWide = inner->uiDstBpc > 8;
  if (wide && innerWide) Compose<uint16_t, uint16_t>(dst, outer, inner);
  if (wide && !innerWide) Compose<uint16_t, uint8_t>(dst, outer, inner);
  if (!wide && innerWide) Compose<uint8_t, uint16_t>(dst, outer, inner);
  if (!wide && !innerWide) Compose<uint8_t, uint8_t>(dst, outer, inner);
  return KV_OK;
}
