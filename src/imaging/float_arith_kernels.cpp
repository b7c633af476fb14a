// Element-wise kernels of float data.

#include <cmath>

#include "base/result_codes.h"
#include "imaging/float_arith.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// Builds a row view of n floats for each of dst, a and b, with each row's bytes rounded down to
// whole floats. ForEachRow then hands matching rows to the lambda, which applies op value by
// value.
template <class Op>
int Binary(float* dst, uint32_t dstRowBytes, const float* a, uint32_t aRowBytes, const float* b,
           uint32_t bRowBytes, uint32_t components, uint32_t width, uint64_t pixelCount, Op op) {
  // The row length is computed in size_t, so components x width cannot wrap in 32 bits. For
  // example, 4 components x 2^30 pixels would overflow uint32_t.
  const size_t n = size_t{components} * width;
  return ForEachRow(
      width, pixelCount,
      [n, op](float* d, const float* x, const float* y) {
        // Each d[i] is written only after x[i] and y[i] have been read at the same index, so dst
        // may be a or b.
        for (size_t i = 0; i < n; ++i) d[i] = op(x[i], y[i]);
      },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), n), MakeRows(a, WholeFloatBytes(aRowBytes), n),
      MakeRows(b, WholeFloatBytes(bRowBytes), n));
}

// Works like Binary, but with a single source row for each destination row.
template <class Op>
int Unary(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
          uint32_t components, uint32_t width, uint64_t pixelCount, Op op) {
  const size_t n = size_t{components} * width;
  return ForEachRow(
      width, pixelCount,
      [n, op](float* d, const float* s) {
        for (size_t i = 0; i < n; ++i) d[i] = op(s[i]);
      },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), n), MakeRows(src, WholeFloatBytes(srcRowBytes), n));
}

// Treats data as one packed run with no row padding. A null pointer returns quietly, because there
// is no result code to report.
template <class Op>
void InPlace(float* data, uint32_t width, uint32_t height, uint32_t components, Op op) {
  if (!data) return;
  // The value count is taken in 64 bits. For example, 1000 x 1000 x 3 gives 3,000,000 values.
  const uint64_t n = uint64_t{width} * height * components;
  for (uint64_t i = 0; i < n; ++i) data[i] = op(data[i]);
}

}  // namespace

// Each kernel wraps its expression in x and y in a lambda without captures.
#define KV_DEFINE_FLOAT_BINARY(Name, expr)                                                      \
  int KV_##Name##Float(float* dst, uint32_t dstRowBytes, const float* a, uint32_t aRowBytes,    \
                       const float* b, uint32_t bRowBytes, uint32_t components, uint32_t width, \
                       uint64_t pixelCount) {                                                   \
    return Binary(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, components, width, pixelCount,  \
                  [](float x, float y) { return expr; });                                       \
  }
// y != 0 holds for a NaN divisor, so NaN gives NaN. Both 0 and -0 give 0 instead of an infinity.
KV_DEFINE_FLOAT_BINARY(Add, x + y)
KV_DEFINE_FLOAT_BINARY(Subtract, x - y)
KV_DEFINE_FLOAT_BINARY(Multiply, x* y)
KV_DEFINE_FLOAT_BINARY(Divide, y != 0 ? x / y : 0.0f)

#define KV_DEFINE_FLOAT_CONST(Name, expr)                                                        \
  int KV_##Name##Float(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes, \
                       uint32_t components, uint32_t width, uint64_t pixelCount, float k) {      \
    return Unary(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount,              \
                 [k](float v) { return expr; });                                                 \
  }
KV_DEFINE_FLOAT_CONST(AddConst, v + k)
KV_DEFINE_FLOAT_CONST(Scale, v* k)
KV_DEFINE_FLOAT_CONST(SubtractFromConst, k - v)
KV_DEFINE_FLOAT_CONST(ReciprocalScaled, v != 0 ? k / v : 0.0f)
KV_DEFINE_FLOAT_CONST(MinWithConst, k < v ? k : v)  // NaN stays NaN
KV_DEFINE_FLOAT_CONST(MaxWithConst, v < k ? k : v)

int KV_AbsFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                uint32_t components, uint32_t width, uint64_t pixelCount) {
  return Unary(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount,
               [](float v) { return std::fabs(v); });
}

// Destination rows hold width floats, while source rows hold components x width floats. That is
// why the two row views have different lengths.
int KV_MeanOfComponentsFloat(float* dst, uint32_t dstRowBytes, const float* src,
                             uint32_t srcRowBytes, uint32_t components, uint32_t width,
                             uint64_t pixelCount) {
  return ForEachRow(
      width, pixelCount,
      [&](float* d, const float* s) {
        for (size_t x = 0; x < width; ++x) {
          float sum = 0;
          for (uint32_t c = 0; c < components; ++c) sum += s[x * components + c];
          // With 0 components this writes 0 rather than 0/0 = NaN. For example, components 1, 2
          // and 6 give 3.
          d[x] = components ? sum / static_cast<float>(components) : 0.0f;
        }
      },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), width),
      MakeRows(src, WholeFloatBytes(srcRowBytes), size_t{components} * width));
}

void KV_ScaleFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components,
                          float k) {
  InPlace(data, width, height, components, [k](float v) { return v * k; });
}

void KV_LogAbsFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components) {
  // Zero stays 0 instead of becoming -infinity. Negative values use their magnitude, so -e gives
  // 1, and NaN stays NaN.
  InPlace(data, width, height, components,
          [](float v) { return v != 0 ? std::log(std::fabs(v)) : v; });
}

void KV_ReciprocalFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components) {
  // Zero, including -0, is kept rather than turned into an infinity. For example, 4 gives 0.25.
  InPlace(data, width, height, components, [](float v) { return v != 0 ? 1.0f / v : v; });
}
