// Dispatchers of the LUT application kernels.

#include "base/result_codes.h"
#include "imaging/dispatch_depth.h"
#include "imaging/dispatch_lut_tables.h"
#include "imaging/lut_kernels.h"
#include "imaging/pixel_dispatch.h"
#include "lut/lut_apply.h"

using namespace kv::detail;

namespace {

// Exposure colours are handed to kernels as byte arrays at every depth. A null colour stays null,
// and the selectors use that to mean "no colour".
const uint8_t* Colour(const void* c) {
  return static_cast<const uint8_t*>(c);
}

// Same-depth kernels of one sample type (lut_apply.h).
template <class T>
struct SameDepth;
// These are the kernels for 8-bit samples in and out. ApplySameDepth chooses among them by the
// LUT's destination component count and the image's component count.
template <>
struct SameDepth<uint8_t> {
  static constexpr auto oneRgb = KV_LutApply8RGBOneTable;
  static constexpr auto oneRgba = KV_LutApply8RGBAOneTable;
  static constexpr auto oneComp = KV_LutApply8CompOneTable;
  static constexpr auto rgb = KV_LutApply8RGB;
  static constexpr auto rgba = KV_LutApply8RGBA;
  static constexpr auto comp = KV_LutApply8Comp;
};
// This is the same kernel set for 16-bit samples in and out, so one template body serves both
// depths.
template <>
struct SameDepth<uint16_t> {
  static constexpr auto oneRgb = KV_LutApply16RGBOneTable;
  static constexpr auto oneRgba = KV_LutApply16RGBAOneTable;
  static constexpr auto oneComp = KV_LutApply16CompOneTable;
  static constexpr auto rgb = KV_LutApply16RGB;
  static constexpr auto rgba = KV_LutApply16RGBA;
  static constexpr auto comp = KV_LutApply16Comp;
};

// A LUT with one destination component is a single flat table applied to every component. Any
// other LUT must give one entry table per component, and its uiDstComp must equal comps.
template <class T>
int ApplySameDepth(void* dstV, uint32_t dstRowBytes, const void* srcV, uint32_t srcRowBytes,
                   const SKvLut& lut, uint32_t comps, uint32_t bits, uint32_t width,
                   uint32_t pixelCount) {
  using K = SameDepth<T>;
  auto* dst = static_cast<T*>(dstV);
  auto* src = static_cast<const T*>(srcV);
  if (lut.uiDstComp == 1) {
    const T* t = FlatTable<T>(lut);
    // FlatTable returns null unless the layout is flat, so a one-destination-component LUT stored
    // another way is refused.
    if (!t) return KV_ERR_NOT_SUPPORTED;
    // Three components take the RGB kernel and four take RGBA. Every other count, including 1 and
    // 2, takes the general kernel.
    const auto fn = comps == 3 ? K::oneRgb : comps == 4 ? K::oneRgba : K::oneComp;
    return fn(dst, dstRowBytes, src, srcRowBytes, t, comps, bits, width, pixelCount);
  }
  const T* const* e = EntryTable<T>(lut, 0);
  // EntryTable asks for component 0, which for a shared or per-component layout is its first
  // table. For example, a LUT with 3 destination components applied to a 4-component image is
  // refused.
  if (!e || lut.uiDstComp != comps) return KV_ERR_NOT_SUPPORTED;
  // The exposure check is compile-time so that the 16-bit build never names the 8-bit exposure
  // kernel. Exposure colours therefore only change the kernel for 8-bit RGB.
  if constexpr (sizeof(T) == 1) {
    if (comps == 3 && (lut.pOverExpColor || lut.pUnderExpColor))
      return KV_LutApply8RGBExposure(dst, dstRowBytes, src, srcRowBytes, e,
                                     Colour(lut.pOverExpColor), Colour(lut.pUnderExpColor), comps,
                                     bits, width, pixelCount);
  }
  const auto fn = comps == 3 ? K::rgb : comps == 4 ? K::rgba : K::comp;
  return fn(dst, dstRowBytes, src, srcRowBytes, e, comps, bits, width, pixelCount);
}

// Depth-changing kernels of one depth pair (lut_kernels.h).
template <class TD, class TS>
struct Pair;
// The macro builds a Pair specialisation by pasting Name into each kernel name. For example, Name
// 16To8 gives KV_LutApply16To8RGB and KV_LutApply16To8CompOneTable.
#define KV_PAIR(TD, TS, Name)                                        \
  template <>                                                        \
  struct Pair<TD, TS> {                                              \
    static constexpr auto flat = KV_LutApply##Name;                  \
    static constexpr auto oneRgb = KV_LutApply##Name##RGBOneTable;   \
    static constexpr auto oneRgba = KV_LutApply##Name##RGBAOneTable; \
    static constexpr auto oneComp = KV_LutApply##Name##CompOneTable; \
    static constexpr auto rgb = KV_LutApply##Name##RGB;              \
    static constexpr auto rgba = KV_LutApply##Name##RGBA;            \
    static constexpr auto comp = KV_LutApply##Name##Comp;            \
  };
// Only these three depth pairs exist. Equal bit counts are sent to KV_LutApply by
// KV_LutApplyConvert before a pair is chosen.
KV_PAIR(uint8_t, uint16_t, 16To8)
KV_PAIR(uint16_t, uint8_t, 8To16)
KV_PAIR(uint16_t, uint16_t, 16To16)
#undef KV_PAIR

template <class TD, class TS>
int ApplyPair(void* dstV, uint32_t dstRowBytes, const void* srcV, uint32_t srcBits,
              uint32_t srcRowBytes, const SKvLut& lut, uint32_t comps, uint32_t width,
              uint32_t pixelCount) {
  using K = Pair<TD, TS>;
  auto* dst = static_cast<TD*>(dstV);
  auto* src = static_cast<const TS*>(srcV);
  // This is true only for the 8-bit-destination pair, the only pair with exposure kernels.
  constexpr bool k16To8 = sizeof(TD) == 1;
  if (lut.uiDstComp == 1) {
    const TD* t = FlatTable<TD>(lut);
    if (!t) return KV_ERR_NOT_SUPPORTED;
    // One component takes the flat kernel, which has no component-count parameter.
    if (comps == 1)
      return K::flat(dst, dstRowBytes, src, srcBits, srcRowBytes, t, width, pixelCount);
    if (comps == 3) {
      if constexpr (k16To8) {
        // On the flat RGB path only an over-exposure colour selects its own kernel. An
        // under-exposure colour on its own takes the plain kernel.
        if (lut.pOverExpColor)
          return KV_LutApply16To8RGBOneTableOver(dst, dstRowBytes, src, srcBits, srcRowBytes, t,
                                                 Colour(lut.pOverExpColor), width, pixelCount);
      }
      return K::oneRgb(dst, dstRowBytes, src, srcBits, srcRowBytes, t, width, pixelCount);
    }
    if (comps == 4)
      return K::oneRgba(dst, dstRowBytes, src, srcBits, srcRowBytes, t, width, pixelCount);
    return K::oneComp(dst, dstRowBytes, src, srcBits, srcRowBytes, t, comps, width, pixelCount);
  }
  const TD* const* e = EntryTable<TD>(lut, 0);
  // Entry tables must cover exactly the image's components.
  if (!e || lut.uiDstComp != comps || comps == 1) return KV_ERR_NOT_SUPPORTED;
  if (comps == 3) {
    if constexpr (k16To8) {
      // Either exposure colour selects the exposure kernel, which receives both pointers, one of
      // which may be null.
      if (lut.pOverExpColor || lut.pUnderExpColor)
        return KV_LutApply16To8RGBExposure(dst, dstRowBytes, src, srcBits, srcRowBytes, e,
                                           Colour(lut.pOverExpColor), Colour(lut.pUnderExpColor),
                                           width, pixelCount);
    }
    return K::rgb(dst, dstRowBytes, src, srcBits, srcRowBytes, e, width, pixelCount);
  }
  if (comps == 4) return K::rgba(dst, dstRowBytes, src, srcBits, srcRowBytes, e, width, pixelCount);
  return K::comp(dst, dstRowBytes, src, srcBits, srcRowBytes, e, comps, width, pixelCount);
}

// One-component kernels of one source type (lut_kernels.h).
template <class TS>
struct OneComp;
// The macro builds a OneComp specialisation from the source bit count. For example, Bits 16 gives
// KV_LutComp16ToRGB. ApplyOneComp always writes 8-bit destinations.
#define KV_ONE_COMP(TS, Bits)                                                       \
  template <>                                                                       \
  struct OneComp<TS> {                                                              \
    static constexpr auto gray = KV_LutComp##Bits##ToGrayOneTable;                  \
    static constexpr auto oneRgb = KV_LutComp##Bits##ToRGBOneTable;                 \
    static constexpr auto oneRgbExposure = KV_LutComp##Bits##ToRGBOneTableExposure; \
    static constexpr auto oneRgbOver = KV_LutComp##Bits##ToRGBOneTableOver;         \
    static constexpr auto oneRgbUnder = KV_LutComp##Bits##ToRGBOneTableUnder;       \
    static constexpr auto oneComp = KV_LutComp##Bits##ToCompOneTable;               \
    static constexpr auto rgb = KV_LutComp##Bits##ToRGB;                            \
    static constexpr auto rgbExposure = KV_LutComp##Bits##ToRGBExposure;            \
    static constexpr auto rgbOver = KV_LutComp##Bits##ToRGBOver;                    \
    static constexpr auto rgbUnder = KV_LutComp##Bits##ToRGBUnder;                  \
    static constexpr auto comp = KV_LutComp##Bits##ToComp;                          \
  };
KV_ONE_COMP(uint8_t, 8)
KV_ONE_COMP(uint16_t, 16)
#undef KV_ONE_COMP

// The RGB kernel of a table with each exposure colour in its own role.
template <class Table, class Plain, class Exposure, class Over, class Under, class... Head>
int WithColours(const SKvLut& lut, Table t, Plain plain, Exposure both, Over over, Under under,
                uint32_t width, uint32_t pixelCount, Head... head) {
  const uint8_t* o = Colour(lut.pOverExpColor);
  const uint8_t* u = Colour(lut.pUnderExpColor);
  if (o && u) return both(head..., t, o, u, width, pixelCount);
  if (o) return over(head..., t, o, width, pixelCount);
  if (u) return under(head..., t, u, width, pixelCount);
  return plain(head..., t, width, pixelCount);
}

// Maps one chosen source component, srcComp of srcComps, into dstComps 8-bit components. Bad
// tables are reported as KV_ERR_ARGUMENT, not as unsupported.
template <class TS>
int ApplyOneComp(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const TS* src,
                 uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                 const SKvLut& lut, uint32_t width, uint32_t pixelCount) {
  using K = OneComp<TS>;
  // Only a LUT with one component on both sides uses a flat table.
  if (lut.uiSrcComp == 1 && lut.uiDstComp == 1) {
    const uint8_t* t = FlatTable<uint8_t>(lut);
    if (!t) return KV_ERR_ARGUMENT;
    if (dstComps == 3)
      return WithColours(lut, t, K::oneRgb, K::oneRgbExposure, K::oneRgbOver, K::oneRgbUnder, width,
                         pixelCount, dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes,
                         srcComp);
    if (dstComps == 1)
      return K::gray(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, t, width,
                     pixelCount);
    // Destinations other than grey or RGB use the general one-table kernel, which takes dstComps.
    return K::oneComp(dst, dstComps, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, t,
                      width, pixelCount);
  }
  const uint8_t* const* e = nullptr;
  // A LUT with one source component applies its only entry table whatever srcComp is. A LUT with
  // one table per source component uses srcComp's table. For example, srcComps 3, srcComp 2 and
  // uiSrcComp 3 take EntryTable(lut, 2).
  if (lut.uiSrcComp == 1 && lut.uiDstComp == dstComps) {
    e = EntryTable<uint8_t>(lut, 0);
  } else if (lut.uiSrcComp == srcComps && lut.uiDstComp == dstComps) {
    e = EntryTable<uint8_t>(lut, srcComp);
  }
  // The entry table is null when neither shape matched, when the layout has no entry tables, or
  // when srcComp is not below uiSrcComp.
  if (!e) return KV_ERR_ARGUMENT;
  if (dstComps == 3)
    return WithColours(lut, e, K::rgb, K::rgbExposure, K::rgbOver, K::rgbUnder, width, pixelCount,
                       dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp);
  // Every destination count other than 3, including 1, goes to the general kernel.
  return K::comp(dst, dstComps, dstRowBytes, src, srcComps, srcBits, srcRowBytes, srcComp, e, width,
                 pixelCount);
}

}  // namespace

