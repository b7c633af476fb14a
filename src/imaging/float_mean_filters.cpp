// Mean filters and convolution of float pictures.

#include <cmath>
#include <limits>

#include "base/result_codes.h"
#include "imaging/box_mean_core.h"
#include "imaging/float_filters.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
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
  static float Mean(double sum, uint64_t pixels, float) {
    return static_cast<float>(sum / static_cast<double>(pixels));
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
  static void Add(Acc& a, float v) { Count(a, v, 1); }
  static void Sub(Acc& a, float v) { Count(a, v, -1); }
  static void Add(Acc& a, const Acc& b) {
    a.sum += b.sum;
    a.nan += b.nan;
    a.pos += b.pos;
    a.neg += b.neg;
  }
  static void Sub(Acc& a, const Acc& b) {
    a.sum -= b.sum;
    a.nan -= b.nan;
    a.pos -= b.pos;
    a.neg -= b.neg;
  }
  static float Mean(const Acc& a, uint64_t pixels, float) {
    if (a.nan || (a.pos && a.neg)) return std::numeric_limits<float>::quiet_NaN();
    if (a.pos) return kInf;
    if (a.neg) return -kInf;
    return static_cast<float>(a.sum / static_cast<double>(pixels));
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
  static void Add(Acc& a, float v) { Count(a, v, 1); }
  static void Sub(Acc& a, float v) { Count(a, v, -1); }
  static void Add(Acc& a, const Acc& b) {
    a.sum += b.sum;
    a.count += b.count;
    a.pos += b.pos;
  }
  static void Sub(Acc& a, const Acc& b) {
    a.sum -= b.sum;
    a.count -= b.count;
    a.pos -= b.pos;
  }
  static float Mean(const Acc& a, uint64_t, float centre) {
    if (centre == KV_FLOAT_MISSING) return centre;
    if (a.count == 0) return KV_FLOAT_MISSING;
    if (a.pos) return kInf;
    return static_cast<float>(a.sum / static_cast<double>(a.count));
  }
};

bool AllFinite(PlaneView<const float> p) {
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      if (!std::isfinite(p.At(x, y))) return false;
  return true;
}

// Every component of src through MeanFilterPlane into dst.
int MeanEveryComponent(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint64_t size) {
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    const int rc = MeanFilterPlane(ComponentView(*src, c), ComponentView(*dst, c), size);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

// Normalised weighted sum along one axis: out(i) = sum of g[k] x in(i + k -
// h) over the taps inside the line, divided by the sum of their weights.
void WeightedLine(const float* in, int64_t n, const float* g, int64_t taps, float* out) {
  const int64_t h = taps / 2;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t k0 = std::max<int64_t>(0, h - i), k1 = std::min<int64_t>(taps, n - i + h);
    double sum = 0, weight = 0;
    for (int64_t k = k0; k < k1; ++k) {
      sum += static_cast<double>(g[k]) * in[i + k - h];
      weight += g[k];
    }
    out[i] = weight > 0 ? static_cast<float>(sum / weight) : in[i];
  }
}

// The Gaussian kernel is the product of one row of weights with itself, and
// the positions inside the picture form a rectangle, so the weighted mean is
// taken along the rows and then down the columns. The whole of src is read
// before dst is written.
int GaussianPlane(PlaneView<const float> src, PlaneView<float> dst, const float* g, int64_t taps) {
  const int64_t w = src.width, h = src.height;
  WorkBlock<float> rows(uint64_t(w) * uint64_t(h));
  WorkBlock<float> lines(2 * uint64_t(std::max(w, h)));
  if (!rows || !lines) return KV_ERR_NO_MEMORY;
  float* in = lines.get();
  float* out = in + std::max(w, h);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) in[x] = src.At(x, y);
    WeightedLine(in, w, g, taps, rows.get() + y * w);
  }
  for (int64_t x = 0; x < w; ++x) {
    for (int64_t y = 0; y < h; ++y) in[y] = rows.get()[y * w + x];
    WeightedLine(in, h, g, taps, out);
    for (int64_t y = 0; y < h; ++y) dst.At(x, y) = out[y];
  }
  return KV_OK;
}

// One row of the kernel of KV_GaussianKernel: exp(-((i - c) / sigma)^2).
void GaussianRow(float* g, int32_t size, float sigma) {
  const int32_t c = (size - 1) / 2;
  for (int32_t i = 0; i < size; ++i) {
    if (!(sigma > 0)) {
      g[i] = i == c ? 1.0f : 0.0f;
      continue;
    }
    const float r = static_cast<float>(i - c) / sigma;
    g[i] = std::exp(-r * r);
  }
}

int Gaussian(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size) {
  if (size < 1) return KV_ERR_NOT_SUPPORTED;
  WorkBlock<float> g(static_cast<uint64_t>(size));
  if (!g) return KV_ERR_NO_MEMORY;
  GaussianRow(g.get(), size, static_cast<float>(size) / 3.0f);
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    const int rc = GaussianPlane(ComponentView(*src, c), ComponentView(*dst, c), g.get(), size);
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
