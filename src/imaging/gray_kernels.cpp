// Grey expansion into colour pixels and reduction of colour pixels to grey.

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// One row of grey values into pixels of kComps components (the fourth
// component of four set to 0). Source and destination do not overlap.
template <class T, int kComps>
KV_SIMD_CLONES void GrayRow(T* __restrict d, const T* __restrict s, size_t width) {
  // __restrict promises that source and destination do not overlap, which lets the loop be
  // vectorised.
  for (size_t x = 0; x < width; ++x) {
    const T g = s[x];
    d[x * kComps] = d[x * kComps + 1] = d[x * kComps + 2] = g;
    // The fourth component is set to 0 only in the four-component case; three components get the
    // grey value and nothing more.
    if constexpr (kComps == 4) d[x * 4 + 3] = 0;
  }
}

// The grey value into components 0..2 and, for four components, 0 into 3;
// with a run-time count into every component.
template <class T, class N>
int GrayToPixels(T* dst, N dn, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,
                 uint32_t width, uint32_t pixelCount) {
  // Compile-time counts, which are 3 and 4 here, take the row kernel. The run-time count of
  // Comps<0> takes the per-pixel path below.
  if constexpr (N::kFixed != 0) {
    return ForEachRow(
        width, pixelCount, [width](T* d, const T* s) { GrayRow<T, N::kFixed>(d, s, width); },
        MakeRows(dst, dstRowBytes, size_t{dn.get()} * width), MakeRows(src, srcRowBytes, width));
  } else {
    return ForEachPixel(dst, dn, dstRowBytes, src, Comps<1>{}, srcRowBytes, width, pixelCount,
                        [dn](T* d, const T* s) {
                          // With a run-time count every component, including any fourth, receives
                          // the grey value. A count of 0 writes nothing.
                          for (uint32_t c = 0; c < dn.get(); ++c) d[c] = *s;
                        });
  }
}

// Full scale of a sample type: 255 or 65535.
template <class T>
constexpr uint64_t kFullScale = std::numeric_limits<T>::max();

// floor(w x F + 0.5) kept in the sample width; weights far outside any sense
// wrap like the others instead of overflowing the conversion.
template <class T>
T IntegerWeight(double w) {
  // For an 8-bit weight of 0.299: 0.299 x 255 = 76.245, plus 0.5 and floored gives 76.
  const double x = std::floor(w * static_cast<double>(kFullScale<T>) + 0.5);
  // NaN and magnitudes beyond the bounds give 0, which keeps the int64_t conversion defined.
  // In-range values then wrap modulo the sample width, so -0.1 at 8 bits becomes -25, stored as
  // 231.
  if (!(x > -4.0e18 && x < 4.0e18)) return 0;
  return static_cast<T>(static_cast<int64_t>(x));
}

// Grey reduction of `comps` components; component `rest` takes what the
// given weights leave of full scale.
template <class T, class N>
int ReduceToGray(T* dst, uint32_t dstRowBytes, const T* src, N sn, uint32_t srcRowBytes,
                 const double* weights, uint32_t rest, uint32_t width, uint32_t pixelCount) {
  const uint32_t comps = sn.get();
  // Without weights each pixel is the rounded average of its components: (10, 20, 31) sums to 61,
  // and (61 + 1) / 3 = 20.
  if (!weights) {
    return ForEachPixel(dst, Comps<1>{}, dstRowBytes, src, sn, srcRowBytes, width, pixelCount,
                        [sn](T* d, const T* s) {
                          const uint32_t n = sn.get();
                          // A pixel without components reduces to 0.
                          if (n == 0) {
                            *d = 0;
                            return;
                          }
                          uint64_t sum = 0;
                          for (uint32_t c = 0; c < n; ++c) sum += s[c];
                          *d = static_cast<T>((sum + n / 2) / n);
                        });
  }
  std::vector<T> w;
  try {
    // Allocation failure of the integer weights is returned as KV_ERR_NO_MEMORY.
    w.resize(comps);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // The rest weight starts at full scale and loses every other integer weight in T arithmetic, so
  // it wraps rather than going negative. With 8-bit weights 0.299 and 0.587 (76 and 150),
  // component 2 gets 255 - 76 - 150 = 29.
  T restWeight = static_cast<T>(kFullScale<T>);
  for (uint32_t c = 0; c < comps; ++c) {
    // weights[rest] is never read; that component takes only the remainder.
    if (c == rest) continue;
    w[c] = IntegerWeight<T>(weights[c]);
    restWeight = static_cast<T>(restWeight - w[c]);
  }
  // For a run-time count of 0, rest 0 is not below comps, so no entry is written.
  if (rest < comps) w[rest] = restWeight;
  return ForEachPixel(dst, Comps<1>{}, dstRowBytes, src, sn, srcRowBytes, width, pixelCount,
                      [&w, sn](T* d, const T* s) {
                        T sum = 0;
                        for (uint32_t c = 0; c < sn.get(); ++c)
                          sum = static_cast<T>(sum + uint64_t{w[c]} * s[c] / kFullScale<T>);
                        *d = sum;
                      });
}

}  // namespace

// The expansion and reduction kernels of one sample width.
#define KV_DEFINE_GRAY_KERNELS(Bits, T)                                                         \
  int KV_GrayToRGB##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,      \
                         uint32_t width, uint32_t pixelCount) {                                 \
    return GrayToPixels(dst, Comps<3>{}, dstRowBytes, src, srcRowBytes, width, pixelCount);     \
  }                                                                                             \
  int KV_GrayToRGBA##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,     \
                          uint32_t width, uint32_t pixelCount) {                                \
    return GrayToPixels(dst, Comps<4>{}, dstRowBytes, src, srcRowBytes, width, pixelCount);     \
  }                                                                                             \
  int KV_GrayToComp##Bits(T* dst, uint32_t dstComps, uint32_t dstRowBytes, const T* src,        \
                          uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount) {          \
    return GrayToPixels(dst, Comps<0>{dstComps}, dstRowBytes, src, srcRowBytes, width,          \
                        pixelCount);                                                            \
  }                                                                                             \
  int KV_RGBToGray##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,      \
                         const double* weights, uint32_t width, uint32_t pixelCount) {          \
    return ReduceToGray(dst, dstRowBytes, src, Comps<3>{}, srcRowBytes, weights, 2, width,      \
                        pixelCount);                                                            \
  }                                                                                             \
  int KV_RGBAToGray##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,     \
                          const double* weights, uint32_t width, uint32_t pixelCount) {         \
    return ReduceToGray(dst, dstRowBytes, src, Comps<4>{}, srcRowBytes, weights, 3, width,      \
                        pixelCount);                                                            \
  }                                                                                             \
  int KV_CompToGray##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t comps,           \
                          uint32_t srcRowBytes, const double* weights, uint32_t width,          \
                          uint32_t pixelCount) {                                                \
    return ReduceToGray(dst, dstRowBytes, src, Comps<0>{comps}, srcRowBytes, weights, 0, width, \
                        pixelCount);                                                            \
  }
// RGB leaves component 2 to the remainder, RGBA component 3 and the run-time layout component 0.
KV_DEFINE_GRAY_KERNELS(8, uint8_t)
KV_DEFINE_GRAY_KERNELS(16, uint16_t)
