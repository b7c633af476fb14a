// Two-picture operations, sample by sample over the common area.

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/dispatch_depth.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pic_buf_ops.h"

using namespace kv::detail;

namespace {

// Extent of a two-picture operation, the minima over all pictures, so every index stays inside
// each of them.
struct Area {
  uint32_t width, height, comps;
};

// Example: dst 100x50x3, a 80x60x3, b 90x40x1 give 80x40 with one component.
Area CommonArea(const SKvPicBuf& d, const SKvPicBuf& a, const SKvPicBuf& b) {
  return {std::min({d.uiWidth, a.uiWidth, b.uiWidth}),
          std::min({d.uiHeight, a.uiHeight, b.uiHeight}), std::min({d.uiComp, a.uiComp, b.uiComp})};
}

// An optional 8-bit mask covering the area.
bool MaskCovers(const SKvPicBuf* m, const Area& area) {
  // A null mask means no masking; only each mask pixel's first byte is read.
  return !m || (PicHolds(m) && DepthOf(m->uiBpc) == DepthClass::k8 && m->uiComp >= 1 &&
                m->uiWidth >= area.width && m->uiHeight >= area.height);
}

// The first byte of mask pixel (x, y) nonzero means set; a null mask is set everywhere.
bool MaskSet(const SKvPicBuf* m, uint32_t x, uint32_t y) {
  return !m || static_cast<const uint8_t*>(
                   m->pData)[uint64_t{y} * m->uiWidthBytes + uint64_t{x} * m->uiComp] != 0;
}

// Rows step by uiWidthBytes, skipping any padding.
template <class T>
const T* RowOf(const SKvPicBuf& p, uint32_t y) {
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(p.pData) +
                                    uint64_t{y} * p.uiWidthBytes);
}

// A source value on the destination's scale: across the byte and 16-bit
// classes through the 8-bit scale, else unchanged.
struct Rescale {
  uint32_t srcBits, dstBits;
  bool srcWide, dstWide;
  // Within one class values pass unchanged. Wide to narrow divides by 2^(srcBits-8), so 12-bit
  // 4000 gives 250; narrow to wide multiplies by 2^(dstBits-8), so 250 into 10 bits gives 1000;
  // results truncate toward zero.
  int64_t operator()(uint32_t v) const {
    if (srcWide == dstWide) return v;
    const double v8 = srcWide ? v / double(uint64_t{1} << (srcBits - 8)) : v;
    return static_cast<int64_t>(dstWide ? v8 * double(uint64_t{1} << (dstBits - 8)) : v8);
  }
};

// op(a, b) on the destination scale, clamped to 0 .. 2^dstBits - 1, where
// both masks are set; b where only maskB is; a elsewhere.
template <class TS, class TD, class Op>
void CombineTyped(SKvPicBuf& dst, const SKvPicBuf& a, const SKvPicBuf* maskA, const SKvPicBuf& b,
                  const SKvPicBuf* maskB, const Area& area, Op op) {
  // Source depth comes from a alone; Combine has required b to match it.
  const Rescale scale{a.uiBpc, dst.uiBpc, sizeof(TS) == 2, sizeof(TD) == 2};
  // With 8 destination bits top is 255, so 200 + 100 stores 255 and 10 - 20 stores 0.
  const int64_t top = (int64_t{1} << dst.uiBpc) - 1;
  for (uint32_t y = 0; y < area.height; ++y) {
    const TS* ra = RowOf<TS>(a, y);
    const TS* rb = RowOf<TS>(b, y);
    TD* rd = const_cast<TD*>(RowOf<TD>(dst, y));
    for (uint32_t x = 0; x < area.width; ++x) {
      const bool inA = MaskSet(maskA, x, y), inB = MaskSet(maskB, x, y);
      for (uint32_t c = 0; c < area.comps; ++c) {
        // Each picture is stepped by its own component count; only area.comps components are used.
        const int64_t va = scale(ra[uint64_t{x} * a.uiComp + c]);
        const int64_t vb = scale(rb[uint64_t{x} * b.uiComp + c]);
        // Both masks set: op; only maskB: b's value; otherwise a's value.
        const int64_t v = (inA && inB) ? op(va, vb) : inB ? vb : va;
        rd[uint64_t{x} * dst.uiComp + c] = static_cast<TD>(std::clamp<int64_t>(v, 0, top));
      }
    }
  }
}

