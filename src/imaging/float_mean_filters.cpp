// Mean filters and convolution of float pictures.

#include <bit>
#include <cmath>
#include <limits>

#include "base/result_codes.h"
#include "imaging/box_mean_core.h"
#include "imaging/float_filters.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
#include "imaging/pixel_rows.h"
#include "imaging/plane_filters.h"

using namespace kv::detail;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Finite samples summed in double: moving sums in single precision would
// lose a window's small values once a large one has passed through it.
struct FiniteSum {
  using Acc = double;
  static void Add(double& a, double v) { a += v; }
  static void Sub(double& a, double v) { a -= v; }
  static float Mean(double sum, WindowCount n, float) {
    return static_cast<float>(sum * n.inverse);
  }
};

// Non-finite samples counted apart from the sum, so that a NaN or an
// infinity affects exactly the windows that hold it.
struct CountedSum {
  struct Acc {
    double sum;
    int64_t nan, pos, neg;
  };
  static void Count(Acc& a, float v, int sign) {
    if (std::isfinite(v))
      a.sum += sign * static_cast<double>(v);
    else if (std::isnan(v))
      a.nan += sign;
    else if (v > 0)
      a.pos += sign;
    else
      a.neg += sign;
  }
  static void Join(Acc& a, const Acc& b, int sign) {
    a.sum += sign * b.sum;
    a.nan += sign * b.nan;
    a.pos += sign * b.pos;
    a.neg += sign * b.neg;
  }
  static void Add(Acc& a, float v) { Count(a, v, 1); }
  static void Sub(Acc& a, float v) { Count(a, v, -1); }
  static void Add(Acc& a, const Acc& b) { Join(a, b, 1); }
  static void Sub(Acc& a, const Acc& b) { Join(a, b, -1); }
  static float Mean(const Acc& a, WindowCount n, float) {
    if (a.nan || (a.pos && a.neg)) return std::numeric_limits<float>::quiet_NaN();
    if (a.pos) return kInf;
    if (a.neg) return -kInf;
    return static_cast<float>(a.sum * n.inverse);
  }
};

// Only values above the missing marker count (NaN and -inf do not); a
// missing centre stays missing.
struct PresentSum {
  struct Acc {
    double sum;
    int64_t count, pos;
  };
  static void Count(Acc& a, float v, int sign) {
    if (!(v > KV_FLOAT_MISSING)) return;
    a.count += sign;
    if (v == kInf)
      a.pos += sign;
    else
      a.sum += sign * static_cast<double>(v);
  }
  static void Join(Acc& a, const Acc& b, int sign) {
    a.sum += sign * b.sum;
    a.count += sign * b.count;
    a.pos += sign * b.pos;
  }
  static void Add(Acc& a, float v) { Count(a, v, 1); }
  static void Sub(Acc& a, float v) { Count(a, v, -1); }
  static void Add(Acc& a, const Acc& b) { Join(a, b, 1); }
  static void Sub(Acc& a, const Acc& b) { Join(a, b, -1); }
  static float Mean(const Acc& a, WindowCount, float centre) {
    if (centre == KV_FLOAT_MISSING) return centre;
    if (a.count == 0) return KV_FLOAT_MISSING;
    if (a.pos) return kInf;
    return static_cast<float>(a.sum / static_cast<double>(a.count));
  }
};

// Whether no sample is NaN or infinite (all exponent bits set), tested on
// the bits so that the scan vectorises.
bool AllFinite(PlaneView<const float> p) {
  constexpr uint32_t kExponent = 0x7F800000u;
  auto scan = [&p](auto step) {
    for (uint32_t y = 0; y < p.height; ++y) {
      const float* row = p.Row(y);
      uint32_t special = 0;
      for (size_t x = 0; x < p.width; ++x)
        special |= (std::bit_cast<uint32_t>(row[x * step.get()]) & kExponent) == kExponent;
      if (special) return false;
    }
    return true;
  };
  return p.step == 1 ? scan(Comps<1>{}) : scan(Comps<0>{static_cast<uint32_t>(p.step)});
}

