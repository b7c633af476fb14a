// LUT kernels with one source component: grey planes into grey, RGB or n
// components, and one component of an interleaved plane into byte pixels.

#include <new>
#include <vector>

#include "imaging/lut_kernel_core.h"
#include "imaging/lut_kernels.h"

using namespace kv::detail;

namespace {

// RGB output of one source component with the exposure colours present.
template <class TS, class Table>
int OneSourceRGB(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,
                 uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const Table& table,
                 const uint8_t* over, const uint8_t* under, uint32_t width, uint32_t pixelCount) {
  // WithExposure calls the lambda with hasUnder and hasOver usable as template arguments, so each
  // mix of present exposure colours gets its own OneSourceExposure instantiation. The lambda takes
  // them as under then over, the reverse of the over, under order in the call.
  return WithExposure(over, under, [&](auto hasUnder, auto hasOver) {
    // The exposure object gets the same sample mask that LutOneSource applies to srcBits, so both
    // agree on which values a source sample can hold.
    const OneSourceExposure<uint8_t, hasUnder, hasOver> exposure(over, under, table,
                                                                 SampleMask<TS>(srcBits));
    // The destination is fixed at three components, and whatever status LutOneSource returns is
    // passed back out through WithExposure unchanged.
    return LutOneSource(dst, Comps<3>{}, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp,
                        table, exposure, width, pixelCount);
  });
}

// Grey planes: one component, component 0.
template <class TS, class TD, class DN, class Table>
int Gray(TD* dst, DN dn, uint32_t dstRowBytes, const TS* src, uint32_t srcBits,
         uint32_t srcRowBytes, const Table& table, uint32_t width, uint32_t pixelCount) {
  // A grey plane is treated as an interleaved source with one component, and component 0 is read
  // from it. This lets it pass the same component checks as the multi-component kernels, with no
  // exposure colours.
  return LutOneSource(dst, dn, dstRowBytes, src, 1, srcBits, srcRowBytes, 0, table, NoExposure{},
                      width, pixelCount);
}

// Like Gray, but it reads any one component srcComp from a source interleaved with srcComps
// components, and always writes byte destinations.
template <class TS, class DN, class Table>
int OneComp(uint8_t* dst, DN dn, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,
            uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const Table& table,
            uint32_t width, uint32_t pixelCount) {
  return LutOneSource(dst, dn, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, table,
                      NoExposure{}, width, pixelCount);
}

// Scaled rendering through a temporary RGB table built for this call.
int Scaled(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcComps,
           uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const uint8_t* const* table,
           const uint8_t* over, double factor, const uint64_t* visible, uint32_t width,
           uint32_t pixelCount) {
  // An out-of-range component index is rejected before anything is built or written.
  if (srcComp >= srcComps) return KV_ERR_ARGUMENT;
  // An empty row, or fewer pixels than one row, writes nothing and counts as success.
  if (width == 0 || pixelCount < width) return KV_OK;
  // visible holds one bit per component, 64 per word. For srcComp 70 that is bit 6 of word 1. A
  // clear bit renders the component unscaled through the caller's table, with the over colour and
  // no under colour. A null visible scales every component.
  if (visible && !(visible[srcComp / 64] >> (srcComp % 64) & 1))
    return OneSourceRGB(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp,
                        EntryLut<uint8_t>{table}, over, nullptr, width, pixelCount);
  // There is one table entry for each value from 0 to the sample mask. A mask of 0x0FFF, for
  // example, gives 4096 entries, each with three bytes.
  const uint32_t entries = uint32_t{SampleMask<uint16_t>(srcBits)} + 1;
  // The factor becomes a gain in 1/255 steps, rounded to nearest. A factor of 1.0 gives 255.5, so
  // the gain is 255 and the entries come out unchanged. A factor of 2.0 gives a gain of 510.
  const double g = factor * 255 + 0.5;
  // The gain is clamped to 0..65536. With table bytes of at most 255, the product in the loop
  // stays at most 16,711,680 and fits in 32 bits. A negative or NaN factor fails g > 0 and gives
  // gain 0, which makes every entry 0.
  const uint32_t gain = g > 0 ? (g < 65536.0 ? static_cast<uint32_t>(g) : 65536u) : 0u;
  std::vector<uint8_t> rgb;
  // A failed allocation is reported as KV_ERR_NO_MEMORY instead of letting the exception leave the
  // kernel.
  try {
    rgb.resize(size_t{entries} * 3);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // The caller's table must have entries rows, indexed by value, each with at least three channel
  // bytes.
  for (uint32_t v = 0; v < entries; ++v)
    for (uint32_t c = 0; c < 3; ++c) {
      // The value is scaled and then divided back down by 255. With a gain of 510, an entry of 200
      // gives 400, and the next line clamps it to 255.
      const uint32_t e = table[v][c] * gain / 255;
      rgb[v * 3 + c] = static_cast<uint8_t>(e > 255 ? 255 : e);
    }
  // The over colour replaces the topmost entry after scaling, so the over colour itself is written
  // unscaled.
  if (over)
    for (uint32_t c = 0; c < 3; ++c) rgb[(entries - 1) * 3 + c] = over[c];
  // The lambda captures only this pointer. rgb outlives the call below, so the pointer stays valid
  // while LutOneSource runs.
  const uint8_t* entry = rgb.data();
  // The lookup takes the channel first and the value second, and reads the temporary table in the
  // same value-major layout it was filled in.
  return LutOneSource(
      dst, Comps<3>{}, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp,
      [entry](uint32_t c, uint32_t v) { return entry[v * 3 + c]; }, NoExposure{}, width,
      pixelCount);
}

}  // namespace

// A grey-source kernel: DstComps is the destination-count parameter (with
// its comma) where the count is variable, N the destination components.
#define KV_LUT_GRAY(Name, TS, TD, TableArg, Table, DstComps, N)                                \
  int Name(TD* dst, KV_UNPAREN DstComps uint32_t dstRowBytes, const TS* src, uint32_t srcBits, \
           uint32_t srcRowBytes, TableArg table, uint32_t width, uint32_t pixelCount) {        \
    return Gray(dst, N, dstRowBytes, src, srcBits, srcRowBytes, Table<TD>{table}, width,       \
                pixelCount);                                                                   \
  }
// The OneTable kernels wrap a single table pointer in FlatLut, and the others wrap a
// pointer-per-entry array in EntryLut. The Comp kernels take dstComps at run time through
// Comps<0>, while the RGB kernels fix three components.
KV_LUT_GRAY(KV_LutGray8ToRGB8OneTable, uint8_t, uint8_t, const uint8_t*, FlatLut, (), Comps<3>{})
KV_LUT_GRAY(KV_LutGray8ToRGB8, uint8_t, uint8_t, const uint8_t* const*, EntryLut, (), Comps<3>{})
KV_LUT_GRAY(KV_LutGray8ToComp8, uint8_t, uint8_t, const uint8_t* const*, EntryLut,
            (uint32_t dstComps, ), Comps<0>{dstComps})
KV_LUT_GRAY(KV_LutGray16ToRGB8, uint16_t, uint8_t, const uint8_t* const*, EntryLut, (), Comps<3>{})
KV_LUT_GRAY(KV_LutGray16ToRGB16, uint16_t, uint16_t, const uint16_t* const*, EntryLut, (),
            Comps<3>{})
KV_LUT_GRAY(KV_LutGray16ToComp16, uint16_t, uint16_t, const uint16_t* const*, EntryLut,
            (uint32_t dstComps, ), Comps<0>{dstComps})

// One RGB form of the one-component kernels: Colours are its colour
// parameters (each with its comma), Over and Under what it hands on.
#define KV_LUT_ONE_COMP_RGB_FORM(Name, TS, TableArg, Table, Colours, Over, Under)                  \
  int Name(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcComps, uint32_t srcBits, \
           uint32_t srcRowBytes, uint32_t srcComp, TableArg table,                                 \
           KV_UNPAREN Colours uint32_t width, uint32_t pixelCount) {                               \
    return OneSourceRGB(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp,            \
                        Table{table}, Over, Under, width, pixelCount);                             \
  }
// The plain, exposure, over and under forms over one table type.
#define KV_LUT_ONE_COMP_RGB(Name, TS, TableArg, Table)                                          \
  KV_LUT_ONE_COMP_RGB_FORM(Name, TS, TableArg, Table, (), nullptr, nullptr)                     \
  KV_LUT_ONE_COMP_RGB_FORM(Name##Exposure, TS, TableArg, Table,                                 \
                           (const uint8_t* over, const uint8_t* under, ), over, under)          \
  KV_LUT_ONE_COMP_RGB_FORM(Name##Over, TS, TableArg, Table, (const uint8_t* over, ), over,      \
                           nullptr)                                                             \
  KV_LUT_ONE_COMP_RGB_FORM(Name##Under, TS, TableArg, Table, (const uint8_t* under, ), nullptr, \
                           under)

#define KV_LUT_ONE_COMP_FAMILY(Bits, TS)                                                           \
  KV_LUT_ONE_COMP_RGB(KV_LutComp##Bits##ToRGBOneTable, TS, const uint8_t*, FlatLut<uint8_t>)       \
  KV_LUT_ONE_COMP_RGB(KV_LutComp##Bits##ToRGB, TS, const uint8_t* const*, EntryLut<uint8_t>)       \
  int KV_LutComp##Bits##ToGrayOneTable(uint8_t* dst, uint32_t dstRowBytes, const TS* src,          \
                                       uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,  \
                                       uint32_t srcComp, const uint8_t* table, uint32_t width,     \
                                       uint32_t pixelCount) {                                      \
    return OneComp(dst, Comps<1>{}, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp,     \
                   FlatLut<uint8_t>{table}, width, pixelCount);                                    \
  }                                                                                                \
  int KV_LutComp##Bits##ToCompOneTable(                                                            \
      uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,     \
      uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const uint8_t* table,              \
      uint32_t width, uint32_t pixelCount) {                                                       \
    return OneComp(dst, Comps<0>{dstComps}, dstRowBytes, src, srcComps, srcBits, srcRowBytes,      \
                   srcComp, FlatLut<uint8_t>{table}, width, pixelCount);                           \
  }                                                                                                \
  int KV_LutComp##Bits##ToComp(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,              \
                               const TS* src, uint32_t srcComps, uint32_t srcBits,                 \
                               uint32_t srcRowBytes, uint32_t srcComp,                             \
                               const uint8_t* const* table, uint32_t width, uint32_t pixelCount) { \
    return OneComp(dst, Comps<0>{dstComps}, dstRowBytes, src, srcComps, srcBits, srcRowBytes,      \
                   srcComp, EntryLut<uint8_t>{table}, width, pixelCount);                          \
  }

KV_LUT_ONE_COMP_FAMILY(8, uint8_t)
KV_LUT_ONE_COMP_FAMILY(16, uint16_t)

int KV_LutComp16ToRGBScaled(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                            uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                            uint32_t srcComp, const uint8_t* const* table, double factor,
                            const uint64_t* visible, uint32_t width, uint32_t pixelCount) {
  // With no over colour, the topmost entry keeps its scaled table value, and hidden components are
  // rendered with no exposure colours.
  return Scaled(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, table, nullptr,
                factor, visible, width, pixelCount);
}
// The over colour applies to both paths: it replaces the top entry of the scaled table, and hidden
// components pass it to the unscaled rendering.
int KV_LutComp16ToRGBScaledOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                uint32_t srcComp, const uint8_t* const* table, const uint8_t* over,
                                double factor, const uint64_t* visible, uint32_t width,
                                uint32_t pixelCount) {
  return Scaled(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, table, over, factor,
                visible, width, pixelCount);
}
