// Component copies across depths and linear mapping of 32-bit samples.

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// The depth is changed by shifting: 8-bit 200 into 12 bits shifts left by 4, giving 3200, and
// 12-bit 3200 into 8 bits shifts right by 4, giving 200.
template <class TD, class TS>
int CopyComponentBits(TD* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                      uint32_t dstBits, const TS* src, uint32_t srcComps, uint32_t srcRowBytes,
                      uint32_t srcComp, uint32_t srcBits, uint32_t width, uint32_t pixelCount) {
  // Both component indices are checked before any pixel is written.
  if (dstComp >= dstComps || srcComp >= srcComps) return KV_ERR_ARGUMENT;
  const bool widen = dstBits >= srcBits;
  // Masking with 31 keeps the shift count below the 32 bits of the shifted value, so the shift is
  // defined for any bit arguments.
  const uint32_t shift = (widen ? dstBits - srcBits : srcBits - dstBits) & 31;
  // dst and src start at the chosen component, and the component counts are given as runtime
  // Comps, so every other component of the destination is left as it was.
  return ForEachPixel(dst + dstComp, Comps<0>{dstComps}, dstRowBytes, src + srcComp,
                      Comps<0>{srcComps}, srcRowBytes, width, pixelCount,
                      [widen, shift](TD* d, const TS* s) {
                        // The sample is widened to 32 bits before the shift; the cast to TD keeps
                        // the low bits of the result.
                        const uint32_t v = *s;
                        *d = static_cast<TD>(widen ? v << shift : v >> shift);
                      });
}

// 16-bit results are limited to `max`; 8-bit ones keep their low byte.
template <class TD, class N>
int MapLinear(TD* dst, uint64_t max, uint32_t dstRowBytes, const uint32_t* src,
              uint32_t srcRowBytes, const SKvLinearMap* params, N n, uint32_t width,
              uint32_t pixelCount) {
  // A null parameter array or any zero divisor among the n components fails before anything is
  // written.
  if (!params) return KV_ERR_ARGUMENT;
  for (uint32_t c = 0; c < n.get(); ++c)
    if (params[c].uiDivisor == 0) return KV_ERR_ARGUMENT;
  return ForEachPixel(
      dst, n, dstRowBytes, src, n, srcRowBytes, width, pixelCount, [=](TD* d, const uint32_t* s) {
        for (uint32_t c = 0; c < n.get(); ++c) {
          const SKvLinearMap& p = params[c];
          // The computation is unsigned 64-bit: s 1000, multiplier 3, subtrahend 600, divisor 10
          // and offset 5 give (3000 - 600) / 10 + 5 = 245. When the product is below the
          // subtrahend, the difference wraps modulo 2^64.
          uint64_t v =
              (s[c] * static_cast<uint64_t>(p.iMultiplier) - static_cast<uint64_t>(p.iSubtrahend)) /
                  p.uiDivisor +
              p.uiOffset;
          // For 16-bit destinations max is the destination mask, so with dstBits 10, 245 stays 245
          // and 5000 becomes the mask.
          d[c] = static_cast<TD>(v > max ? max : v);
        }
      });
}

// v > UINT64_MAX never holds, so 8-bit results go uncapped into the uint8_t cast: 300 becomes 44.
constexpr uint64_t kLowByte = UINT64_MAX;  // no limit: the cast keeps the low byte

}  // namespace

// Each pair gets one exported function that forwards every argument unchanged to the template.
#define KV_DEFINE_COPY_COMPONENT_BITS(Pair, TD, TS)                                         \
  int KV_CopyComponentBits##Pair(TD* dst, uint32_t dstComps, uint32_t dstRowBytes,          \
                                 uint32_t dstComp, uint32_t dstBits, const TS* src,         \
                                 uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp, \
                                 uint32_t srcBits, uint32_t width, uint32_t pixelCount) {   \
    return CopyComponentBits(dst, dstComps, dstRowBytes, dstComp, dstBits, src, srcComps,   \
                             srcRowBytes, srcComp, srcBits, width, pixelCount);             \
  }
// All four pairs of 8-bit and 16-bit source and destination.
KV_DEFINE_COPY_COMPONENT_BITS(8To8, uint8_t, uint8_t)
KV_DEFINE_COPY_COMPONENT_BITS(16To8, uint8_t, uint16_t)
KV_DEFINE_COPY_COMPONENT_BITS(8To16, uint16_t, uint8_t)
KV_DEFINE_COPY_COMPONENT_BITS(16To16, uint16_t, uint16_t)

// The mapping kernels of one destination width; DstBits is the destination
// depth parameter (with its comma) where the width has one, Max the limit.
#define KV_DEFINE_MAP_LINEAR(Bits, TD, DstBits, Max)                                               \
  int KV_MapLinear32To##Bits(TD* dst, KV_UNPAREN DstBits uint32_t dstRowBytes,                     \
                             const uint32_t* src, uint32_t srcRowBytes,                            \
                             const SKvLinearMap* params, uint32_t width, uint32_t pixelCount) {    \
    return MapLinear(dst, Max, dstRowBytes, src, srcRowBytes, params, Comps<1>{}, width,           \
                     pixelCount);                                                                  \
  }                                                                                                \
  int KV_MapLinear32To##Bits##RGB(                                                                 \
      TD* dst, KV_UNPAREN DstBits uint32_t dstRowBytes, const uint32_t* src, uint32_t srcRowBytes, \
      const SKvLinearMap* params, uint32_t width, uint32_t pixelCount) {                           \
    return MapLinear(dst, Max, dstRowBytes, src, srcRowBytes, params, Comps<3>{}, width,           \
                     pixelCount);                                                                  \
  }                                                                                                \
  int KV_MapLinear32To##Bits##Comp(                                                                \
      TD* dst, KV_UNPAREN DstBits uint32_t dstRowBytes, const uint32_t* src, uint32_t srcRowBytes, \
      const SKvLinearMap* params, uint32_t comps, uint32_t width, uint32_t pixelCount) {           \
    return MapLinear(dst, Max, dstRowBytes, src, srcRowBytes, params, Comps<0>{comps}, width,      \
                     pixelCount);                                                                  \
  }
KV_DEFINE_MAP_LINEAR(8, uint8_t, (), kLowByte)
KV_DEFINE_MAP_LINEAR(16, uint16_t, (uint32_t dstBits, ), SampleMask<uint16_t>(dstBits))
