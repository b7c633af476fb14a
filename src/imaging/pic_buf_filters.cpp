// Mean and local-contrast filters over every component of integer pictures.

#include <algorithm>
#include <cmath>

#include "base/result_codes.h"
#include "imaging/box_filter.h"
#include "imaging/colour_space.h"
#include "imaging/integer_plane.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pic_buf_filters.h"
#include "imaging/plane_filters.h"

using namespace kv::detail;

namespace {

// dst and src of one width, height and component count, with samples of T.
template <class T>
bool FilterPair(const SKvPicBuf* dst, const SKvPicBuf* src) {
  // Both pass HoldsSamples<T> and share width, height and component count.
  return HoldsSamples<T>(dst) && HoldsSamples<T>(src) && dst->uiWidth == src->uiWidth &&
         dst->uiHeight == src->uiHeight && dst->uiComp == src->uiComp;
}

// Calls filter(src component view, dst component view) for components
// first .. last - 1 with the sample type of the pictures' depth.
template <class Filter>
int EachComponent(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t first, uint32_t last,
                  Filter filter) {
  // The check sits inside run because the sample type is fixed only there.
  auto run = [&](auto sample) {
    using T = decltype(sample);
    if (!FilterPair<T>(dst, src)) return int{KV_ERR_INVALID_DATA};
    // Stops at the first failing component, leaving earlier components already written.
    for (uint32_t c = first; c < last; ++c) {
      const int rc = filter(IntegerComponent<const T>(*src, c), IntegerComponent<T>(*dst, c));
      if (rc != KV_OK) return rc;
    }
    return int{KV_OK};
  };
  // Depths up to 8 bits use uint8_t samples, deeper ones uint16_t.
  return src->uiBpc <= 8 ? run(uint8_t{}) : run(uint16_t{});
}

bool Filterable(uint32_t bits) {
  return bits >= 1 && bits <= 16;
}

}  // namespace

int KV_PicBufMeanFilter(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size) {
  if (!dst || !src) return KV_ERR_INVALID_DATA;
  // size below 2 is refused as well as depths outside 1 to 16 bits.
  if (!Filterable(src->uiBpc) || size < 2) return KV_ERR_NOT_SUPPORTED;
  return EachComponent(dst, src, 0, src->uiComp, [size](auto from, auto to) {
    return MeanFilterPlane(from, to, static_cast<uint64_t>(size));
  });
}

int KV_PicBufMeanFilterHSI(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                           double gain) {
  if (!dst || !src) return KV_ERR_INVALID_DATA;
  if (!Filterable(src->uiBpc) || size < 2) return KV_ERR_NOT_SUPPORTED;
  if (dst->uiBpc != src->uiBpc) return KV_ERR_INVALID_DATA;
  if (std::isnan(gain)) return KV_ERR_ARGUMENT;
  // Gain becomes fixed point with 10 fractional bits, so 1.5 gives 1536; clamping to 2^30 keeps
  // the product within int64.
  const int64_t gainFixed = static_cast<int64_t>(std::clamp(gain, -0x1p30, 0x1p30) * 1024);
  // Largest destination sample, 1023 for 10 bits.
  const uint32_t max = KV_GetMaxValue(dst->uiBpc);
  auto contrast = [&](auto from, auto to) {
    return LocalContrastPlane(from, to, static_cast<uint64_t>(size), smooth, gainFixed, max);
  };
  // Pictures without three components get the contrast filter on every component directly.
  if (src->uiComp != 3) return EachComponent(dst, src, 0, src->uiComp, contrast);

  ScopedPicBuf hsi;
  // This path never passes src and dst together to EachComponent, so their pairing is checked
  // here.
  if (!FilterPair<uint8_t>(dst, src) && !FilterPair<uint16_t>(dst, src)) return KV_ERR_INVALID_DATA;
  if (KV_PicBufAlloc(&hsi, src->uiWidth, src->uiHeight, 0, src->uiBpc, 3, false) != KV_OK)
    return KV_ERR_NO_MEMORY;
  int rc = KV_PicBufRGBToHSI(&hsi, src);
  // Only component 0 of the HSI picture is filtered, in place, before converting back into dst.
  if (rc == KV_OK) rc = EachComponent(&hsi, &hsi, 0, 1, contrast);
  if (rc == KV_OK) rc = KV_PicBufHSIToRGB(dst, &hsi);
  return rc;
}
