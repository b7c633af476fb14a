#pragma once

// Typed kernels that move samples between layouts without a lookup table.
// Raw-row convention (see pixel_rows.h): first pixel and row bytes of each
// buffer, a width in pixels and a pixel count (width x rows). Samples are
// bytes (8 bits), u16 (9..16 bits) or u32 (17..32 bits). Every kernel
// returns 0, or -4 when a buffer's rows overlap (row bytes shorter than a
// row or not a whole number of samples) or a component index lies outside
// its pixel; nothing is written then.

#include <cstdint>

// Fills and single components.
int KV_FillPixels8(uint8_t* dst, uint32_t comps, uint32_t rowBytes, const uint8_t* pixel,
                   uint32_t width, uint32_t pixelCount);
int KV_FillPixels16(uint16_t* dst, uint32_t comps, uint32_t rowBytes, const uint16_t* pixel,
                    uint32_t width, uint32_t pixelCount);
int KV_SetComponent8(uint8_t* dst, uint32_t comps, uint32_t rowBytes, uint32_t comp, uint8_t value,
                     uint32_t width, uint32_t pixelCount);
int KV_SetComponent16(uint16_t* dst, uint32_t comps, uint32_t rowBytes, uint32_t comp,
                      uint16_t value, uint32_t width, uint32_t pixelCount);
int KV_CopyComponent8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                      const uint8_t* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                      uint32_t width, uint32_t pixelCount);
int KV_CopyComponent16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                       const uint16_t* src, uint32_t srcComps, uint32_t srcRowBytes,
                       uint32_t srcComp, uint32_t width, uint32_t pixelCount);

// Grey expansion: the grey value into components 0..2 (RGB), 0..2 with
// component 3 zero (RGBA) or every one of dstComps components (Comp).
int KV_GrayToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint32_t width, uint32_t pixelCount);
int KV_GrayToRGB16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   uint32_t width, uint32_t pixelCount);
int KV_GrayToRGBA8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                   uint32_t width, uint32_t pixelCount);
int KV_GrayToRGBA16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                    uint32_t width, uint32_t pixelCount);
int KV_GrayToComp8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const uint8_t* src,
                   uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount);
int KV_GrayToComp16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const uint16_t* src,
                    uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount);

// Grey reduction. Without weights the rounded mean of the components. With
// weights (fractions of full scale) each given weight w becomes the integer
// W = floor(w x F + 0.5) in the sample width (F = 255 or 65535); the
// component without a weight takes F minus the others (wrapping); the grey
// value is the sum of floor(W_c x sample_c / F), wrapping in the sample
// width. RGB: weights of components 0 and 1 given; RGBA: 0..2; Comp:
// components 1..comps-1 (entry 0 is not read), component 0 takes the rest.
int KV_RGBToGray8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  const double* weights, uint32_t width, uint32_t pixelCount);
int KV_RGBToGray16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   const double* weights, uint32_t width, uint32_t pixelCount);
int KV_RGBAToGray8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                   const double* weights, uint32_t width, uint32_t pixelCount);
int KV_RGBAToGray16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                    const double* weights, uint32_t width, uint32_t pixelCount);
int KV_CompToGray8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t comps,
                   uint32_t srcRowBytes, const double* weights, uint32_t width,
                   uint32_t pixelCount);
int KV_CompToGray16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t comps,
                    uint32_t srcRowBytes, const double* weights, uint32_t width,
                    uint32_t pixelCount);

// Depth change by shifting (comps x width samples a row): widening fills the
// low bits with zeros, narrowing drops them; shift counts modulo 32.
int KV_ConvertBits16To8(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                        uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t pixelCount);
int KV_ConvertBits8To16(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes, const uint8_t* src,
                        uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t pixelCount);
int KV_ConvertBits16To16(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes, const uint16_t* src,
                         uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                         uint32_t pixelCount);
// In place: shift > 0 right, shift < 0 left by -shift.
int KV_ShiftBits16(uint16_t* data, uint32_t comps, uint32_t rowBytes, int32_t shift, uint32_t width,
                   uint32_t pixelCount);