int KV_LutApply(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                const SKvLut* lut, uint32_t comps, uint32_t bits, uint32_t width,
                uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // The LUT must have one source component, and its allocated shape must match its fields and
  // bits, before any table is taken.
  if (!lut || lut->uiSrcComp != 1 || !LutShapeIs(*lut, bits)) return KV_ERR_NOT_SUPPORTED;
  const DepthClass depth = DepthOf(bits, true);
  // The two depth classes must match, not the exact bit counts. For example, 10-bit samples with a
  // 12-bit LUT output are both 16-bit and accepted, while 8 in and 16 out is refused.
  if (DepthOf(lut->uiDstBpc, true) != depth) return KV_ERR_NOT_SUPPORTED;
  if (depth == DepthClass::k8)
    return ApplySameDepth<uint8_t>(dst, dstRowBytes, src, srcRowBytes, *lut, comps, bits, width,
                                   pixelCount);
  if (depth == DepthClass::k16)
    return ApplySameDepth<uint16_t>(dst, dstRowBytes, src, srcRowBytes, *lut, comps, bits, width,
                                    pixelCount);
  // This is reached when both sides are 32-bit or unclassed, such as 24 bits or 0 bits.
  return KV_ERR_NOT_SUPPORTED;
}

int KV_LutApplyConvert(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                       uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t comps,
                       uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  if (dstBits == srcBits)
    return KV_LutApply(dst, dstRowBytes, src, srcRowBytes, lut, comps, dstBits, width, pixelCount);
  if (!lut || lut->uiSrcComp != 1 || lut->uiDstBpc != dstBits || !LutShapeIs(*lut, srcBits))
    return KV_ERR_NOT_SUPPORTED;
  // byteBelow9 puts 1..8 bits in the 8-bit class. For example, a 4-bit source into a 12-bit
  // destination takes the 8To16 pair.
  const DepthClass d = DepthOf(dstBits, true), s = DepthOf(srcBits, true);
  if (d == DepthClass::k8 && s == DepthClass::k16)
    return ApplyPair<uint8_t, uint16_t>(dst, dstRowBytes, src, srcBits, srcRowBytes, *lut, comps,
                                        width, pixelCount);
  if (d == DepthClass::k16 && s == DepthClass::k8)
    return ApplyPair<uint16_t, uint8_t>(dst, dstRowBytes, src, srcBits, srcRowBytes, *lut, comps,
                                        width, pixelCount);
  if (d == DepthClass::k16 && s == DepthClass::k16)
    return ApplyPair<uint16_t, uint16_t>(dst, dstRowBytes, src, srcBits, srcRowBytes, *lut, comps,
                                         width, pixelCount);
  return KV_ERR_NOT_SUPPORTED;
}

