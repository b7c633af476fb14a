/*
 * Defines the exported table display kernels as thin forwarders into DisplayKernel, which walks
 * the rows, looks up each sample's entries and folds them. Each source layout has one wrapper in
 * the anonymous namespace: byte or 16-bit samples, with one component, a fixed two to six, or a
 * runtime count. The wrapper fixes the sample bits and the Comps count. The macros then stamp out
 * the plain, Under, Over and Exposure kinds of each layout; these kinds differ only in which
 * exposure record pointers are null. The 16-bit output kernels call DisplayKernel directly with
 * both records null, picking ScreenFold16 or RootFold16 by count.
 */
#include "lut/display_kernels.h"

#include "lut/display_kernel_core.h"

using kv::detail::Comps;
using kv::detail::DisplayKernel;

namespace {

using Table8 = const uint8_t* const*;
using Tables8 = const uint8_t* const* const*;
using Tables16 = const uint16_t* const* const*;
// The visible word for single-component kernels: bit 0 is set, so component 0 is shown. Its
// address goes where the multi-component kernels pass the caller's visible array.
constexpr uint64_t kShowOne = 1;

// One core per source layout; the named kinds below differ only in the
// exposure records they hand on.
template <class TS, class N>
int Rgb8(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t bits, uint32_t srcRowBytes,
         N n, Tables8 tables, const uint64_t* visible, const uint8_t* over, const uint8_t* under,
         uint32_t width, uint32_t pixelCount) {
  // ScreenFold8 selects 8-bit output. DisplayKernel's result (0, or -4 with nothing written)
  // passes straight back to the caller.
  return DisplayKernel<kv::detail::ScreenFold8>(dst, dstRowBytes, src, bits, srcRowBytes, n, tables,
                                                visible, over, under, width, pixelCount);
}

int U8x1(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes, Table8 table,
         const uint8_t* over, const uint8_t* under, uint32_t width, uint32_t pixelCount) {
  // Byte sources always have 8 significant bits. &table turns the single table array into a
  // one-element list of component tables, the Tables8 form the core reads.
  return Rgb8(dst, dstRowBytes, src, 8, srcRowBytes, Comps<1>{}, &table, &kShowOne, over, under,
              width, pixelCount);
}

int U16x1(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
          uint32_t srcRowBytes, Table8 table, const uint8_t* over, const uint8_t* under,
          uint32_t width, uint32_t pixelCount) {
  // srcBits goes on unchanged; the core masks each sample to that many bits before it indexes a
  // table.
  return Rgb8(dst, dstRowBytes, src, srcBits, srcRowBytes, Comps<1>{}, &table, &kShowOne, over,
              under, width, pixelCount);
}

template <int K>
int U8xK(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
         Tables8 tables, const uint64_t* visible, const uint8_t* over, const uint8_t* under,
         uint32_t width, uint32_t pixelCount) {
  // Comps<K>{} fixes the component count at compile time, so each K from 2 to 6 gets its own
  // instantiation of the core loop.
  return Rgb8(dst, dstRowBytes, src, 8, srcRowBytes, Comps<K>{}, tables, visible, over, under,
              width, pixelCount);
}

int U8xN(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t n, uint32_t srcRowBytes,
         Tables8 tables, const uint64_t* visible, const uint8_t* over, const uint8_t* under,
         uint32_t width, uint32_t pixelCount) {
  // Comps<0>{n} carries the count at run time. Per the header, counts above 255 make the core
  // return -4.
  return Rgb8(dst, dstRowBytes, src, 8, srcRowBytes, Comps<0>{n}, tables, visible, over, under,
              width, pixelCount);
}

template <int K>
int U16xK(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
          uint32_t srcRowBytes, Tables8 tables, const uint64_t* visible, const uint8_t* over,
          const uint8_t* under, uint32_t width, uint32_t pixelCount) {
  return Rgb8(dst, dstRowBytes, src, srcBits, srcRowBytes, Comps<K>{}, tables, visible, over, under,
              width, pixelCount);
}

int U16xN(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
          uint32_t srcRowBytes, uint32_t n, Tables8 tables, const uint64_t* visible,
          const uint8_t* over, const uint8_t* under, uint32_t width, uint32_t pixelCount) {
  // Unlike U8xN, n follows srcRowBytes here. The HEAD and ARGS macros below must keep each
  // wrapper's own parameter order.
  return Rgb8(dst, dstRowBytes, src, srcBits, srcRowBytes, Comps<0>{n}, tables, visible, over,
              under, width, pixelCount);
}

}  // namespace

// Strips one pair of parentheses, so a parenthesised HEAD or ARGS list expands into a bare
// parameter or argument list.
#define KV_ID(...) __VA_ARGS__
// Each use defines four exported functions with the same leading parameters. The plain kind passes
// both records null; Under passes its colour as the under record; Over passes it as the over
// record; Exposure passes both. A null record marks nothing, so the four differ only in which
// exposure tests can fire.
#define KV_DEFINE_DISPLAY_KINDS(Name, Head, Core, Args)                                     \
  int Name(KV_ID Head, uint32_t width, uint32_t pixelCount) {                               \
    return Core(KV_ID Args, nullptr, nullptr, width, pixelCount);                           \
  }                                                                                         \
  int Name##Under(KV_ID Head, const uint8_t* colour, uint32_t width, uint32_t pixelCount) { \
    return Core(KV_ID Args, nullptr, colour, width, pixelCount);                            \
  }                                                                                         \
  int Name##Over(KV_ID Head, const uint8_t* colour, uint32_t width, uint32_t pixelCount) {  \
    return Core(KV_ID Args, colour, nullptr, width, pixelCount);                            \
  }                                                                                         \
  int Name##Exposure(KV_ID Head, const uint8_t* over, const uint8_t* under, uint32_t width, \
                     uint32_t pixelCount) {                                                 \
    return Core(KV_ID Args, over, under, width, pixelCount);                                \
  }

