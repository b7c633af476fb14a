// Dispatchers of the layout kernels: fills, components, grey expansion and
// reduction, depth changes, casts and masking.

#include "base/result_codes.h"
#include "imaging/dispatch_depth.h"
#include "imaging/image_arith.h"
#include "imaging/layout_kernels.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"

using kv::detail::DepthClass;
using kv::detail::DepthOf;
using kv::detail::NoPixels;

namespace {

// Views an untyped buffer as samples of T, with a const overload so source buffers stay read-only;
// each dispatcher picks T from the depth class alone.
template <class T>
T* As(void* p) {
  return static_cast<T*>(p);
}
template <class T>
const T* As(const void* p) {
  return static_cast<const T*>(p);
}

}  // namespace

// The depth arrives signed, and a negative value is turned into 0 before classing. DepthOf puts 0
// in no class, so the request ends as KV_ERR_NOT_SUPPORTED.
int KV_FillPixels(void* dst, uint32_t comps, int32_t bits, uint32_t rowBytes, const void* pixel,
                  uint32_t width, uint32_t pixelCount) {
  // The empty test runs before the depth test, so a request with zero width or zero pixels returns
  // KV_OK even when its depth would be refused.
  if (NoPixels(width, pixelCount)) return KV_OK;
  // Only exactly 8 bits or 9..16 bits are served here. For example, 12 bits takes the 16-bit
  // kernel, while 7 bits is refused because byteBelow9 is left false and 24 bits falls to default.
  switch (DepthOf(bits < 0 ? 0u : static_cast<uint32_t>(bits))) {
    case DepthClass::k8:
      return KV_FillPixels8(As<uint8_t>(dst), comps, rowBytes, As<uint8_t>(pixel), width,
                            pixelCount);
    case DepthClass::k16:
      return KV_FillPixels16(As<uint16_t>(dst), comps, rowBytes, As<uint16_t>(pixel), width,
                             pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

int KV_SetComponent(void* dst, uint32_t comps, uint32_t bits, uint32_t rowBytes, uint32_t comp,
                    uint32_t value, uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      // The value is cut to the sample width. For example, 0x1FF becomes 0xFF at 8 bits and
      // 0x123456 becomes 0x3456 at 16 bits.
      return KV_SetComponent8(As<uint8_t>(dst), comps, rowBytes, comp, uint8_t(value), width,
                              pixelCount);
    case DepthClass::k16:
      return KV_SetComponent16(As<uint16_t>(dst), comps, rowBytes, comp, uint16_t(value), width,
                               pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

// Both buffers share one depth, so a copy can move a component between layouts but never change
// its bit depth. Depths of 17..32 bits are refused.
int KV_CopyComponent(void* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                     const void* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                     uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      return KV_CopyComponent8(As<uint8_t>(dst), dstComps, dstRowBytes, dstComp, As<uint8_t>(src),
                               srcComps, srcRowBytes, srcComp, width, pixelCount);
    case DepthClass::k16:
      return KV_CopyComponent16(As<uint16_t>(dst), dstComps, dstRowBytes, dstComp,
                                As<uint16_t>(src), srcComps, srcRowBytes, srcComp, width,
                                pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

int KV_InsertComponent(void* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                       const void* src, uint32_t srcRowBytes, uint32_t bits, uint32_t width,
                       uint32_t pixelCount) {
  // The source is handled as a one-component plane (srcComps 1, srcComp 0), so srcRowBytes
  // describes rows of single samples.
  return KV_CopyComponent(dst, dstComps, dstRowBytes, dstComp, src, 1, srcRowBytes, 0, bits, width,
                          pixelCount);
}

int KV_ExtractComponent(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcRowBytes, uint32_t srcComp, uint32_t bits, uint32_t width,
                        uint32_t pixelCount) {
  // The destination is handled as a one-component plane (dstComps 1, dstComp 0), so dstRowBytes
  // describes rows of single samples.
  return KV_CopyComponent(dst, 1, dstRowBytes, 0, src, srcComps, srcRowBytes, srcComp, bits, width,
                          pixelCount);
}

int KV_ExpandGray(void* dst, uint32_t dstComps, uint32_t dstRowBytes, const void* src,
                  uint32_t srcRowBytes, uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // A grey destination is a plain row copy, and it is chosen before the depth test. KV_CopyRows
  // therefore decides alone which bit depths it accepts on this path.
  if (dstComps == 1)
    return KV_CopyRows(As<uint8_t>(dst), dstRowBytes, As<uint8_t>(src), srcRowBytes, 1, bits, width,
                       pixelCount);
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      // Three destination components use the RGB kernel. Every other count goes to the general
      // kernel, which takes dstComps.
      return dstComps == 3 ? KV_GrayToRGB8(As<uint8_t>(dst), dstRowBytes, As<uint8_t>(src),
                                           srcRowBytes, width, pixelCount)
                           : KV_GrayToComp8(As<uint8_t>(dst), dstComps, dstRowBytes,
                                            As<uint8_t>(src), srcRowBytes, width, pixelCount);
    case DepthClass::k16:
      return dstComps == 3 ? KV_GrayToRGB16(As<uint16_t>(dst), dstRowBytes, As<uint16_t>(src),
                                            srcRowBytes, width, pixelCount)
                           : KV_GrayToComp16(As<uint16_t>(dst), dstComps, dstRowBytes,
                                             As<uint16_t>(src), srcRowBytes, width, pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

int KV_ReduceToGray(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                    uint32_t srcRowBytes, const double* weights, uint32_t bits, uint32_t width,
                    uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // A grey source is a plain row copy, chosen before the depth test, and the weights are not used
  // on that path.
  if (srcComps == 1)
    return KV_CopyRows(As<uint8_t>(dst), dstRowBytes, As<uint8_t>(src), srcRowBytes, 1, bits, width,
                       pixelCount);
  switch (DepthOf(bits)) {
    case DepthClass::k8: {
      auto* d = As<uint8_t>(dst);
      auto* s = As<uint8_t>(src);
      // A source of 3 components uses the RGB kernel and one of 4 uses the RGBA kernel. Any other
      // count goes to the general kernel with srcComps, and every one of them is handed the
      // weights.
      if (srcComps == 3)
        return KV_RGBToGray8(d, dstRowBytes, s, srcRowBytes, weights, width, pixelCount);
      if (srcComps == 4)
        return KV_RGBAToGray8(d, dstRowBytes, s, srcRowBytes, weights, width, pixelCount);
      return KV_CompToGray8(d, dstRowBytes, s, srcComps, srcRowBytes, weights, width, pixelCount);
    }
    case DepthClass::k16: {
      auto* d = As<uint16_t>(dst);
      auto* s = As<uint16_t>(src);
      if (srcComps == 3)
        return KV_RGBToGray16(d, dstRowBytes, s, srcRowBytes, weights, width, pixelCount);
      if (srcComps == 4)
        return KV_RGBAToGray16(d, dstRowBytes, s, srcRowBytes, weights, width, pixelCount);
      return KV_CompToGray16(d, dstRowBytes, s, srcComps, srcRowBytes, weights, width, pixelCount);
    }
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

int KV_ConvertBits(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                   uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                   uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // Equal depths are copied before any classing, so even a depth DepthOf refuses, such as 24 bits,
  // goes to KV_CopyRows here.
  if (dstBits == srcBits)
    return KV_CopyRows(As<uint8_t>(dst), dstRowBytes, As<uint8_t>(src), srcRowBytes, comps, srcBits,
                       width, pixelCount);
  // Each kernel receives the bit count of its wider side. For example, 12 to 8 bits takes
  // ConvertBits16To8 with srcBits 12, and 8 to 10 bits takes ConvertBits8To16 with dstBits 10.
  const DepthClass d = DepthOf(dstBits), s = DepthOf(srcBits);
  if (d == DepthClass::k16 && s == DepthClass::k8)
    return KV_ConvertBits8To16(As<uint16_t>(dst), dstBits, dstRowBytes, As<uint8_t>(src),
                               srcRowBytes, comps, width, pixelCount);
  if (d == DepthClass::k8 && s == DepthClass::k16)
    return KV_ConvertBits16To8(As<uint8_t>(dst), dstRowBytes, As<uint16_t>(src), srcBits,
                               srcRowBytes, comps, width, pixelCount);
  if (d == DepthClass::k16 && s == DepthClass::k16)
    return KV_ConvertBits16To16(As<uint16_t>(dst), dstBits, dstRowBytes, As<uint16_t>(src), srcBits,
                                srcRowBytes, comps, width, pixelCount);
  // Any pair with a 32-bit side or an unclassed side ends here. For example, a 5-bit source is
  // unclassed because byteBelow9 is false.
  return KV_ERR_NOT_SUPPORTED;
}

int KV_ConvertSampleType(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                         uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                         uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // Only the source uses byteBelow9, so 1..8 source bits all count as 8-bit, while the destination
  // must be exactly 8 bits, 9..16 or 17..32.
  if (DepthOf(srcBits, true) == DepthClass::kNone) return KV_ERR_NOT_SUPPORTED;
  switch (DepthOf(dstBits)) {
    case DepthClass::k8: {
      auto* d = As<uint8_t>(dst);
      if (comps == 1)
        return KV_CastTo8(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      if (comps == 3)
        return KV_CastTo8RGB(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      return KV_CastTo8Comp(d, dstRowBytes, src, srcRowBytes, srcBits, comps, width, pixelCount);
    }
    case DepthClass::k16: {
      auto* d = As<uint16_t>(dst);
      if (comps == 1)
        return KV_CastTo16(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      if (comps == 3)
        return KV_CastTo16RGB(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      return KV_CastTo16Comp(d, dstRowBytes, src, srcRowBytes, srcBits, comps, width, pixelCount);
    }
    case DepthClass::k32: {
      auto* d = As<uint32_t>(dst);
      if (comps == 1)
        return KV_CastTo32(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      if (comps == 3)
        return KV_CastTo32RGB(d, dstRowBytes, src, srcRowBytes, srcBits, width, pixelCount);
      return KV_CastTo32Comp(d, dstRowBytes, src, srcRowBytes, srcBits, comps, width, pixelCount);
    }
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

// The buffer is handed to every kernel untyped, and the mask is passed as the full 32-bit value
// whatever the depth.
int KV_AndPixels(void* data, uint32_t rowBytes, uint32_t mask, uint32_t comps, uint32_t bits,
                 uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      // One component takes the grey kernel and three take the RGB kernel. Every other count goes
      // to the general kernel with comps.
      if (comps == 1) return KV_AndPixels8(data, rowBytes, mask, width, pixelCount);
      if (comps == 3) return KV_AndPixels8RGB(data, rowBytes, mask, width, pixelCount);
      return KV_AndPixels8Comp(data, rowBytes, mask, comps, width, pixelCount);
    case DepthClass::k16:
      if (comps == 1) return KV_AndPixels16(data, rowBytes, mask, width, pixelCount);
      if (comps == 3) return KV_AndPixels16RGB(data, rowBytes, mask, width, pixelCount);
      return KV_AndPixels16Comp(data, rowBytes, mask, comps, width, pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}
