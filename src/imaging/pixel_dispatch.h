#pragma once

// Pixel-format dispatch: free functions over raw pixel rows that check their
// arguments and pick the typed kernel by depth class (8 bits in bytes,
// 9..16 in 16-bit samples, 17..32 in 32-bit samples) and component class
// (1, 3, 4 or any other count). Raw-row convention (pixel_rows.h): a
// buffer is its first pixel and its row bytes; a region is a width and a
// pixel count; rows = pixelCount / width.
//
// Every dispatcher returns 0 at once when the width or the pixel count is 0
// (KV_ConvertToRGB8 checks its LUT and source format first). Results: 0;
// -2 no kernel for this depth or component count; -3 a temporary table or
// buffer could not be had; -4 the LUT does not fit the request, or rows that
// overlap; -9 for a divisor that is not positive (nothing written).

#include <cstdint>

#include "lut/row_bands.h"

struct SKvLut;

// Fills, single components, grey expansion and reduction, depth changes.
int KV_FillPixels(void* dst, uint32_t comps, int32_t bits, uint32_t rowBytes, const void* pixel,
                  uint32_t width, uint32_t pixelCount);
// value cut to the sample width.
int KV_SetComponent(void* dst, uint32_t comps, uint32_t bits, uint32_t rowBytes, uint32_t comp,
                    uint32_t value, uint32_t width, uint32_t pixelCount);
int KV_CopyComponent(void* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                     const void* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                     uint32_t bits, uint32_t width, uint32_t pixelCount);
int KV_InsertComponent(void* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                       const void* src, uint32_t srcRowBytes, uint32_t bits, uint32_t width,
                       uint32_t pixelCount);
int KV_ExtractComponent(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcRowBytes, uint32_t srcComp, uint32_t bits, uint32_t width,
                        uint32_t pixelCount);
int KV_ExpandGray(void* dst, uint32_t dstComps, uint32_t dstRowBytes, const void* src,
                  uint32_t srcRowBytes, uint32_t bits, uint32_t width, uint32_t pixelCount);
int KV_ReduceToGray(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                    uint32_t srcRowBytes, const double* weights, uint32_t bits, uint32_t width,
                    uint32_t pixelCount);
// Shifts only: widening fills low bits with zeros, narrowing drops them.
int KV_ConvertBits(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                   uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                   uint32_t pixelCount);
// Storage-type casts into 8, 9..16 or 17..32-bit samples, no scaling.
int KV_ConvertSampleType(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                         uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                         uint32_t pixelCount);
// In place: every sample ANDed with mask.
int KV_AndPixels(void* data, uint32_t rowBytes, uint32_t mask, uint32_t comps, uint32_t bits,
                 uint32_t width, uint32_t pixelCount);

// Per-component constants, one value per component (comp_arith.h).
int KV_DivideByConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                     const double* divisors, uint32_t comps, uint32_t bits, uint32_t width,
                     uint32_t pixelCount);
int KV_MultiplyByConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                       const double* factors, uint32_t comps, uint32_t bits, uint32_t width,
                       uint32_t pixelCount);
int KV_SubtractConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                     const int32_t* values, uint32_t comps, uint32_t bits, uint32_t width,
                     uint32_t pixelCount);
int KV_AddConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                const int32_t* addends, uint32_t comps, uint32_t bits, uint32_t width,
                uint32_t pixelCount);
int KV_AddConstWrap(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                    const int32_t* addends, uint32_t comps, uint32_t bits, uint32_t width,
                    uint32_t pixelCount);
// Constants of the sample type (bytes up to 8 bits, 16-bit values above).
int KV_MaxWithConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                    const void* constants, uint32_t comps, uint32_t bits, uint32_t width,
                    uint32_t pixelCount);
int KV_MinWithConst(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                    const void* constants, uint32_t comps, uint32_t bits, uint32_t width,
                    uint32_t pixelCount);

