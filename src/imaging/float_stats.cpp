// Statistics of float data and the noise estimates of float pictures.

#include <algorithm>
#include <cmath>

#include "base/result_codes.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
#include "imaging/float_stats.h"
#include "imaging/noise_estimate.h"

using namespace kv::detail;

namespace {

// Component c of a packed run: count values, `components` apart.
struct Component {
  // Points at the first value of the component; EachComponent sets it to data + c.
  const float* first;
  uint64_t count;
  // Distance in floats between two values of one component, which is the number of components in a
  // packed pixel.
  uint32_t step;
  // The index is multiplied by the step in 64 bits, so a large picture does not wrap the offset.
  float operator[](uint64_t i) const { return first[i * step]; }
};

// Calls out[c] = fn(component c) for every component; -4 for null arrays
// with components to fill.
template <class Fn>
int EachComponent(float* out, const float* data, uint32_t width, uint32_t height,
                  uint32_t components, Fn fn) {
  // Zero components return success before the null checks, so null arrays are accepted when there
  // is nothing to fill.
  if (components == 0) return KV_OK;
  if (!out || !data) return KV_ERR_ARGUMENT;
  // The width is widened to 64 bits before the multiplication, so width x height cannot overflow
  // 32 bits.
  const uint64_t count = uint64_t{width} * height;
  // fn gets the component index as well as the view, so a statistic can read other per-component
  // input such as the means.
  for (uint32_t c = 0; c < components; ++c) out[c] = fn(c, Component{data + c, count, components});
  return KV_OK;
}

Extremes ExtremesOf(const Component& v) {
  Extremes e;
  // Every value goes through Extremes::Add; which values count and what an empty run yields are
  // decided there.
  for (uint64_t i = 0; i < v.count; ++i) e.Add(v[i]);
  return e;
}

double MeanOf(const Component& v) {
  // An empty run returns 0 instead of dividing by zero.
  if (v.count == 0) return 0;
  double sum = 0;
  for (uint64_t i = 0; i < v.count; ++i) sum += v[i];
  return sum / static_cast<double>(v.count);
}

}  // namespace

// SortsBefore is used as a strict ordering: when neither value sorts before the other, the result
// is 0.
int KV_CompareFloat(const float* a, const float* b) {
  if (SortsBefore(*a, *b)) return -1;
  return SortsBefore(*b, *a) ? 1 : 0;
}

int KV_AccumulateFloat(float* sums, const SKvFloatPicBuf* src) {
  // A null sums, a picture IsSound rejects, or any component count other than one all give the
  // same invalid-data code.
  if (!sums || !IsSound(src) || src->uiComp != 1) return KV_ERR_INVALID_DATA;
  for (uint32_t y = 0; y < src->uiHeight; ++y) {
    // Source rows are FloatStride apart, while the sums are packed at exactly uiWidth values a
    // row.
    const float* row = src->pData + y * FloatStride(*src);
    float* out = sums + size_t{y} * src->uiWidth;
    for (uint32_t x = 0; x < src->uiWidth; ++x) out[x] += row[x];
  }
  return KV_OK;
}

int KV_CompMinFloat(float* mins, const float* data, uint32_t width, uint32_t height,
                    uint32_t components) {
  return EachComponent(mins, data, width, height, components, [](uint32_t, const Component& v) {
    float m;
    // Write fills only the minimum here; the null pointer skips the maximum.
    ExtremesOf(v).Write(&m, nullptr);
    return m;
  });
}

int KV_CompMaxFloat(float* maxs, const float* data, uint32_t width, uint32_t height,
                    uint32_t components) {
  return EachComponent(maxs, data, width, height, components, [](uint32_t, const Component& v) {
    float m;
    ExtremesOf(v).Write(nullptr, &m);
    return m;
  });
}

int KV_CompMeanFloat(float* means, const float* data, uint32_t width, uint32_t height,
                     uint32_t components) {
  return EachComponent(means, data, width, height, components,
                       [](uint32_t, const Component& v) { return static_cast<float>(MeanOf(v)); });
}