int KV_LutApplyMono(void* dstV, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                    const void* srcV, uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut,
                    uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  const DepthClass s = DepthOf(srcBits), d = DepthOf(dstBits);
  const bool byteToByte = s == DepthClass::k8 && d == DepthClass::k8;
  const bool wordToWord = s == DepthClass::k16 && d == DepthClass::k16;
  // Three pairs are served: 8 to 8, 16 to 16 and 16 to 8. An 8-bit to 16-bit request and any
  // source under 8 bits are refused, because byteBelow9 is false here.
  if (!byteToByte && !wordToWord && !(s == DepthClass::k16 && d == DepthClass::k8))
    return KV_ERR_NOT_SUPPORTED;
  // The depths are tested first, so an unsupported pair reports KV_ERR_NOT_SUPPORTED even when the
  // LUT is null.
  if (!lut) return KV_ERR_ARGUMENT;
  // Every table is indexed by srcBits-bit samples and holds dstBits values.
  if (lut->uiSrcComp != 1 || lut->uiDstBpc != dstBits || !LutShapeIs(*lut, srcBits))
    return KV_ERR_ARGUMENT;
  // All four views of the buffers are made up front. Each branch below uses only the pair that
  // matches its depth test.
  auto* d8 = static_cast<uint8_t*>(dstV);
  auto* d16 = static_cast<uint16_t*>(dstV);
  auto* s8 = static_cast<const uint8_t*>(srcV);
  auto* s16 = static_cast<const uint16_t*>(srcV);
  if (lut->uiDstComp == 1) {
    if (byteToByte && dstComps == 3)
      return KV_LutGray8ToRGB8OneTable(d8, dstRowBytes, s8, srcBits, srcRowBytes,
                                       FlatTable<uint8_t>(*lut), width, pixelCount);
    if (byteToByte)  // grey to grey, whatever dstComps says
      return KV_LutApply8(d8, dstRowBytes, s8, srcRowBytes, FlatTable<uint8_t>(*lut), 1, srcBits,
                          width, pixelCount);
    if (wordToWord)  // masked to the table's source bits
      return KV_LutApply16(d16, dstRowBytes, s16, srcRowBytes, FlatTable<uint16_t>(*lut), 1,
                           srcBits, width, pixelCount);
    // With a flat table, 16-bit to 8-bit has no kernel.
    return KV_ERR_ARGUMENT;
  }
  // Entry tables must give exactly one output per destination component.
  if (lut->uiDstComp != dstComps) return KV_ERR_ARGUMENT;
  if (byteToByte && dstComps == 3)
    return KV_LutGray8ToRGB8(d8, dstRowBytes, s8, srcBits, srcRowBytes,
                             EntryTable<uint8_t>(*lut, 0), width, pixelCount);
  if (byteToByte)
    return KV_LutGray8ToComp8(d8, dstComps, dstRowBytes, s8, srcBits, srcRowBytes,
                              EntryTable<uint8_t>(*lut, 0), width, pixelCount);
  if (wordToWord && dstComps == 3)
    return KV_LutGray16ToRGB16(d16, dstRowBytes, s16, srcBits, srcRowBytes,
                               EntryTable<uint16_t>(*lut, 0), width, pixelCount);
  if (wordToWord)
    return KV_LutGray16ToComp16(d16, dstComps, dstRowBytes, s16, srcBits, srcRowBytes,
                                EntryTable<uint16_t>(*lut, 0), width, pixelCount);
  // What is left is 16-bit to 8-bit, and only its RGB destination has a kernel.
  if (dstComps == 3)
    return KV_LutGray16ToRGB8(d8, dstRowBytes, s16, srcBits, srcRowBytes,
                              EntryTable<uint8_t>(*lut, 0), width, pixelCount);
  return KV_ERR_ARGUMENT;
}

