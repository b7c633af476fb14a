// Dispatchers of the per-component constant operations and of binary-mask
// painting.

#include <cstring>

#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/comp_arith.h"
#include "imaging/dispatch_depth.h"
#include "imaging/pixel_dispatch.h"

using kv::detail::DepthClass;
using kv::detail::DepthOf;

namespace {

// One operation's kernels by layout: 1, 3 (RGB), 4 (RGBA), any (Comp).
template <class T, class K>
struct Layouts {
  using Fn = int (*)(T*, uint32_t, const T*, uint32_t, const K*, uint32_t, uint32_t, uint32_t,
                     uint32_t);
  // The four kernel pointers of one operation at one sample type; 1, 3, 4 and any-count layouts
  // all share the Fn signature.
  Fn one, rgb, rgba, comp;

  int Run(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
          const void* constants, uint32_t comps, uint32_t bits, uint32_t width,
          uint32_t pixelCount) const {
    // Counts 1, 3 and 4 select the fixed-layout kernels, and every other count, 0 and 2 included,
    // goes to comp.
    const Fn fn = comps == 1 ? one : comps == 3 ? rgb : comps == 4 ? rgba : comp;
    // The void pointers are cast to T and K, so the buffers must hold the sample type that bits
    // selects.
    return fn(static_cast<T*>(dst), dstRowBytes, static_cast<const T*>(src), srcRowBytes,
              static_cast<const K*>(constants), comps, bits, width, pixelCount);
  }
};

// Names are pasted from the operation and depth; KV_LAYOUTS(AddConst, 8, uint8_t, int32_t) lists
// KV_AddConst8, KV_AddConst8RGB, KV_AddConst8RGBA and KV_AddConst8Comp.
#define KV_LAYOUTS(Op, Bits, T, K)                                              \
  Layouts<T, K> {                                                               \
    KV_##Op##Bits, KV_##Op##Bits##RGB, KV_##Op##Bits##RGBA, KV_##Op##Bits##Comp \
  }

template <class K8, class K16>
int RunConstOp(const Layouts<uint8_t, K8>& ops8, const Layouts<uint16_t, K16>& ops16, void* dst,
               uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes, const void* constants,
               uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount) {
  // Empty input returns KV_OK before bits is looked at, so an empty call succeeds even with an
  // unsupported depth.
  if (width == 0 || pixelCount == 0) return KV_OK;
  // The depth class of bits selects the 8- or 16-bit table; any other class is not supported.
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      return ops8.Run(dst, dstRowBytes, src, srcRowBytes, constants, comps, bits, width,
                      pixelCount);
    case DepthClass::k16:
      return ops16.Run(dst, dstRowBytes, src, srcRowBytes, constants, comps, bits, width,
                       pixelCount);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

// ConstType is the public type of the constants parameter, while K8 and K16 are the element types
// each depth reads; MaxWithConst takes const void* and reads uint8_t or uint16_t constants.
#define KV_DEFINE_CONST_DISPATCH(Op, K8, K16, ConstType)                                         \
  int KV_##Op(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,            \
              ConstType constants, uint32_t comps, uint32_t bits, uint32_t width,                \
              uint32_t pixelCount) {                                                             \
    return RunConstOp(KV_LAYOUTS(Op, 8, uint8_t, K8), KV_LAYOUTS(Op, 16, uint16_t, K16), dst,    \
                      dstRowBytes, src, srcRowBytes, constants, comps, bits, width, pixelCount); \
  }

// The painting kernels of one sample type (bin_buf.h).
template <class T>
struct PaintKernels;
// Only these two specialisations are defined, so PaintTyped with any other sample type does not
// compile.
template <>
struct PaintKernels<uint8_t> {
  static constexpr auto one = KV_PaintBinary8;
  static constexpr auto rgb = KV_PaintBinary8RGB;
  static constexpr auto rgba = KV_PaintBinary8RGBA;
  static constexpr auto comp = KV_PaintBinary8Comp;
};
template <>
struct PaintKernels<uint16_t> {
  static constexpr auto one = KV_PaintBinary16;
  static constexpr auto rgb = KV_PaintBinary16RGB;
  static constexpr auto rgba = KV_PaintBinary16RGBA;
  static constexpr auto comp = KV_PaintBinary16Comp;
};

template <class T>
int PaintTyped(void* dst, uint32_t comps, const void* pixel, uint32_t dstRowBytes,
               const uint8_t* mask, uint32_t bit, uint32_t maskRowBytes, uint32_t width,
               uint64_t pixelCount, int32_t mode) {
  using K = PaintKernels<T>;
  auto* d = static_cast<T*>(dst);
  auto* c = static_cast<const T*>(pixel);
  // The 1-, 3- and 4-component kernels share one signature and are chosen together. The any-count
  // kernel also takes comps.
  if (comps == 1 || comps == 3 || comps == 4) {
    const auto fn = comps == 1 ? K::one : comps == 3 ? K::rgb : K::rgba;
    return fn(d, c, dstRowBytes, mask, bit, maskRowBytes, width, pixelCount, mode);
  }
  return K::comp(d, comps, c, dstRowBytes, mask, bit, maskRowBytes, width, pixelCount, mode);
}

}  // namespace