// Every component of src through MeanFilterPlane into dst.
int MeanEveryComponent(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint64_t size) {
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    const int rc = MeanFilterPlane(ComponentView(*src, c), ComponentView(*dst, c), size);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

// The weights of one kernel row by offset from the output pixel: g[j - first]
// for offsets first..last. Offsets beyond the picture's longer side never
// meet a pixel inside it and are left out.
struct TapRow {
  const float* g;
  int64_t first, last;
};

// Normalised weighted sum along one line: out(i) = sum of the weights times
// in(i + j) over the offsets whose pixel lies inside the line, divided by the
// sum of those weights.
void WeightedLine(const float* in, int64_t n, TapRow taps, float* out) {
  for (int64_t i = 0; i < n; ++i) {
    const int64_t j0 = std::max(taps.first, -i), j1 = std::min(taps.last, n - 1 - i);
    double sum = 0, weight = 0;
    for (int64_t j = j0; j <= j1; ++j) {
      const double g = taps.g[j - taps.first];
      sum += g * in[i + j];
      weight += g;
    }
    out[i] = weight > 0 ? static_cast<float>(sum / weight) : in[i];
  }
}

// The Gaussian kernel is the product of one row of weights with itself, and
// the positions inside the picture form a rectangle, so the weighted mean is
// taken along the rows and then down the columns. The whole of src is read
// before dst is written.
int GaussianPlane(PlaneView<const float> src, PlaneView<float> dst, TapRow taps) {
  const int64_t w = src.width, h = src.height;
  WorkBlock<float> rows(uint64_t(w) * uint64_t(h));
  WorkBlock<float> lines(2 * uint64_t(std::max(w, h)));
  if (!rows || !lines) return KV_ERR_NO_MEMORY;
  float* in = lines.get();
  float* out = in + std::max(w, h);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) in[x] = src.At(x, y);
    WeightedLine(in, w, taps, rows.get() + y * w);
  }
  for (int64_t x = 0; x < w; ++x) {
    for (int64_t y = 0; y < h; ++y) in[y] = rows.get()[y * w + x];
    WeightedLine(in, h, taps, out);
    for (int64_t y = 0; y < h; ++y) dst.At(x, y) = out[y];
  }
  return KV_OK;
}

// Kernel tap k (0..size-1) goes with offset k - size / 2 and weighs
// exp(-((k - c) / sigma)^2), c = (size - 1) / 2, as a row of
// KV_GaussianKernel; without spread only tap c weighs.
int Gaussian(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size) {
  if (size < 1) return KV_ERR_NOT_SUPPORTED;
  const int64_t half = size / 2, c = (size - 1) / 2;
  const int64_t reach = int64_t{std::max(src->uiWidth, src->uiHeight)} - 1;
  const int64_t first = std::max(-half, -reach), last = std::min<int64_t>(size - 1 - half, reach);
  if (first > last) return KV_OK;  // an empty picture
  WorkBlock<float> g(static_cast<uint64_t>(last - first + 1));
  if (!g) return KV_ERR_NO_MEMORY;
  const float sigma = static_cast<float>(size) / 3.0f;
  for (int64_t j = first; j <= last; ++j) {
    const float r = static_cast<float>(j + half - c) / sigma;
    g.get()[j - first] = std::exp(-r * r);
  }
  for (uint32_t k = 0; k < src->uiComp; ++k) {
    const int rc =
        GaussianPlane(ComponentView(*src, k), ComponentView(*dst, k), TapRow{g.get(), first, last});
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

}  // namespace

namespace kv::detail {

int MeanFilterPlane(PlaneView<const float> src, PlaneView<float> dst, uint64_t size) {
  if (AllFinite(src)) return BoxMean<FiniteSum>(src, dst, size);
  return BoxMean<CountedSum>(src, dst, size);
}

}  // namespace kv::detail

int KV_FloatPicBufMeanFilterMasked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t size) {
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src) || src->uiComp != 1)
    return KV_ERR_INVALID_DATA;
  const uint64_t window = size % 2 == 0 ? uint64_t{size} + 1 : size;
  return BoxMean<PresentSum>(ComponentView(*src, 0), ComponentView(*dst, 0), window);
}

int KV_MeanFilterFloat(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size) {
  if (size < 2) return KV_ERR_NOT_SUPPORTED;
  if (!IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src) || src->uiComp != 1)
    return KV_ERR_INVALID_DATA;
  return MeanFilterPlane(ComponentView(*src, 0), ComponentView(*dst, 0),
                         static_cast<uint64_t>(size));
}

int KV_FloatPicBufMeanFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size) {
  if (size < 2 || !IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src))
    return KV_ERR_INVALID_DATA;
  return MeanEveryComponent(dst, src, static_cast<uint64_t>(size));
}

int KV_FloatPicBufConvolve(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                           int32_t size) {
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src)) return KV_ERR_INVALID_DATA;
  switch (mode) {
    case 0:
      // A kernel of ones weighted over the positions inside the picture is
      // the box mean of the same window.
      if (size == 1 && src->uiComp != 1) return KV_FloatPicBufCopy(dst, src);
      if (size < 2) return KV_ERR_NOT_SUPPORTED;
      return MeanEveryComponent(dst, src, static_cast<uint64_t>(size));
    case 1:
      return Gaussian(dst, src, size);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

void KV_GaussianKernel(float* kernel, int32_t size, float sigma) {
  if (!kernel || size < 1) return;
  const int32_t c = (size - 1) / 2;
  const size_t n = static_cast<size_t>(size);
  if (!(sigma > 0)) {
    for (size_t i = 0; i < n * n; ++i) kernel[i] = 0;
    kernel[c * n + c] = 1;
    return;
  }
  float largest = 0;
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j < size; ++j) {
      const float di = static_cast<float>(i - c), dj = static_cast<float>(j - c);
      const float r = std::sqrt(di * di + dj * dj) / sigma;
      const float v = std::exp(-r * r) * (1.0f / (sigma * 2.506628f));
      kernel[i * n + j] = v;
      largest = std::max(largest, v);
    }
  if (largest > 0)
    for (size_t i = 0; i < n * n; ++i) kernel[i] /= largest;
}