// Binary-mask painting (bin_buf.h). The mask pointer is advanced by
// maskBitOffset / 8 bytes; the rest is the bit of the first pixel. colour:
// one pixel of the destination format in its bytes in memory order (bytes
// for 8 bits, 16-bit values for 9..16), so at most 8 or 4 components.
int KV_PaintBinary(void* dst, uint32_t comps, uint32_t bits, uint64_t colour, uint32_t dstRowBytes,
                   const uint8_t* mask, uint32_t maskBitOffset, uint32_t maskRowBytes,
                   uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinaryFromPtr(void* dst, uint32_t comps, uint32_t bits, const void* pixel,
                          uint32_t dstRowBytes, const uint8_t* mask, uint32_t maskBitOffset,
                          uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount, int32_t mode);

// LUT application. Every table is checked against the LUT's own format and
// against the request before a kernel runs, so a table is never indexed with
// samples of more bits than it was made for.
//  - KV_LutApply: a LUT with one source component over every component, same
//    depth and layout on both sides; -2 for a missing or non-matching LUT.
//  - KV_LutApplyConvert: the same between two depths; -2 likewise.
//  - KV_LutApplyMono: a one-component source into grey or colour pixels; -4
//    when the LUT does not fit, -2 for other depths.
//  - KV_LutApplyOneComp: component srcComp of an interleaved source; -4 when
//    the LUT does not fit, -2 for other depths.
int KV_LutApply(void* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                const SKvLut* lut, uint32_t comps, uint32_t bits, uint32_t width,
                uint32_t pixelCount);
int KV_LutApplyConvert(void* dst, uint32_t dstBits, uint32_t dstRowBytes, const void* src,
                       uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t comps,
                       uint32_t width, uint32_t pixelCount);
int KV_LutApplyMono(void* dst, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                    const void* src, uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut,
                    uint32_t width, uint32_t pixelCount);
int KV_LutApplyOneComp(void* dst, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                       const void* src, uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                       uint32_t srcComp, const SKvLut* lut, uint32_t width, uint32_t pixelCount);

// Any plane to 8-bit RGB (3 bytes a pixel, blue, green, red).
// With a LUT: -4 unless its destination depth is 8. Its visible components
// below srcComps are counted: none gives black pixels; exactly one (and no
// mixing parameters) is rendered alone through KV_LutApplyOneComp; a LUT
// with several source components goes whole to KV_LutApplyMix; a LUT with
// one source component serves 3 components (KV_LutApplyConvert) or 1
// (KV_LutApplyMono), other counts -4.
// Without a LUT: grey is expanded (9..16 bits narrowed first), 3 components
// copied or narrowed; anything else -4.
int KV_ConvertToRGB8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                     uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                     const SKvLut* lut);

// The same as 8-bit RGBA (4 bytes a pixel: red, green, blue, alpha 255):
// the colours KV_ConvertToRGB8 gives, with the same results. Through the
// table kernels the pixels are written directly; otherwise bands of rows are
// converted and widened in place on the shared row pool. -4 also when the
// destination rows cannot hold four-byte pixels; after a failure the
// destination holds anything.
int KV_ConvertToRGBA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                      uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                      const SKvLut* lut);
// The same with blue first (4 bytes a pixel: blue, green, red, alpha 255),
// the viewer's pixels: Qt's native 32-bit format on little-endian machines.
int KV_ConvertToBGRA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                      uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                      const SKvLut* lut);

namespace kv::detail {

// Either of the two (blue first or not), telling written (when not null)
// of rows once they are written, on the thread that wrote them; rows a
// route writes without bands are not told.
int ConvertToFourBytes(bool blueFirst, uint8_t* dst, uint32_t dstRowBytes, const void* src,
                       uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes, uint32_t width,
                       uint32_t pixelCount, const SKvLut* lut, const RowsWritten* written);

}  // namespace kv::detail
