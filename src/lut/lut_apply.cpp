/*
 * Implements the same-depth LUT kernels declared in lut_apply.h. Two macros stamp out seven plain
 * layouts per sample width, and each one forwards to the template Apply. Apply hands the row walk
 * to LutPerComponent with NoExposure in the exposure slot. The three 8-bit RGB exposure entry
 * points all go through ApplyExposure, passing null for any colour they do not test. The table
 * wrapper (FlatLut or EntryLut) and the component count (Comps<1>, <3>, <4> or the run-time
 * Comps<0>{comps}) decide how each sample is looked up.
 */
#include "lut/lut_apply.h"

#include "imaging/lut_kernel_core.h"

using namespace kv::detail;

namespace {

// Reorders the public argument list into LutPerComponent's, where b follows src directly and the
// row strides follow it.
template <class T, class N, class Table>
int Apply(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const Table& table, N n,
          uint32_t b, uint32_t width, uint32_t pixelCount) {
  return LutPerComponent(dst, dstRowBytes, src, b, srcRowBytes, n, table, NoExposure{}, width,
                         pixelCount);
}

int ApplyExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  const uint8_t* const* table, const uint8_t* over, const uint8_t* under,
                  uint32_t b, uint32_t width, uint32_t pixelCount) {
  // WithExposure calls the lambda with hasUnder and hasOver as compile-time values, so each
  // combination of colours gets its own RgbExposure instantiation; these kernels are always three
  // components over an entry table.
  return WithExposure(over, under, [&](auto hasUnder, auto hasOver) {
    const RgbExposure<hasUnder, hasOver> exposure(over, under, true);
    return LutPerComponent(dst, dstRowBytes, src, b, srcRowBytes, Comps<3>{},
                           EntryLut<uint8_t>{table}, exposure, width, pixelCount);
  });
}

}  // namespace

// One layout: Name, its table parameter and table type, its components.
#define KV_LUT_APPLY_LAYOUT(Name, T, TableArg, Table, N)                                        \
  int Name(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, TableArg table,    \
           uint32_t comps, uint32_t b, uint32_t width, uint32_t pixelCount) {                   \
    (void)comps;                                                                                \
    return Apply(dst, dstRowBytes, src, srcRowBytes, Table<T>{table}, N, b, width, pixelCount); \
  }
// The seven plain layouts of one sample width.
#define KV_LUT_APPLY_FAMILY(Bits, T)                                                          \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits, T, const T*, FlatLut, Comps<1>{})                    \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##RGB, T, const T* const*, EntryLut, Comps<3>{})       \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##RGBOneTable, T, const T*, FlatLut, Comps<3>{})       \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##RGBA, T, const T* const*, EntryLut, Comps<4>{})      \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##RGBAOneTable, T, const T*, FlatLut, Comps<4>{})      \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##Comp, T, const T* const*, EntryLut, Comps<0>{comps}) \
  KV_LUT_APPLY_LAYOUT(KV_LutApply##Bits##CompOneTable, T, const T*, FlatLut, Comps<0>{comps})

// Expands to KV_LutApply8, 8RGB, 8RGBOneTable, 8RGBA, 8RGBAOneTable, 8Comp and 8CompOneTable, and
// the next line does the same for uint16_t; OneTable and one-component kernels wrap the table as
// FlatLut, the rest as EntryLut.
KV_LUT_APPLY_FAMILY(8, uint8_t)
KV_LUT_APPLY_FAMILY(16, uint16_t)

int KV_LutApply8RGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                            uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                            const uint8_t* under, uint32_t, uint32_t b, uint32_t width,
                            uint32_t pixelCount) {
  // The unnamed uint32_t parameter holds the comps slot of the common signature; it is ignored
  // because these kernels are fixed at three components.
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, over, under, b, width,
                       pixelCount);
}
int KV_LutApply8RGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                        uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                        uint32_t, uint32_t b, uint32_t width, uint32_t pixelCount) {
  // Under colour passed as null, so only the over colour is tested.
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, over, nullptr, b, width,
                       pixelCount);
}
int KV_LutApply8RGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                         uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* under,
                         uint32_t, uint32_t b, uint32_t width, uint32_t pixelCount) {
  // Over colour passed as null, so only the under colour is tested.
  return ApplyExposure(dst, dstRowBytes, src, srcRowBytes, table, nullptr, under, b, width,
                       pixelCount);
}
