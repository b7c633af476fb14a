#pragma once

// Table display kernels: a rectangle of a plane of 1..255 components turned
// into RGB pixels (three destination values, stored blue, green, red)
// through a display LUT whose pLut holds one table per component. Each
// visible component's sample selects its entry; the entries of the visible
// components are combined channel by channel in ascending component order:
//  - 8-bit output with the screen table g_aScreenBlend (screen_blend.h);
//  - 16-bit output, 2..6 components, with S(a, x) = a + x - floor(a x / M),
//    M = 2^srcBits - 1;
//  - 16-bit output, any other count, with G(a, b) = trunc(a + b - sqrt(a b)
//    + 0.5).
// With no visible component the pixels are black.
//
// Names: KV_Lut<output>From<source>x<count>[Under|Over|Exposure]; U8 sources
// hold one byte a sample, U16 sources one 16-bit word (9..16 significant
// bits, srcBits). Samples are masked to their significant bits (8 for byte
// sources) before they index a table, so a sample with higher bits set never
// reads past a table of 2^bits entries.
//
// Exposure kinds (8-bit output): a visible component whose sample is 0
// (Under, with the under record) or the top value M (Over, with the over
// record) paints the whole pixel in its colour; the lowest such component
// wins, the under test before the over test. A record is 4 bytes: the colour
// for channels 0, 1, 2, then a flag byte; with the flag set, component c's
// colour is 255 minus the entry of its own top value. A null record marks
// nothing, so an Exposure kernel with one record null works as its Over or
// Under sibling, and with both null as the plain kernel.
//
// Arguments: tables is the LUT's pLut: one array of 2^bits entry pointers
// (table) for one component, else one such array per component (tables).
// visible holds bit c mod 64 of word c / 64 for each shown component (one
// component is always shown). Rows: pixelCount / width rows, row r at
// dst + r x dstRowBytes and src + r x srcRowBytes; only the first 3 x width
// values of a destination row are written. Each returns 0; -4 for more than
// 255 components or rows that overlap (nothing written).

#include <cstdint>

#define KV_DISPLAY_ID(...) __VA_ARGS__

// The four kinds of one kernel, Head being the parenthesised parameters
// before the exposure records.
#define KV_DECLARE_DISPLAY_KINDS(Name, Head)                                                       \
  int Name(KV_DISPLAY_ID Head, uint32_t width, uint32_t pixelCount);                               \
  int Name##Under(KV_DISPLAY_ID Head, const uint8_t* colour, uint32_t width, uint32_t pixelCount); \
  int Name##Over(KV_DISPLAY_ID Head, const uint8_t* colour, uint32_t width, uint32_t pixelCount);  \
  int Name##Exposure(KV_DISPLAY_ID Head, const uint8_t* over, const uint8_t* under,                \
                     uint32_t width, uint32_t pixelCount);

#define KV_DISPLAY_HEAD_U8X1                                                      \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes, \
   const uint8_t* const* table)
#define KV_DISPLAY_HEAD_U16X1                                                  \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, const uint8_t* const* table)
#define KV_DISPLAY_HEAD_U8XK                                                      \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes, \
   const uint8_t* const* const* tables, const uint64_t* visible)
#define KV_DISPLAY_HEAD_U8XN                                                                  \
  (uint8_t * dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t n, uint32_t srcRowBytes, \
   const uint8_t* const* const* tables, const uint64_t* visible)
#define KV_DISPLAY_HEAD_U16XK                                                  \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, const uint8_t* const* const* tables, const uint64_t* visible)
#define KV_DISPLAY_HEAD_U16XN                                                  \
  (uint8_t * dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits, \
   uint32_t srcRowBytes, uint32_t n, const uint8_t* const* const* tables, const uint64_t* visible)

KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x1, KV_DISPLAY_HEAD_U8X1)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x2, KV_DISPLAY_HEAD_U8XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x3, KV_DISPLAY_HEAD_U8XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x4, KV_DISPLAY_HEAD_U8XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x5, KV_DISPLAY_HEAD_U8XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8x6, KV_DISPLAY_HEAD_U8XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU8xN, KV_DISPLAY_HEAD_U8XN)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x1, KV_DISPLAY_HEAD_U16X1)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x2, KV_DISPLAY_HEAD_U16XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x3, KV_DISPLAY_HEAD_U16XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x4, KV_DISPLAY_HEAD_U16XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x5, KV_DISPLAY_HEAD_U16XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16x6, KV_DISPLAY_HEAD_U16XK)
KV_DECLARE_DISPLAY_KINDS(KV_LutRGB8FromU16xN, KV_DISPLAY_HEAD_U16XN)

// 16-bit output (three u16 values a pixel, 6 x width bytes of a row),
// without exposure colours.
int KV_LutRGB16FromU16x1(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                         uint32_t srcRowBytes, uint32_t srcBits, const uint16_t* const* table,
                         uint32_t width, uint32_t pixelCount);
#define KV_DECLARE_DISPLAY_RGB16(Name)                                                      \
  int Name(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,  \
           uint32_t srcBits, const uint16_t* const* const* tables, const uint64_t* visible, \
           uint32_t width, uint32_t pixelCount);
KV_DECLARE_DISPLAY_RGB16(KV_LutRGB16FromU16x2)
KV_DECLARE_DISPLAY_RGB16(KV_LutRGB16FromU16x3)
KV_DECLARE_DISPLAY_RGB16(KV_LutRGB16FromU16x4)
KV_DECLARE_DISPLAY_RGB16(KV_LutRGB16FromU16x5)
KV_DECLARE_DISPLAY_RGB16(KV_LutRGB16FromU16x6)
int KV_LutRGB16FromU16xN(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t n,
                         uint32_t srcRowBytes, uint32_t srcBits,
                         const uint16_t* const* const* tables, const uint64_t* visible,
                         uint32_t width, uint32_t pixelCount);

#undef KV_DECLARE_DISPLAY_RGB16
#undef KV_DECLARE_DISPLAY_KINDS
#undef KV_DISPLAY_HEAD_U8X1
#undef KV_DISPLAY_HEAD_U16X1
#undef KV_DISPLAY_HEAD_U8XK
#undef KV_DISPLAY_HEAD_U8XN
#undef KV_DISPLAY_HEAD_U16XK
#undef KV_DISPLAY_HEAD_U16XN
#undef KV_DISPLAY_ID