// Checks the pictures and runs op over the common area; -9 for missing or
// mismatched pictures, -2 for samples deeper than 16 bits.
template <class Op>
int Combine(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA, const SKvPicBuf* b,
            const SKvPicBuf* maskB, Op op) {
  // dst may differ from the sources in depth and size; a and b must share a depth.
  if (!PicHolds(dst) || !PicHolds(a) || !PicHolds(b) || a->uiBpc != b->uiBpc)
    return KV_ERR_INVALID_DATA;
  const Area area = CommonArea(*dst, *a, *b);
  if (!MaskCovers(maskA, area) || !MaskCovers(maskB, area)) return KV_ERR_INVALID_DATA;
  const DepthClass ds = DepthOf(a->uiBpc, true), dd = DepthOf(dst->uiBpc, true);
  const bool srcOk = ds == DepthClass::k8 || ds == DepthClass::k16;
  const bool dstOk = dd == DepthClass::k8 || dd == DepthClass::k16;
  if (!srcOk || !dstOk) return KV_ERR_NOT_SUPPORTED;
  // An empty area succeeds with nothing written, after all checks.
  if (area.width == 0 || area.height == 0 || area.comps == 0) return KV_OK;
  const bool sw = ds == DepthClass::k16, dw = dd == DepthClass::k16;
  // Exactly one of the four branches runs, by the source and destination classes.
  if (!sw && !dw) CombineTyped<uint8_t, uint8_t>(*dst, *a, maskA, *b, maskB, area, op);
  if (!sw && dw) CombineTyped<uint8_t, uint16_t>(*dst, *a, maskA, *b, maskB, area, op);
  if (sw && !dw) CombineTyped<uint16_t, uint8_t>(*dst, *a, maskA, *b, maskB, area, op);
  if (sw && dw) CombineTyped<uint16_t, uint16_t>(*dst, *a, maskA, *b, maskB, area, op);
  return KV_OK;
}

// Unlike Combine, all three pictures must share depth and component count; sizes may still differ.
int Blend(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA, const SKvPicBuf* b,
          const SKvPicBuf* maskB, uint32_t percent) {
  if (!dst || !a || !b || dst->uiBpc != a->uiBpc || dst->uiBpc != b->uiBpc ||
      dst->uiComp != a->uiComp || dst->uiComp != b->uiComp)
    return KV_ERR_INVALID_DATA;
  if (percent > 100) return KV_ERR_ARGUMENT;  // the weight of b would be negative
  const int64_t p = percent;
  // percent is a's weight. Each term is truncated before halving: percent 30, a 200, b 100 give
  // (120 + 140) / 2 = 130.
  return Combine(dst, a, maskA, b, maskB,
                 [p](int64_t va, int64_t vb) { return (va * p / 50 + vb * (100 - p) / 50) / 2; });
}

}  // namespace

int KV_PicBufBlend(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b, uint32_t percent) {
  return Blend(dst, a, nullptr, b, nullptr, percent);
}

// Pixels set only in maskB take b; those set only in maskA or in neither keep a.
int KV_PicBufBlendMasked(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA,
                         const SKvPicBuf* b, const SKvPicBuf* maskB, uint32_t percent) {
  return Blend(dst, a, maskA, b, maskB, percent);
}

// swap gives b - a instead of a - b; negative differences store 0.
int KV_PicBufSubtract(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b, bool swap) {
  return Combine(dst, a, nullptr, b, nullptr,
                 [swap](int64_t va, int64_t vb) { return swap ? vb - va : va - vb; });
}

int KV_PicBufAdd(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b) {
  return Combine(dst, a, nullptr, b, nullptr, [](int64_t va, int64_t vb) { return va + vb; });
}

int KV_PicBufAbsDiff(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b) {
  return KV_PicBufAbsDiffMasked(dst, a, nullptr, b, nullptr);
}

int KV_PicBufAbsDiffMasked(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA,
                           const SKvPicBuf* b, const SKvPicBuf* maskB) {
  return Combine(dst, a, maskA, b, maskB,
                 [](int64_t va, int64_t vb) { return va > vb ? va - vb : vb - va; });
}

int KV_PicBufMax(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b) {
  return Combine(dst, a, nullptr, b, nullptr,
                 [](int64_t va, int64_t vb) { return std::max(va, vb); });
}

int KV_PicBufMin(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b) {
  return Combine(dst, a, nullptr, b, nullptr,
                 [](int64_t va, int64_t vb) { return std::min(va, vb); });
}
