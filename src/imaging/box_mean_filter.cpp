// The box mean filter of integer pictures.

#include <algorithm>
#include <limits>

#include "base/result_codes.h"
#include "imaging/box_filter.h"
#include "imaging/box_mean_core.h"
#include "imaging/integer_plane.h"
#include "imaging/plane_filters.h"

using namespace kv::detail;

namespace {

// 32-bit sums where the largest window sum fits them, else 64-bit ones.
template <class T>
int IntegerMean(PlaneView<const T> src, PlaneView<T> dst, uint64_t size) {
  // A window sum is at most its clipped pixel count, itself at most cols x rows, times the sample
  // maximum. At 8 bits UINT32_MAX / 255 is 16843009, so windows up to 4096 x 4096 sum in 32 bits;
  // at 16 bits it is 65537, so 256 x 256 fits and 257 x 257 takes 64-bit sums.
  const uint64_t cols = std::min<uint64_t>(size, src.width);
  const uint64_t rows = std::min<uint64_t>(size, src.height);
  const uint64_t top = std::numeric_limits<T>::max();
  if (cols * rows <= UINT32_MAX / top) return BoxMean<IntegerSum<uint32_t>>(src, dst, size);
  return BoxMean<IntegerSum<uint64_t>>(src, dst, size);
}

template <class T>
int MeanFilter(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size) {
  // Sizes below 2, negative ones included, are refused before either picture is checked.
  if (size < 2) return KV_ERR_NOT_SUPPORTED;
  if (!HoldsSamples<T>(dst) || !HoldsSamples<T>(src) || dst->uiComp != 1 || src->uiComp != 1 ||
      dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  return MeanFilterPlane(IntegerComponent<const T>(*src, 0), IntegerComponent<T>(*dst, 0),
                         static_cast<uint64_t>(size));
}

}  // namespace

namespace kv::detail {

// Both sample widths take the same path; the sum width is chosen anew on each call.
int MeanFilterPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, uint64_t size) {
  return IntegerMean(src, dst, size);
}
int MeanFilterPlane(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst, uint64_t size) {
  return IntegerMean(src, dst, size);
}

}  // namespace kv::detail

int KV_MeanFilter8(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size) {
  return MeanFilter<uint8_t>(dst, src, size);
}

int KV_MeanFilter16(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size) {
  return MeanFilter<uint16_t>(dst, src, size);
}