// Storage-type casts, no scaling. The source type follows srcBits (0..8
// bytes, 9..16 u16, 17..32 u32; other depths write nothing). A wider source
// keeps its low bits, a narrower one is zero-extended.
int KV_CastTo8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
               uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo8RGB(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                  uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo8Comp(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                   uint32_t srcBits, uint32_t comps, uint32_t width, uint32_t pixelCount);
int KV_CastTo16(uint16_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo16RGB(uint16_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                   uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo16Comp(uint16_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                    uint32_t srcBits, uint32_t comps, uint32_t width, uint32_t pixelCount);
int KV_CastTo32(uint32_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo32RGB(uint32_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                   uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CastTo32Comp(uint32_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                    uint32_t srcBits, uint32_t comps, uint32_t width, uint32_t pixelCount);

// Repacking between three and four components: RGBA to RGB drops component
// 3, RGB to RGBA writes alpha into it.
int KV_RGBAToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint32_t width, uint32_t pixelCount);
int KV_RGBAToRGB16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   uint32_t width, uint32_t pixelCount);
int KV_RGBToRGBA8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint8_t alpha, uint32_t width, uint32_t pixelCount);
int KV_RGBToRGBA16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   uint16_t alpha, uint32_t width, uint32_t pixelCount);

// Comparisons. KV_CompareRows: -1, 0 or 1 as the first differing byte of the
// rows' ((bpc + 7) / 8) x comps x width bytes is smaller, absent or larger in
// a. The component comparisons: the first difference a - b of component
// aComp of a and bComp of b, else 0. Refused arguments give -4 (which for the
// component comparisons can also be a difference).
int KV_CompareRows(const uint8_t* a, uint32_t aRowBytes, const uint8_t* b, uint32_t bRowBytes,
                   uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount);
int KV_CompareComponent8(const uint8_t* a, uint32_t aComps, uint32_t aRowBytes, uint32_t aComp,
                         const uint8_t* b, uint32_t bComps, uint32_t bRowBytes, uint32_t bComp,
                         uint32_t width, uint32_t pixelCount);
int KV_CompareComponent16(const uint16_t* a, uint32_t aComps, uint32_t aRowBytes, uint32_t aComp,
                          const uint16_t* b, uint32_t bComps, uint32_t bRowBytes, uint32_t bComp,
                          uint32_t width, uint32_t pixelCount);

// Label-conditioned copies: a pixel (((bpc + 7) / 8) x comps bytes) is
// copied from src where the label buffer (one 8- or 16-bit label a pixel,
// rows of labelRowBytes) holds `label` (WhereNotLabel: where it does not);
// other pixels keep their values.
int KV_CopyPixelsWhereLabel8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                             uint32_t srcRowBytes, const uint8_t* labels, uint32_t labelRowBytes,
                             uint32_t label, uint32_t comps, uint32_t bpc, uint32_t width,
                             uint32_t pixelCount);
int KV_CopyPixelsWhereLabel16(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                              uint32_t srcRowBytes, const uint16_t* labels, uint32_t labelRowBytes,
                              uint32_t label, uint32_t comps, uint32_t bpc, uint32_t width,
                              uint32_t pixelCount);
int KV_CopyPixelsWhereNotLabel8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                uint32_t srcRowBytes, const uint8_t* labels, uint32_t labelRowBytes,
                                uint32_t label, uint32_t comps, uint32_t bpc, uint32_t width,
                                uint32_t pixelCount);
int KV_CopyPixelsWhereNotLabel16(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                 uint32_t srcRowBytes, const uint16_t* labels,
                                 uint32_t labelRowBytes, uint32_t label, uint32_t comps,
                                 uint32_t bpc, uint32_t width, uint32_t pixelCount);

// The same for one component: sample dstComp of each selected dst pixel
// (dstComps samples of ((bpc + 7) / 8) bytes) from sample srcComp of the src
// pixel; -4 for a component outside its pixel.
#define KV_DECLARE_LABEL_COMPONENT_COPY(Name, L)                                        \
  int Name(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,     \
           const uint8_t* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp, \
           const L* labels, uint32_t labelRowBytes, uint32_t label, uint32_t bpc,       \
           uint32_t width, uint32_t pixelCount);
