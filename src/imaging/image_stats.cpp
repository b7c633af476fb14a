// Weighted running average and correlation coefficient of two pictures.

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "imaging/image_arith.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// Per pixel, the destination and source rows hold n samples and the accumulated-weight and weight
// rows hold one double; the lambda gets one row of each of the four buffers at a time.
template <class T, class N>
int AccumulateWeighted(T* d, uint32_t dRowBytes, double* acc, uint32_t accRowBytes, const T* s,
                       uint32_t sRowBytes, const double* w, uint32_t wRowBytes, N n, uint32_t width,
                       uint32_t pixelCount) {
  constexpr double kMax = std::numeric_limits<T>::max();
  // The product is taken in size_t so a wide row of many components is not multiplied in 32 bits.
  const size_t samples = size_t{n.get()} * width;
  return ForEachRow(
      width, pixelCount,
      [&](T* dr, double* ar, const T* sr, const double* wr) {
        for (size_t x = 0; x < width; ++x) {
          const double total = ar[x] + wr[x];
          // The negated test catches 0 and -0, and isnan catches a sum that is not a number, so
          // both cases leave D and W as they are.
          if (!(total != 0) || std::isnan(total)) continue;
          for (uint32_t c = 0; c < n.get(); ++c) {
            T& out = dr[x * n.get() + c];
            // For D = 100 with W = 3, S = 200 and w = 1: (300 + 200) / 4 + 0.5 = 125.5, truncated
            // to 125.
            const double v = std::trunc((out * ar[x] + sr[x * n.get() + c] * wr[x]) / total + 0.5);
            // The negated test sends 0, negatives and a result that is not a number to 0; anything
            // at or past the type's maximum takes the maximum.
            out = !(v > 0) ? T{0} : (v >= kMax ? static_cast<T>(kMax) : static_cast<T>(v));
          }
          // W is written only after the component loop, so every component of the pixel is
          // weighted with the old W.
          ar[x] = total;
        }
      },
      MakeRows(d, dRowBytes, samples), MakeRows(acc, accRowBytes, width),
      MakeRows(s, sRowBytes, samples), MakeRows(w, wRowBytes, width));
}

// The five sums of one component.
struct Sums {
  double a = 0, b = 0, aa = 0, bb = 0, ab = 0;

  // For a = {0, 2} and b = {0, 2} with n = 2: aa - a^2 / n = 4 - 2 = 2, likewise for b, so d = 4
  // and (4 - 2) / 2 = 1. A component that is constant gives d = 0 and so 0, not a division by
  // zero.
  double Coefficient(double n) const {
    const double d = (aa - a * a / n) * (bb - b * b / n);
    return d > 0 ? (ab - a * b / n) / std::sqrt(d) : 0.0;
  }
};

template <class T, class N>
int Correlation(const T* a, uint32_t aRowBytes, const T* b, uint32_t bRowBytes, N n, uint32_t width,
                uint32_t pixelCount, double* result, const uint64_t* selection) {
  // The result is set to 0 before the pixel-count check, so it also reads 0 when that check fails.
  if (!result) return KV_ERR_ARGUMENT;
  *result = 0;
  if (pixelCount == 0) return KV_ERR_ARGUMENT;
  std::vector<Sums> sums;
  // Allocation failure is turned into a result code rather than an exception leaving the function.
  try {
    sums.resize(n.get());
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  const int rc = ForEachPixel(a, n, aRowBytes, b, n, bRowBytes, width, pixelCount,
                              [&](const T* x, const T* y) {
                                for (uint32_t c = 0; c < n.get(); ++c) {
                                  // The samples are widened first: 16-bit values promoted to int
                                  // would overflow in 65535 x 65535.
                                  const uint64_t u = x[c], v = y[c];
                                  Sums& s = sums[c];
                                  s.a += u;
                                  s.b += v;
                                  s.aa += u * u;
                                  s.bb += v * v;
                                  s.ab += u * v;
                                }
                              });
  // On failure the result stays at 0.
  if (rc != KV_OK) return rc;
  double total = 0;
  uint32_t selected = 0;
  for (uint32_t c = 0; c < n.get(); ++c) {
    // Component 70, for example, is read from bit 6 of word 1; the shift binds tighter than the
    // AND.
    if (selection && !(selection[c / 64] >> (c % 64) & 1)) continue;
    total += sums[c].Coefficient(pixelCount);
    ++selected;
  }
  // With nothing selected the mean is 0; a negative mean is also stored as 0.
  const double mean = selected ? total / selected : 0.0;
  *result = mean > 0 ? mean : 0.0;
  return KV_OK;
}

}  // namespace

#define KV_DEFINE_ACCUMULATE(Name, T, N, ...)                                                     \
  int Name(T* d, uint32_t dRowBytes, double* accWeights, uint32_t accWeightRowBytes, const T* s,  \
           uint32_t sRowBytes, const double* weights, uint32_t weightRowBytes,                    \
           __VA_ARGS__ uint32_t width, uint32_t pixelCount) {                                     \
    return AccumulateWeighted(d, dRowBytes, accWeights, accWeightRowBytes, s, sRowBytes, weights, \
                              weightRowBytes, N, width, pixelCount);                              \
  }
// The Comp variants pass a trailing "uint32_t comps," so the parameter lands before width and
// Comps<0> gets the caller's count.
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted8, uint8_t, Comps<1>{})
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted8RGB, uint8_t, Comps<3>{})
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted8Comp, uint8_t, Comps<0>{comps}, uint32_t comps, )
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted16, uint16_t, Comps<1>{})
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted16RGB, uint16_t, Comps<3>{})
KV_DEFINE_ACCUMULATE(KV_AccumulateWeighted16Comp, uint16_t, Comps<0>{comps}, uint32_t comps, )

#define KV_DEFINE_CORRELATION(Bits, T)                                                           \
  int KV_Correlation##Bits(const T* a, uint32_t aRowBytes, const T* b, uint32_t bRowBytes,       \
                           uint32_t width, uint32_t pixelCount, double* result) {                \
    return Correlation(a, aRowBytes, b, bRowBytes, Comps<1>{}, width, pixelCount, result,        \
                       nullptr);                                                                 \
  }                                                                                              \
  int KV_Correlation##Bits##RGB(const T* a, uint32_t aRowBytes, const T* b, uint32_t bRowBytes,  \
                                uint32_t width, uint32_t pixelCount, double* result) {           \
    return Correlation(a, aRowBytes, b, bRowBytes, Comps<3>{}, width, pixelCount, result,        \
                       nullptr);                                                                 \
  }                                                                                              \
  int KV_Correlation##Bits##Comp(const T* a, uint32_t aRowBytes, const T* b, uint32_t bRowBytes, \
                                 uint32_t comps, uint32_t width, uint32_t pixelCount,            \
                                 double* result, const uint64_t* selection) {                    \
    return Correlation(a, aRowBytes, b, bRowBytes, Comps<0>{comps}, width, pixelCount, result,   \
                       selection);                                                               \
  }
KV_DEFINE_CORRELATION(8, uint8_t)
KV_DEFINE_CORRELATION(16, uint16_t)