int KV_CompStdDevFloat(float* stddevs, const float* means, const float* data, uint32_t width,
                       uint32_t height, uint32_t components) {
  // The means are checked here because EachComponent tests only the output and the data.
  if (components != 0 && !means) return KV_ERR_ARGUMENT;
  return EachComponent(stddevs, data, width, height, components,
                       [means](uint32_t c, const Component& v) {
                         // The deviation divides by count - 1, so fewer than two values give 0.
                         // For the values 1 and 3 with mean 2, the squares sum to 2, 2 / 1 = 2,
                         // and the result is sqrt(2), about 1.414.
                         if (v.count < 2) return 0.0f;
                         double squares = 0;
                         for (uint64_t i = 0; i < v.count; ++i) {
                           // Each value is compared with the caller's mean for its own component,
                           // and the difference is taken in double.
                           const double d = double{v[i]} - means[c];
                           squares += d * d;
                         }
                         return static_cast<float>(
                             std::sqrt(squares / static_cast<double>(v.count - 1)));
                       });
}

int KV_CompMedianFloat(float* medians, const float* data, uint32_t width, uint32_t height,
                       uint32_t components) {
  const uint64_t count = uint64_t{width} * height;
  // One buffer of count floats serves every component in turn. It has zero size when there are no
  // components.
  WorkBlock<float> sorted(components != 0 ? count : 0);
  // A failed allocation counts only when values would actually be sorted.
  if (components != 0 && count != 0 && !sorted) return KV_ERR_NO_MEMORY;
  return EachComponent(medians, data, width, height, components,
                       [&sorted](uint32_t, const Component& v) {
                         if (v.count == 0) return 0.0f;
                         float* s = sorted.get();
                         // The component is copied out because nth_element reorders its range and
                         // the data is const.
                         for (uint64_t i = 0; i < v.count; ++i) s[i] = v[i];
                         // Only the element at count / 2 is placed. For an even count this is the
                         // upper middle value: with {4, 1, 3, 2}, index 2 holds 3.
                         std::nth_element(s, s + v.count / 2, s + v.count, SortsBefore);
                         return s[v.count / 2];
                       });
}

int KV_FloatPicBufRegionStats(SKvFloatRegionStats* stats, const SKvFloatPicBuf* src) {
  // Only pictures with 32-bit samples are accepted.
  if (!stats || !IsSound(src) || src->uiBpc != 32) return KV_ERR_INVALID_DATA;
  ScopedFloatPic work;
  // The rectangle is copied into a work picture; any failure of that copy becomes invalid data.
  if (KV_FloatPicBufAllocRect(&work, src, stats->iX0, stats->iX1, stats->iY0, stats->iY1) != KV_OK)
    return KV_ERR_INVALID_DATA;
  const uint32_t w = work.uiWidth, h = work.uiHeight, n = work.uiComp;
  if (stats->pMin) KV_CompMinFloat(stats->pMin, work.pData, w, h, n);
  if (stats->pMax) KV_CompMaxFloat(stats->pMax, work.pData, w, h, n);
  if (stats->pMean) KV_CompMeanFloat(stats->pMean, work.pData, w, h, n);
  // Only the median can fail on its own, for lack of its sort buffer, and that failure is returned
  // as invalid data.
  if (stats->pMedian && KV_CompMedianFloat(stats->pMedian, work.pData, w, h, n) != KV_OK)
    return KV_ERR_INVALID_DATA;
  if (stats->pStdDev) {
    // The deviation needs means even when pMean is null, so they are computed again into a
    // separate block.
    WorkBlock<float> means(n);
    if (n != 0 && !means) return KV_ERR_INVALID_DATA;
    KV_CompMeanFloat(means.get(), work.pData, w, h, n);
    KV_CompStdDevFloat(stats->pStdDev, means.get(), work.pData, w, h, n);
  }
  return KV_OK;
}

double KV_FloatPlaneEstimateNoise(const SKvFloatPicBuf* pic) {
  // An unsound picture or one without components gives 0; only component 0 is estimated.
  if (!IsSound(pic) || pic->uiComp == 0) return 0.0;
  return EstimateNoise(ComponentView(*pic, 0));
}

int KV_FloatPicBufEstimateNoise(const SKvFloatPicBuf* pic, double* sigmas) {
  // sigmas may be null only when the picture has no components.
  if (!IsSound(pic) || (pic->uiComp != 0 && !sigmas)) return KV_ERR_INVALID_DATA;
  for (uint32_t c = 0; c < pic->uiComp; ++c) sigmas[c] = EstimateNoise(ComponentView(*pic, c));
  return KV_OK;
}
