// Copies, component moves and fills of float rows.

#include <cstring>

#include "base/result_codes.h"
#include "imaging/float_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

}  // namespace

int KV_CopyFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                 uint32_t components, uint32_t width, uint64_t pixelCount) {
  // n is the number of floats copied per row: components x width, padding excluded.
  const size_t n = size_t{components} * width;
  return ForEachRow(
      width, pixelCount, [n](float* d, const float* s) { std::memmove(d, s, n * sizeof(float)); },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), n), MakeRows(src, WholeFloatBytes(srcRowBytes), n));
}

int KV_ExpandGrayFloat(float* dst, uint32_t dstComps, uint32_t dstRowBytes, const float* src,
                       uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount) {
  // With no destination components there is nothing to write, and the call reports success.
  if (dstComps == 0) return KV_OK;
  return WithComps(dstComps, [&](auto dn) {
    return ForEachPixel(dst, dn, WholeFloatBytes(dstRowBytes), src, Comps<1>{}, WholeFloatBytes(srcRowBytes), width,
                        pixelCount, [dn](float* d, const float* s) {
                          // Each one-component source sample is written to every destination
                          // component.
                          for (uint32_t c = 0; c < dn.get(); ++c) d[c] = *s;
                        });
  });
}

int KV_CopyComponentFloat(float* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                          const float* src, uint32_t srcComps, uint32_t srcRowBytes,
                          uint32_t srcComp, uint32_t width, uint64_t pixelCount) {
  // A single component is a range whose first and last entries are the same.
  return KV_CopyComponentRangeFloat(dst, dstRowBytes, dstComps, dstComp, src, srcComps, srcRowBytes,
                                    srcComp, srcComp, width, pixelCount);
}

int KV_ExtractComponentFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcComps,
                             uint32_t srcRowBytes, uint32_t srcComp, uint32_t width,
                             uint64_t pixelCount) {
  // dst has one component, and the value is written at index 0.
  return KV_CopyComponentFloat(dst, 1, dstRowBytes, 0, src, srcComps, srcRowBytes, srcComp, width,
                               pixelCount);
}

int KV_CopyComponentRangeFloat(float* dst, uint32_t dstRowBytes, uint32_t dstComps,
                               uint32_t dstFirst, const float* src, uint32_t srcComps,
                               uint32_t srcRowBytes, uint32_t srcFirst, uint32_t srcLast,
                               uint32_t width, uint64_t pixelCount) {
  // srcFirst and srcLast are inclusive. Example: 1 and 2 give count = 2.
  if (srcFirst > srcLast || srcLast >= srcComps) return KV_ERR_ARGUMENT;
  const uint32_t count = srcLast - srcFirst + 1;
  // This is written as a subtraction after the dstFirst bound is checked, so it cannot wrap.
  // Example: with 3 destination components and count 2, dstFirst may be at most 1.
  if (dstFirst >= dstComps || dstComps - dstFirst < count) return KV_ERR_ARGUMENT;
  return WithComps(dstComps, [&](auto dn) {
    return WithComps(srcComps, [&](auto sn) {
      // Both pointers start at their first component. Each pixel then advances by its own
      // picture's component count.
      return ForEachPixel(dst + dstFirst, dn, WholeFloatBytes(dstRowBytes), src + srcFirst, sn,
                          WholeFloatBytes(srcRowBytes), width, pixelCount, [count](float* d, const float* s) {
                            for (uint32_t c = 0; c < count; ++c) d[c] = s[c];
                          });
    });
  });
}

int KV_FillPixelsFloat(float* dst, uint32_t components, uint32_t rowBytes, const float* pixel,
                       uint32_t width, uint64_t pixelCount) {
  // Zero components succeed before pixel is looked at. Otherwise pixel must hold at least
  // components floats.
  if (components == 0) return KV_OK;
  if (!pixel) return KV_ERR_ARGUMENT;
  return WithComps(components, [&](auto n) {
    return ForEachPixelInPlace(dst, n, WholeFloatBytes(rowBytes), width, pixelCount, [&](float* d) {
      for (uint32_t c = 0; c < n.get(); ++c) d[c] = pixel[c];
    });
  });
}

int KV_SetComponentFloat(float* dst, uint32_t components, uint32_t rowBytes, uint32_t component,
                         uint32_t width, uint64_t pixelCount, float value) {
  if (component >= components) return KV_ERR_ARGUMENT;
  return WithComps(components, [&](auto n) {
    // Only the chosen component of each pixel is written; the other components keep their values.
    return ForEachPixelInPlace(dst + component, n, WholeFloatBytes(rowBytes), width, pixelCount,
                               [value](float* d) { *d = value; });
  });
}
