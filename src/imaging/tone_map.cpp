// Tone mapping of float data into display values.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "imaging/plane_view.h"
#include "imaging/tone_map.h"

using namespace kv::detail;

namespace {

// The range of one component over the whole source.
struct Range {
  // Stays at infinity for a component without positive values, which RationalCurve::Defined
  // rejects.
  double lmin = std::numeric_limits<double>::infinity();  // smallest positive
  // Starting at 0 keeps negative values from lowering the maximum.
  double lmax = 0;
};

double OutputMax(uint32_t bits) {
  // Bits are capped at 16: 12 bits give 4095, and 20 bits give 65535.
  return static_cast<double>((1u << std::min(bits, 16u)) - 1);
}

// Approximately -0.1625 / -0.6931 = 0.2345.
const float kLogPower = std::log(0.85f) / std::log(0.5f);

struct LogCurve {
  static bool Defined(const Range& r) { return r.lmax > 0 && std::isfinite(r.lmax); }
  double operator()(double l, const Range& r, double m) const {
    const double scale = m / std::log10(r.lmax + 1);
    // At l = Lmax the denominator is ln 10 and the numerator is ln(Lmax + 1) x M / log10(Lmax +
    // 1), so the result is exactly M.
    return std::log(l + 1) * scale / std::log(8 * std::pow(l / r.lmax, double{kLogPower}) + 2);
  }
};

struct RationalFixedCurve {
  uint32_t k;
  static bool Defined(const Range& r) { return r.lmax > 0 && std::isfinite(r.lmax); }
  double operator()(double l, const Range& r, double m) const {
    // With k = 4 and Lmax = 100, l = 25 gives 100 x M / 175, about 0.571 M, and l = Lmax gives M.
    return l * k * m / ((static_cast<double>(k) - 1) * l + r.lmax);
  }
};

struct RationalCurve {
  static bool Defined(const Range& r) {
    return r.lmax > 0 && std::isfinite(r.lmax) && std::isfinite(r.lmin);
  }
  double operator()(double l, const Range& r, double m) const {
    const double q = ((l / std::sqrt(r.lmin * r.lmax)) * 0.5 + 0.5) *
                     (r.lmax * 0.11764706 / r.lmin);
    // At l = Lmax the denominator reduces to q x Lmax, so the result is M.
    return l * q * m / (q * l - l + r.lmax);
  }
};

template <class T, class Curve>
int ToneMap(T* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
            uint32_t components, uint32_t width, uint64_t pixelCount, double m, Curve curve) {
  const size_t n = size_t{components} * width;
  // Clearing the low two bits rounds the stride down to whole floats: 1030 becomes 1028.
  const auto srcRows = MakeRows(src, srcRowBytes & ~3u, n);
  WorkBlock<Range> block(components);
  // Zero components need no block, so an empty block is not an error then.
  if (components != 0 && !block) return KV_ERR_NO_MEMORY;
  Range* ranges = block.get();
  std::fill(ranges, ranges + components, Range{});
  // The first pass reads the whole source before any output is written, because each curve needs
  // the component's range over all rows.
  const int rc = ForEachRow(
      width, pixelCount,
      [&](const float* s) {
        for (size_t i = 0; i < n; ++i) {
          // Samples are interleaved: with 3 components, element 7 belongs to component 1.
          Range& r = ranges[i % components];
          const double v = s[i];
          // NaN fails both comparisons and leaves the range unchanged.
          if (v > r.lmax) r.lmax = v;
          if (v > 0 && v < r.lmin) r.lmin = v;
        }
      },
      srcRows);
  // A row error stops the call before any output is written.
  if (rc != KV_OK) return rc;
  return ForEachRow(
      width, pixelCount,
      [&](T* d, const float* s) {
        for (size_t i = 0; i < n; ++i) {
          const Range& r = ranges[i % components];
          const double v = Curve::Defined(r) ? curve(s[i], r, m) : 0.0;
          // !(v > 0) sends NaN and negative values to 0, values of m and above are capped at m,
          // and the rest truncate: 254.9 becomes 254.
          d[i] = !(v > 0) ? T{0} : (v >= m ? static_cast<T>(m) : static_cast<T>(v));
        }
      },
      MakeRows(dst, dstRowBytes, n), srcRows);
}

}  // namespace

// The 16-bit members take M from bits, and the 8-bit members fix it at 255.
int KV_ToneMapLog16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                    uint32_t srcRowBytes, uint32_t components, uint32_t width,
                    uint64_t pixelCount) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount,
                 OutputMax(bits), LogCurve{});
}
int KV_ToneMapLog8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                   uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount, 255.0,
                 LogCurve{});
}
int KV_ToneMapRationalFixed16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                              uint32_t srcRowBytes, uint32_t components, uint32_t width,
                              uint64_t pixelCount, uint32_t k) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount,
                 OutputMax(bits), RationalFixedCurve{k});
}
int KV_ToneMapRationalFixed8(uint8_t* dst, uint32_t dstRowBytes, const float* src,
                             uint32_t srcRowBytes, uint32_t components, uint32_t width,
                             uint64_t pixelCount, uint32_t k) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount, 255.0,
                 RationalFixedCurve{k});
}
int KV_ToneMapRational16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                         uint32_t srcRowBytes, uint32_t components, uint32_t width,
                         uint64_t pixelCount) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount,
                 OutputMax(bits), RationalCurve{});
}
int KV_ToneMapRational8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                        uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToneMap(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount, 255.0,
                 RationalCurve{});
}
