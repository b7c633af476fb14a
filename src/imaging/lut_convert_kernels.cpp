// Depth-changing LUT kernels (16 -> 8, 8 -> 16, 16 -> 16): every component of
// each pixel through one LUT with one source component.

#include "imaging/lut_kernel_core.h"
#include "imaging/lut_kernels.h"

using namespace kv::detail;

namespace {

// Applies the table to every component with no exposure test; LutPerComponent masks each sample to
// srcBits before the lookup.
template <class TS, class TD, class N, class Table>
int Apply(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcBits, uint32_t srcRowBytes, N n,
          Table table, uint32_t width, uint32_t pixelCount) {
  // For fixed component counts an entry table may first be copied into one block when pixelCount
  // reaches the 2^srcBits entries; the Comp forms, whose count is known only at run time, use the
  // table as given.
  return LutPerComponent(dst, dstRowBytes, src, srcBits, srcRowBytes, n, table, NoExposure{}, width,
                         pixelCount);
}

// RGB with the exposure colours that are present; honourFlag false for the
// one-table over form, which paints the colour itself.
template <class TS, class Table>
int ApplyRGBExposure(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcBits,
                     uint32_t srcRowBytes, Table table, const uint8_t* over, const uint8_t* under,
                     bool honourFlag, uint32_t width, uint32_t pixelCount) {
  // WithExposure turns which colour pointers are non-null into compile-time flags, passed in the
  // order (under, over), so an absent colour is never tested.
  return WithExposure(over, under, [&](auto hasUnder, auto hasOver) {
    // The colours are resolved once, into one 3-byte colour for each component that can hit,
    // rather than per pixel.
    const RgbExposure<hasUnder, hasOver> exposure(over, under, honourFlag);
    return LutPerComponent(dst, dstRowBytes, src, srcBits, srcRowBytes, Comps<3>{}, table, exposure,
                           width, pixelCount);
  });
}

}  // namespace

// One layout: Name, its table parameter and table type, its components and
// (with its comma) the component-count parameter of the n-component kernels.
#define KV_LUT_CONVERT_LAYOUT(Name, TS, TD, TableArg, Table, N, CompsParam)                      \
  int Name(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcBits, uint32_t srcRowBytes, \
           TableArg table, KV_UNPAREN CompsParam uint32_t width, uint32_t pixelCount) {          \
    return Apply(dst, dstRowBytes, src, srcBits, srcRowBytes, N, Table<TD>{table}, width,        \
                 pixelCount);                                                                    \
  }
// The seven layouts of one source/destination depth pair.
#define KV_LUT_CONVERT_FAMILY(Pair, TS, TD)                                                      \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair, TS, TD, const TD*, FlatLut, Comps<1>{}, ())           \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##RGB, TS, TD, const TD* const*, EntryLut, Comps<3>{},  \
                        ())                                                                      \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##RGBOneTable, TS, TD, const TD*, FlatLut, Comps<3>{},  \
                        ())                                                                      \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##RGBA, TS, TD, const TD* const*, EntryLut, Comps<4>{}, \
                        ())                                                                      \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##RGBAOneTable, TS, TD, const TD*, FlatLut, Comps<4>{}, \
                        ())                                                                      \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##Comp, TS, TD, const TD* const*, EntryLut,             \
                        Comps<0>{comps}, (uint32_t comps, ))                                     \
  KV_LUT_CONVERT_LAYOUT(KV_LutApply##Pair##CompOneTable, TS, TD, const TD*, FlatLut,             \
                        Comps<0>{comps}, (uint32_t comps, ))

// Each family line expands to seven kernels: the one-component form, RGB and RGBA with an entry or
// a flat table, and the Comp forms whose count arrives as Comps<0>{comps}; KV_UNPAREN unwraps
// CompsParam, so only those gain a comps parameter before width.
KV_LUT_CONVERT_FAMILY(16To8, uint16_t, uint8_t)
KV_LUT_CONVERT_FAMILY(8To16, uint8_t, uint16_t)
KV_LUT_CONVERT_FAMILY(16To16, uint16_t, uint16_t)

int KV_LutApply16To8RGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                                const uint8_t* over, const uint8_t* under, uint32_t width,
                                uint32_t pixelCount) {
  // With srcBits 12 the maximum is 4095: for a pixel (4095, 0, 100) the tests start at component
  // 2, so component 1 at 0 writes the under colour before component 0 at the maximum is reached; a
  // flagged colour becomes (255, 0, 255) for that hit.
  return ApplyRGBExposure(dst, dstRowBytes, src, srcBits, srcRowBytes, EntryLut<uint8_t>{table},
                          over, under, true, width, pixelCount);
}
// Only the test for the maximum runs; the same pixel would hit at component 0 and take the over
// colour, or (0, 255, 255) when it is flagged.
int KV_LutApply16To8RGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                            uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                            const uint8_t* over, uint32_t width, uint32_t pixelCount) {
  return ApplyRGBExposure(dst, dstRowBytes, src, srcBits, srcRowBytes, EntryLut<uint8_t>{table},
                          over, nullptr, true, width, pixelCount);
}
// Only the test for 0 runs, so samples at the maximum go through the table.
int KV_LutApply16To8RGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                             uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                             const uint8_t* under, uint32_t width, uint32_t pixelCount) {
  return ApplyRGBExposure(dst, dstRowBytes, src, srcBits, srcRowBytes, EntryLut<uint8_t>{table},
                          nullptr, under, true, width, pixelCount);
}
// With honourFlag false, any pixel with a component at the maximum takes the over colour bytes as
// given, whatever its flag byte holds.
int KV_LutApply16To8RGBOneTableOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                    uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                                    const uint8_t* over, uint32_t width, uint32_t pixelCount) {
  return ApplyRGBExposure(dst, dstRowBytes, src, srcBits, srcRowBytes, FlatLut<uint8_t>{table},
                          over, nullptr, false, width, pixelCount);
}
