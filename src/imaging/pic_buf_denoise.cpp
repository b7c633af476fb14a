// The padded filter of integer planes and the per-component denoise built
// on it: each component's noise estimate is the strength of the padded
// filter, run in tiles of at most about 2050 pixels a side. The filter step
// itself refuses (padded_filter_core.h), so these answer -2.

#include <algorithm>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/integer_plane.h"
#include "imaging/noise_estimate.h"
#include "imaging/padded_filter_core.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pic_buf_filters.h"
#include "imaging/pixel_dispatch.h"
#include "imaging/plane_float.h"

using namespace kv::detail;

namespace {

bool IsAnyPlane(const SKvPicBuf* p) {
  return p && BySampleType(p->uiBpc, [p](auto sample) { return IsPlane<decltype(sample)>(p); });
}

// src through the padded arrays into dst (planes of one width and height).
int PaddedFilter(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode, double strength) {
  if (!IsAnyPlane(dst) || !IsAnyPlane(src) || dst->uiWidth != src->uiWidth ||
      dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  const uint64_t pw = uint64_t{src->uiWidth} + 2 * kPadMargin;
  const uint64_t ph = uint64_t{src->uiHeight} + 2 * kPadMargin;
  if (pw > UINT32_MAX || ph > UINT32_MAX) return KV_ERR_INVALID_DATA;
  WorkBlock<float> in(pw * ph, true), out(pw * ph, true);
  if (!in || !out) return KV_ERR_INVALID_DATA;
  const auto width = static_cast<uint32_t>(pw), height = static_cast<uint32_t>(ph);
  int rc = KV_PadPicBufToFloat(in.get(), width, height, kPadMargin, kPadMargin, src);
  if (rc == KV_OK)
    rc = PaddedArrayFilter(out.get(), in.get(), width, height, kPadMargin, kPadMargin,
                           kPaddedFilterConstant, mode, strength);
  if (rc == KV_OK)
    rc = KV_UnpadFloatToPicBuf(dst, out.get(), width, height, kPadMargin, kPadMargin);
  return rc;
}

// The padded filter tile by tile: each tile widened by its margin is cut
// out of src, filtered, and its own part put into dst.
int TiledPaddedFilter(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode, double strength) {
  return ForEachPaddedTile(src->uiWidth, src->uiHeight, [&](const PaddedTile& t) {
    ScopedPicBuf in, out;
    const uint32_t w = t.ex1 - t.ex0, h = t.ey1 - t.ey0;
    if (KV_PicBufAlloc(&in, w, h, 0, src->uiBpc, 1, false) != KV_OK ||
        KV_PicBufAlloc(&out, w, h, 0, src->uiBpc, 1, false) != KV_OK)
      return int{KV_ERR_NO_MEMORY};
    int rc = KV_PicBufCopyRect(0, 0, w, h, &in, t.ex0, t.ey0, src);
    if (rc == KV_OK) rc = PaddedFilter(&out, &in, mode, strength);
    if (rc == KV_OK)
      rc = KV_PicBufCopyRect(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0, dst, t.x0 - t.ex0, t.y0 - t.ey0,
                             &out);
    return rc;
  });
}

// Component c of src into the one-component plane, or the plane back into
// component c of dst, in bands of rows whose pixel count fits 32 bits.
int MoveComponent(const SKvPicBuf& picture, const SKvPicBuf& plane, uint32_t c, bool extract) {
  const uint32_t w = picture.uiWidth;
  const uint32_t band = static_cast<uint32_t>(std::min<uint64_t>(picture.uiHeight, UINT32_MAX / w));
  for (uint32_t y = 0; y < picture.uiHeight; y += band) {
    const uint32_t rows = std::min(band, picture.uiHeight - y);
    auto* p = static_cast<uint8_t*>(picture.pData) + uint64_t{y} * picture.uiWidthBytes;
    auto* q = static_cast<uint8_t*>(plane.pData) + uint64_t{y} * plane.uiWidthBytes;
    const int rc = extract
                       ? KV_ExtractComponent(q, plane.uiWidthBytes, p, picture.uiComp,
                                             picture.uiWidthBytes, c, picture.uiBpc, w, w * rows)
                       : KV_InsertComponent(p, picture.uiComp, picture.uiWidthBytes, c, q,
                                            plane.uiWidthBytes, picture.uiBpc, w, w * rows);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

}  // namespace

int KV_PicBufPaddedFilter(SKvPicBuf* dst, const SKvPicBuf* src) {
  return PaddedFilter(dst, src, 0, 0.0);
}

int KV_PicBufDenoise(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode) {
  if (!dst || !src || !SameFormat(*dst, *src)) return KV_ERR_INVALID_DATA;
  const bool holds = BySampleType(src->uiBpc, [&](auto sample) {
    using T = decltype(sample);
    return HoldsSamples<T>(src) && HoldsSamples<T>(dst) && PicHolds(src) && PicHolds(dst);
  });
  if (!holds) return KV_ERR_INVALID_DATA;
  ScopedPicBuf plane, filtered;
  const uint32_t w = src->uiWidth, h = src->uiHeight;
  if (KV_PicBufAlloc(&plane, w, h, 0, src->uiBpc, 1, false) != KV_OK ||
      KV_PicBufAlloc(&filtered, w, h, 0, src->uiBpc, 1, false) != KV_OK)
    return KV_ERR_NO_MEMORY;
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    int rc = MoveComponent(*src, plane, c, true);
    if (rc != KV_OK) return rc;
    const double sigma = BySampleType(src->uiBpc, [&](auto sample) {
      using T = decltype(sample);
      return EstimateNoise(IntegerComponent<const T>(plane, 0));
    });
    rc = TiledPaddedFilter(&filtered, &plane, mode, sigma);
    if (rc == KV_OK) rc = MoveComponent(*dst, filtered, c, false);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}