int KV_DivideByConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                     const double* divisors, uint32_t comps, uint32_t bits, uint32_t width,
                     uint32_t pixelCount) {
  // A 32-bit depth always goes to the any-count kernel, whatever comps is. An empty call skips
  // this test and gets KV_OK from RunConstOp.
  if (width != 0 && pixelCount != 0 && DepthOf(bits) == DepthClass::k32)
    return KV_DivideByConst32Comp(static_cast<uint32_t*>(dst), dstRowBytes,
                                  static_cast<const uint32_t*>(src), srcRowBytes, divisors, comps,
                                  bits, width, pixelCount);
  return RunConstOp(KV_LAYOUTS(DivideByConst, 8, uint8_t, double),
                    KV_LAYOUTS(DivideByConst, 16, uint16_t, double), dst, dstRowBytes, src,
                    srcRowBytes, divisors, comps, bits, width, pixelCount);
}

// These operations have only 8- and 16-bit kernels, so other depths return KV_ERR_NOT_SUPPORTED.
KV_DEFINE_CONST_DISPATCH(MultiplyByConst, double, double, const double*)
KV_DEFINE_CONST_DISPATCH(SubtractConst, int32_t, int32_t, const int32_t*)
KV_DEFINE_CONST_DISPATCH(AddConst, int32_t, int32_t, const int32_t*)
KV_DEFINE_CONST_DISPATCH(AddConstWrap, int32_t, int32_t, const int32_t*)
KV_DEFINE_CONST_DISPATCH(MaxWithConst, uint8_t, uint16_t, const void*)
KV_DEFINE_CONST_DISPATCH(MinWithConst, uint8_t, uint16_t, const void*)

int KV_PaintBinaryFromPtr(void* dst, uint32_t comps, uint32_t bits, const void* pixel,
                          uint32_t dstRowBytes, const uint8_t* mask, uint32_t maskBitOffset,
                          uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,
                          int32_t mode) {
  // Empty input returns KV_OK before the pointers are checked, even when they are null.
  if (width == 0 || pixelCount == 0) return KV_OK;
  if (!dst || !pixel || !mask) return KV_ERR_ARGUMENT;
  // The bit offset is split into whole bytes and a bit within a byte; offset 13 moves mask on by 1
  // byte and leaves bit 5.
  mask += maskBitOffset / 8;
  const uint32_t bit = maskBitOffset % 8;
  switch (DepthOf(bits)) {
    case DepthClass::k8:
      return PaintTyped<uint8_t>(dst, comps, pixel, dstRowBytes, mask, bit, maskRowBytes, width,
                                 pixelCount, mode);
    case DepthClass::k16:
      return PaintTyped<uint16_t>(dst, comps, pixel, dstRowBytes, mask, bit, maskRowBytes, width,
                                  pixelCount, mode);
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
}

int KV_PaintBinary(void* dst, uint32_t comps, uint32_t bits, uint64_t colour, uint32_t dstRowBytes,
                   const uint8_t* mask, uint32_t maskBitOffset, uint32_t maskRowBytes,
                   uint32_t width, uint64_t pixelCount, int32_t mode) {
  if (width == 0 || pixelCount == 0) return KV_OK;
  // The colour is one pixel in 8 bytes: more components than that would be
  // read past it.
  const uint32_t sampleBytes = DepthOf(bits) == DepthClass::k16 ? 2 : 1;
  // The product is formed in 64 bits so it cannot wrap. 16-bit samples allow up to 4 components
  // and 8-bit up to 8; other depths count as one byte here and are then rejected by depth.
  if (uint64_t{comps} * sampleBytes > sizeof(colour)) return KV_ERR_ARGUMENT;
  // The kernels read the samples from colour's own bytes, so which part of the number becomes
  // which sample depends on the host's byte order.
  return KV_PaintBinaryFromPtr(dst, comps, bits, &colour, dstRowBytes, mask, maskBitOffset,
                               maskRowBytes, width, pixelCount, mode);
}
