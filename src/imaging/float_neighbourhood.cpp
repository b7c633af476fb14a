// Median filter and local-variance boost of float pictures.

#include <algorithm>
#include <cmath>

#include "base/result_codes.h"
#include "imaging/float_filters.h"
#include "imaging/float_pic_checks.h"

using namespace kv::detail;

namespace {

// The window covers rows y - half to y - half + size - 1, clipped to the picture, so an even size
// of 4 covers y - 2 to y + 1. nth_element under SortsBefore selects element n / 2, so in a 2 x 2
// corner window the third smallest value wins. work must hold the largest clipped window.
void MedianPlane(PlaneView<const float> src, PlaneView<float> dst, int64_t size, float* work) {
  const int64_t w = src.width, h = src.height, half = size / 2;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t y0 = std::max<int64_t>(0, y - half), y1 = std::min(h, y - half + size);
    for (int64_t x = 0; x < w; ++x) {
      const int64_t x0 = std::max<int64_t>(0, x - half), x1 = std::min(w, x - half + size);
      size_t n = 0;
      for (int64_t yy = y0; yy < y1; ++yy)
        for (int64_t xx = x0; xx < x1; ++xx) work[n++] = src.At(xx, yy);
      std::nth_element(work, work + n / 2, work + n, SortsBefore);
      dst.At(x, y) = work[n / 2];
    }
  }
}

void BoostPlane(PlaneView<const float> src, PlaneView<float> dst) {
  const int64_t w = src.width, h = src.height;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      // Holds the centre and up to four direct neighbours; edge pixels have fewer, and a 1 x 1
      // picture has only the centre, giving a sigma of 0.
      double values[5];
      int n = 0;
      values[n++] = src.At(x, y);
      if (x > 0) values[n++] = src.At(x - 1, y);
      if (x + 1 < w) values[n++] = src.At(x + 1, y);
      if (y > 0) values[n++] = src.At(x, y - 1);
      if (y + 1 < h) values[n++] = src.At(x, y + 1);
      double mean = 0;
      for (int i = 0; i < n; ++i) mean += values[i];
      mean /= n;
      double squares = 0;
      for (int i = 0; i < n; ++i) squares += (values[i] - mean) * (values[i] - mean);
      const double sigma = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
      // Scales the centre by 1 + sigma / 5, using the sample standard deviation: a flat
      // neighbourhood of 2s keeps 2, and a sigma of 5 doubles the centre.
      dst.At(x, y) = static_cast<float>(values[0] * (sigma / 5 + 1));
    }
}

}  // namespace

int KV_FloatPicBufMedianFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size) {
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src)) return KV_ERR_INVALID_DATA;
  if (size < 1) return KV_ERR_NOT_SUPPORTED;
  // The clipped window never holds more than the picture's rows and columns.
  const uint64_t cols = std::min<uint64_t>(static_cast<uint64_t>(size), src->uiWidth);
  const uint64_t rows = std::min<uint64_t>(static_cast<uint64_t>(size), src->uiHeight);
  // A picture with no rows or no columns has nothing to filter and succeeds at once.
  if (cols * rows == 0) return KV_OK;
  WorkBlock<float> work(cols * rows);
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = ReadableSource(*src, *dst, copy);
  // Both the work block and the source are checked only after both are obtained; either failure
  // reports KV_ERR_NO_MEMORY.
  if (!work || !from) return KV_ERR_NO_MEMORY;
  for (uint32_t c = 0; c < src->uiComp; ++c)
    MedianPlane(ComponentView(*from, c), ComponentView(*dst, c), size, work.get());
  return KV_OK;
}

int KV_FloatPicBufVarianceBoost(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src)) return KV_ERR_INVALID_DATA;
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = ReadableSource(*src, *dst, copy);
  if (!from) return KV_ERR_NO_MEMORY;
  // Each component reads from from while dst is written, so the neighbours come from unboosted
  // values.
  for (uint32_t c = 0; c < src->uiComp; ++c)
    BoostPlane(ComponentView(*from, c), ComponentView(*dst, c));
  return KV_OK;
}
