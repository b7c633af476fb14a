#include "lut/lut_apply.h"

#include "imaging/lut_kernel_core.h"

using namespace kv::detail;

namespace {

template <class T, class N, class Table>
int Apply(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const Table& table,
          N n, uint32_t b, uint32_t width, uint32_t pixelCount) {
  return LutPerComponent(dst, dstRowBytes, src, b, srcRowBytes, n, table, NoExposure{}, width,
                         pixelCount);
}

int ApplyExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  const uint8_t* const* table, const uint8_t* over, const uint8_t* under,
                  uint32_t b, uint32_t width, uint32_t pixelCount) {
  return WithExposure(over, under, [&](auto hasUnder, auto hasOver) {
    const RgbExposure<hasUnder, hasOver> exposure(over, under, true);
    return LutPerComponent(dst, dstRowBytes, src, b, srcRowBytes, Comps<3>{},
                           EntryLut<uint8_t>{table}, exposure, width, pixelCount);
  });
}

}  // namespace

// The seven plain layouts of one sample width.
#define KV_LUT_APPLY_FAMILY(Bits, T)                                                             \
  int KV_LutApply##Bits(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,       \
                        const T* table, uint32_t, uint32_t b, uint32_t width,                   \
                        uint32_t pixelCount) {                                                  \
    return Apply(dst, dstRowBytes, src, srcRowBytes, FlatLut<T>{table}, Comps<1>{}, b, width,   \
                 pixelCount);                                                                   \
  }                                                                                             \
  int KV_LutApply##Bits##RGB(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,  \
                             const T* const* table, uint32_t, uint32_t b, uint32_t width,       \
                             uint32_t pixelCount) {                                             \
    return Apply(dst, dstRowBytes, src, srcRowBytes, EntryLut<T>{table}, Comps<3>{}, b, width,  \
                 pixelCount);                                                                   \
  }                                                                                             \
  int KV_LutApply##Bits##RGBOneTable(T* dst, uint32_t dstRowBytes, const T* src,                \
                                     uint32_t srcRowBytes, const T* table, uint32_t,            \
                                     uint32_t b, uint32_t width, uint32_t pixelCount) {         \
    return Apply(dst, dstRowBytes, src, srcRowBytes, FlatLut<T>{table}, Comps<3>{}, b, width,   \
                 pixelCount);                                                                   \
  }                                                                                             \
  int KV_LutApply##Bits##RGBA(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, \
                              const T* const* table, uint32_t, uint32_t b, uint32_t width,      \
                              uint32_t pixelCount) {                                            \
    return Apply(dst, dstRowBytes, src, srcRowBytes, EntryLut<T>{table}, Comps<4>{}, b, width,  \
                 pixelCount);                                                                   \
  }                                                                                             \
  int KV_LutApply##Bits##RGBAOneTable(T* dst, uint32_t dstRowBytes, const T* src,               \
                                      uint32_t srcRowBytes, const T* table, uint32_t,           \
                                      uint32_t b, uint32_t width, uint32_t pixelCount) {        \
    return Apply(dst, dstRowBytes, src, srcRowBytes, FlatLut<T>{table}, Comps<4>{}, b, width,   \
                 pixelCount);                                                                   \
  }                                                                                             \
  int KV_LutApply##Bits##Comp(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, \
                              const T* const* table, uint32_t comps, uint32_t b,                \
                              uint32_t width, uint32_t pixelCount) {                            \
    return Apply(dst, dstRowBytes, src, srcRowBytes, EntryLut<T>{table}, Comps<0>{comps}, b,    \
                 width, pixelCount);                                                            \
  }                                                                                             \
  int KV_LutApply##Bits##CompOneTable(T* dst, uint32_t dstRowBytes, const T* src,               \
                                      uint32_t srcRowBytes, const T* table, uint32_t comps,     \
                                      uint32_t b, uint32_t width, uint32_t pixelCount) {        \
    return Apply(dst, dstRowBytes, src, srcRowBytes, FlatLut<T>{table}, Comps<0>{comps}, b,     \
                 width, pixelCount);                                                            \
  }

KV_LUT_APPLY_FAMILY(8, uint8_t)
KV_LUT_APPLY_FAMILY(16, uint16_t)

int KV_LutApply8RGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                            uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                            const uint8_t* under, uint32_t, uint32_t b, uint32_t width,
                            uint32_t pixelCount) {
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, over, under, b, width,
                       pixelCount);
}
int KV_LutApply8RGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                        uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                        uint32_t, uint32_t b, uint32_t width, uint32_t pixelCount) {
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, over, nullptr, b, width,
                       pixelCount);
}
int KV_LutApply8RGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                         uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* under,
                         uint32_t, uint32_t b, uint32_t width, uint32_t pixelCount) {
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, nullptr, under, b, width,
                       pixelCount);
}