KV_DECLARE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereLabel8, uint8_t)
KV_DECLARE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereLabel16, uint16_t)
KV_DECLARE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereNotLabel8, uint8_t)
KV_DECLARE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereNotLabel16, uint16_t)
#undef KV_DECLARE_LABEL_COMPONENT_COPY

// Every pixel whose comps samples all equal oldPixel becomes newPixel.
int KV_ReplacePixels8(uint8_t* data, uint32_t comps, uint32_t rowBytes, const uint8_t* newPixel,
                      const uint8_t* oldPixel, uint32_t width, uint32_t pixelCount);
int KV_ReplacePixels16(uint16_t* data, uint32_t comps, uint32_t rowBytes, const uint16_t* newPixel,
                       const uint16_t* oldPixel, uint32_t width, uint32_t pixelCount);

// Component copy between two significant depths: shifted left by the depth
// gain or right by the depth loss.
int KV_CopyComponentBits8To8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                             uint32_t dstComp, uint32_t dstBits, const uint8_t* src,
                             uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                             uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CopyComponentBits16To8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                              uint32_t dstComp, uint32_t dstBits, const uint16_t* src,
                              uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                              uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CopyComponentBits8To16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                              uint32_t dstComp, uint32_t dstBits, const uint8_t* src,
                              uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                              uint32_t srcBits, uint32_t width, uint32_t pixelCount);
int KV_CopyComponentBits16To16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                               uint32_t dstComp, uint32_t dstBits, const uint16_t* src,
                               uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                               uint32_t srcBits, uint32_t width, uint32_t pixelCount);

// Linear mapping of 32-bit samples, one record per component:
// d = (s x iMultiplier - iSubtrahend) / uiDivisor + uiOffset in unsigned
// 64-bit arithmetic; 16-bit results are limited to 2^dstBits - 1, 8-bit
// results keep their low byte. A divisor of 0 gives -4 with nothing written.
struct SKvLinearMap {
  int64_t iMultiplier;
  int64_t iSubtrahend;
  uint64_t uiDivisor;
  uint64_t uiOffset;
};
int KV_MapLinear32To8(uint8_t* dst, uint32_t dstRowBytes, const uint32_t* src, uint32_t srcRowBytes,
                      const SKvLinearMap* params, uint32_t width, uint32_t pixelCount);
int KV_MapLinear32To8RGB(uint8_t* dst, uint32_t dstRowBytes, const uint32_t* src,
                         uint32_t srcRowBytes, const SKvLinearMap* params, uint32_t width,
                         uint32_t pixelCount);
int KV_MapLinear32To8Comp(uint8_t* dst, uint32_t dstRowBytes, const uint32_t* src,
                          uint32_t srcRowBytes, const SKvLinearMap* params, uint32_t comps,
                          uint32_t width, uint32_t pixelCount);
int KV_MapLinear32To16(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes, const uint32_t* src,
                       uint32_t srcRowBytes, const SKvLinearMap* params, uint32_t width,
                       uint32_t pixelCount);
int KV_MapLinear32To16RGB(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes,
                          const uint32_t* src, uint32_t srcRowBytes, const SKvLinearMap* params,
                          uint32_t width, uint32_t pixelCount);
int KV_MapLinear32To16Comp(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes,
                           const uint32_t* src, uint32_t srcRowBytes, const SKvLinearMap* params,
                           uint32_t comps, uint32_t width, uint32_t pixelCount);

// Each destination byte d becomes table[d x 256 + s], s the source byte at
// the same place (a 256 x 256 table); rows of ((bpc + 7) / 8) x comps x width
// bytes. Rows that do not fit their row bytes print "\nFailure!" and give -4.
int KV_CombineRows2D(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                     const uint8_t* table, uint32_t comps, uint32_t bpc, uint32_t width,
                     uint32_t pixelCount);