int KV_LutApplyOneComp(void* dst, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                       const void* src, uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                       uint32_t srcComp, const SKvLut* lut, uint32_t width, uint32_t pixelCount) {
  if (NoPixels(width, pixelCount)) return KV_OK;
  // The LUT's field depths must equal the request's on both sides before anything else is checked.
  if (!lut || lut->uiSrcBpc != srcBits || lut->uiDstBpc != dstBits) return KV_ERR_ARGUMENT;
  // The destination is always written as bytes, so only destination depths below 9 pass.
  if (dstBits >= 9) return KV_ERR_NOT_SUPPORTED;
  const DepthClass s = DepthOf(srcBits, true);
  // Sources of 1..16 bits pass. 1..8 bits read bytes and 9..16 bits read 16-bit words.
  if (s == DepthClass::kNone || s == DepthClass::k32) return KV_ERR_NOT_SUPPORTED;
  if (!LutShapeIs(*lut, srcBits)) return KV_ERR_ARGUMENT;
  auto* d = static_cast<uint8_t*>(dst);
  if (s == DepthClass::k8)
    return ApplyOneComp(d, dstComps, dstRowBytes, static_cast<const uint8_t*>(src), srcComps,
                        srcBits, srcRowBytes, srcComp, *lut, width, pixelCount);
  // Only the 16-bit class reaches this line, so the source is read as 16-bit words.
  return ApplyOneComp(d, dstComps, dstRowBytes, static_cast<const uint16_t*>(src), srcComps,
                      srcBits, srcRowBytes, srcComp, *lut, width, pixelCount);
}
