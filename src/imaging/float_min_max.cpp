// Minimum and maximum searches over float data.

#include <cfloat>
#include <limits>

#include "base/result_codes.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_buf.h"
#include "imaging/float_pic_checks.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

template <class Fn>
int ForEachFloatRow(const float* data, uint32_t rowBytes, size_t rowValues, uint32_t width,
                    uint64_t pixelCount, Fn&& fn) {
  // Each row hands fn rowValues floats; rows are stepped by WholeFloatBytes(rowBytes), and
  // ForEachRow's result is returned.
  return ForEachRow(width, pixelCount, fn, MakeRows(data, WholeFloatBytes(rowBytes), rowValues));
}

template <class Pick>
void RangeSearch(int32_t from, int32_t to, const float* data, float out[2], Pick pick) {
  if (!out) return;
  Extremes e;
  // Covers indices [from, to) with a negative from treated as 0; with null data nothing is added,
  // but pick still writes from the empty Extremes.
  if (data)
    for (int32_t i = from < 0 ? 0 : from; i < to; ++i) e.Add(data[i]);
  pick(e, out);
}

}  // namespace

int KV_GetMinMaxFloat(const float* data, uint32_t rowBytes, uint32_t components, uint32_t width,
                      uint64_t pixelCount, float* min, float* max) {
  Extremes e;
  // All components of every pixel are pooled into one minimum and maximum.
  const size_t n = size_t{components} * width;
  const int rc = ForEachFloatRow(data, rowBytes, n, width, pixelCount, [&](const float* row) {
    for (size_t i = 0; i < n; ++i) e.Add(row[i]);
  });
  // Write runs whatever rc is, and rc is returned after it.
  e.Write(min, max);
  return rc;
}

int KV_GetCompMinMaxFloat(const float* data, uint32_t rowBytes, uint32_t components, uint32_t width,
                          uint64_t pixelCount, float* mins, float* maxs) {
  // Zero components return KV_OK before the null checks, leaving the outputs untouched.
  if (components == 0) return KV_OK;
  if (!mins || !maxs) return KV_ERR_ARGUMENT;
  for (uint32_t c = 0; c < components; ++c) {
    Extremes e;
    // One full pass over the rows per component, reading component c of pixel x at row[x *
    // components + c]. A failure stops the loop with earlier components already written.
    const int rc = ForEachFloatRow(data, rowBytes, size_t{components} * width, width, pixelCount,
                                   [&](const float* row) {
                                     for (size_t x = 0; x < width; ++x)
                                       e.Add(row[x * components + c]);
                                   });
    if (rc != KV_OK) return rc;
    e.Write(&mins[c], &maxs[c]);
  }
  return KV_OK;
}

bool KV_GetMinMaxFloatArray(const float* data, uint64_t count, float* min, float* max) {
  if (!data || !min || !max) return false;
  Extremes e;
  for (uint64_t i = 0; i < count; ++i) e.Add(data[i]);
  // When nothing was counted, for example with count 0, false is returned and min and max are left
  // untouched.
  if (!e.Counted()) return false;
  e.Write(min, max);
  return true;
}

void KV_GetMinMaxFloatRange(int32_t from, int32_t to, const float* data, float out[2]) {
  RangeSearch(from, to, data, out, [](const Extremes& e, float* o) { e.Write(&o[0], &o[1]); });
}
void KV_GetMinFloatRange(int32_t from, int32_t to, const float* data, float out[2]) {
  RangeSearch(from, to, data, out, [](const Extremes& e, float* o) { e.Write(&o[0], nullptr); });
}
void KV_GetMaxFloatRange(int32_t from, int32_t to, const float* data, float out[2]) {
  RangeSearch(from, to, data, out, [](const Extremes& e, float* o) { e.Write(nullptr, &o[1]); });
}

void KV_GetMinPositiveMaxFloat(const float* data, uint32_t width, uint32_t height,
                               uint32_t components, float* min, float* max, uint32_t component) {
  if (!data || !min || !max || component >= components) return;
  // The data is read as contiguous pixels, at index i x components + component, with no row
  // stride.
  const uint64_t pixels = uint64_t{width} * height;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // hi starts at 0, so the reported maximum is never below 0. lo takes only strictly positive
  // values, and NaN fails every comparison, so it is skipped. Values {-3, 0, 2, 5} give min 2 and
  // max 5; with no positive value min becomes 1e30 and max 0.
  float lo = kInf, hi = 0;
  for (uint64_t i = 0; i < pixels; ++i) {
    const float v = data[i * components + component];
    if (v > hi) hi = v;
    if (v > 0 && v < lo) lo = v;
  }
  *min = lo == kInf ? 1e30f : lo;
  *max = hi;
}

int KV_FloatPicBufGetMinMax(const SKvFloatPicBuf* pic, float* min, float* max) {
  if (!IsSound(pic)) return KV_ERR_INVALID_DATA;
  return KV_GetMinMaxFloat(pic->pData, pic->uiWidthBytes, pic->uiComp, pic->uiWidth,
                           PixelCount(*pic), min, max);
}

int KV_FloatPicBufGetMinMaxMasked(const SKvFloatPicBuf* pic, float* min, float* max,
                                  const SKvPicBuf* mask, bool invert) {
  // The presets are written before any check, so they are what the caller sees on every error
  // return.
  if (min) *min = FLT_MAX;
  if (max) *max = -FLT_MAX;
  if (!IsSound(pic)) return KV_ERR_INVALID_DATA;
  // Without a usable mask (8-bit, at least one component, the same size, rows wide enough) every
  // pixel counts, as if no mask were given.
  const bool useMask =
      mask && mask->pData && mask->uiBpc == 8 && mask->uiComp >= 1 &&
      mask->uiWidth == pic->uiWidth && mask->uiHeight == pic->uiHeight &&
      (mask->uiHeight <= 1 || mask->uiWidthBytes >= uint64_t{mask->uiWidth} * mask->uiComp);
  Extremes e;
  const size_t comps = pic->uiComp;
  for (uint32_t y = 0; y < pic->uiHeight; ++y) {
    const float* row = pic->pData + y * FloatStride(*pic);
    const uint8_t* m =
        useMask ? static_cast<const uint8_t*>(mask->pData) + size_t{y} * mask->uiWidthBytes
                : nullptr;
    for (size_t x = 0; x < pic->uiWidth; ++x) {
      // Only the mask's first channel is tested. A pixel is kept when "mask is nonzero" differs
      // from invert: invert false keeps nonzero mask pixels, invert true keeps zero ones.
      if (m && (m[x * mask->uiComp] != 0) == invert) continue;
      for (size_t c = 0; c < comps; ++c) e.Add(row[x * comps + c]);
    }
  }
  // If no pixel passed the mask, INVALID_DATA is returned and the outputs keep their presets.
  if (!e.Counted()) return KV_ERR_INVALID_DATA;
  e.Write(min, max);
  return KV_OK;
}