// Each HEAD lists typed parameters, and its ARGS lists the same names in the same order. Both must
// match the wrapper they feed and the declarations in display_kernels.h, or the definitions no
// longer match the header.
#define KV_HEAD_U8X1 \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes, Table8 table)
#define KV_ARGS_U8X1 (dst, dstRowBytes, src, srcRowBytes, table)
#define KV_HEAD_U16X1                                                          \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, Table8 table)
#define KV_ARGS_U16X1 (dst, dstRowBytes, src, srcBits, srcRowBytes, table)
#define KV_HEAD_U8XK                                                                              \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes, Tables8 tables, \
   const uint64_t* visible)
#define KV_ARGS_U8XK (dst, dstRowBytes, src, srcRowBytes, tables, visible)
#define KV_HEAD_U8XN                                                                          \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t n, uint32_t srcRowBytes, \
   Tables8 tables, const uint64_t* visible)
#define KV_ARGS_U8XN (dst, dstRowBytes, src, n, srcRowBytes, tables, visible)
#define KV_HEAD_U16XK                                                          \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, Tables8 tables, const uint64_t* visible)
#define KV_ARGS_U16XK (dst, dstRowBytes, src, srcBits, srcRowBytes, tables, visible)
#define KV_HEAD_U16XN                                                          \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, uint32_t n, Tables8 tables, const uint64_t* visible)
#define KV_ARGS_U16XN (dst, dstRowBytes, src, srcBits, srcRowBytes, n, tables, visible)

// Byte-source layouts come first, then 16-bit-source layouts. Each line yields Name, NameUnder,
// NameOver and NameExposure, fifty-six functions in all.
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x1, KV_HEAD_U8X1, U8x1, KV_ARGS_U8X1)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x2, KV_HEAD_U8XK, U8xK<2>, KV_ARGS_U8XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x3, KV_HEAD_U8XK, U8xK<3>, KV_ARGS_U8XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x4, KV_HEAD_U8XK, U8xK<4>, KV_ARGS_U8XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x5, KV_HEAD_U8XK, U8xK<5>, KV_ARGS_U8XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8x6, KV_HEAD_U8XK, U8xK<6>, KV_ARGS_U8XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU8xN, KV_HEAD_U8XN, U8xN, KV_ARGS_U8XN)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x1, KV_HEAD_U16X1, U16x1, KV_ARGS_U16X1)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x2, KV_HEAD_U16XK, U16xK<2>, KV_ARGS_U16XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x3, KV_HEAD_U16XK, U16xK<3>, KV_ARGS_U16XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x4, KV_HEAD_U16XK, U16xK<4>, KV_ARGS_U16XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x5, KV_HEAD_U16XK, U16xK<5>, KV_ARGS_U16XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16x6, KV_HEAD_U16XK, U16xK<6>, KV_ARGS_U16XK)
KV_DEFINE_DISPLAY_KINDS(KV_LutRGB8FromU16xN, KV_HEAD_U16XN, U16xN, KV_ARGS_U16XN)

int KV_LutRGB16FromU16x1(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                         uint32_t srcRowBytes, uint32_t srcBits, const uint16_t* const* table,
                         uint32_t width, uint32_t pixelCount) {
  // The exported order is srcRowBytes then srcBits, the reverse of the RGB8 U16 kinds; here it is
  // reordered into the core's src, bits, srcRowBytes order. Both records are null because 16-bit
  // output has no exposure colours.
  return DisplayKernel<kv::detail::ScreenFold16>(dst, dstRowBytes, src, srcBits, srcRowBytes,
                                                 Comps<1>{}, &table, &kShowOne, nullptr, nullptr,
                                                 width, pixelCount);
}

// Fixed counts 2 to 6 fold with ScreenFold16, the S(a, x) combination the header gives for M =
// 2^srcBits - 1.
#define KV_DEFINE_DISPLAY_RGB16(K)                                                                \
  int KV_LutRGB16FromU16x##K(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,            \
                             uint32_t srcRowBytes, uint32_t srcBits, Tables16 tables,             \
                             const uint64_t* visible, uint32_t width, uint32_t pixelCount) {      \
    return DisplayKernel<kv::detail::ScreenFold16>(dst, dstRowBytes, src, srcBits, srcRowBytes,   \
                                                   Comps<K>{}, tables, visible, nullptr, nullptr, \
                                                   width, pixelCount);                            \
  }
KV_DEFINE_DISPLAY_RGB16(2)
KV_DEFINE_DISPLAY_RGB16(3)
KV_DEFINE_DISPLAY_RGB16(4)
KV_DEFINE_DISPLAY_RGB16(5)
KV_DEFINE_DISPLAY_RGB16(6)

int KV_LutRGB16FromU16xN(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t n,
                         uint32_t srcRowBytes, uint32_t srcBits, Tables16 tables,
                         const uint64_t* visible, uint32_t width, uint32_t pixelCount) {
  // The runtime count folds with RootFold16 instead: the rounded a + b - sqrt(a b) combination
  // that the header assigns to counts outside 2..6.
  return DisplayKernel<kv::detail::RootFold16>(dst, dstRowBytes, src, srcBits, srcRowBytes,
                                               Comps<0>{n}, tables, visible, nullptr, nullptr,
                                               width, pixelCount);
}
