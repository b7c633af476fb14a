#pragma once

// The LUT-to-RGB dispatcher: a rectangle of a plane of 1..255 components of
// 8 or 9..16 bits turned into RGB pixels through a display LUT with one
// table per component (display_kernels.h), or through the LUT's
// colour-mixing parameters (color_mix.h) when it has them and the output is
// 8-bit.
//
// Arguments: dst, dstComps (3), dstBits (up to 8: byte output; 9..16: 16-bit
// output, which needs a 9..16-bit source), dstRowBytes, src (bytes or 16-bit
// words), srcComps, srcBits, srcRowBytes, the LUT, width, pixelCount.
// Results: 0 (or the colour-mixing kernel's result); -4 for a null LUT, one
// whose format differs from the arguments or whose tables are not the ones
// that format calls for; -2 for a combination no kernel serves. Nothing is
// written on -4 or -2. The LUT is only read, so several threads may convert
// through one LUT at once. Large planes are rendered in bands of rows on the
// shared row pool (row_bands.h); the bytes do not depend on the banding.

#include <cstdint>

#include "lut/row_bands.h"

struct SKvLut;

int KV_LutApplyMix(uint8_t* dst, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                   const void* src, uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                   const SKvLut* lut, uint32_t width, uint32_t pixelCount);

// The table path of KV_LutApplyMix into 8-bit pixels of four bytes: red,
// green, blue (the LUT's three values in reverse order) and alpha 255, the
// same colours KV_LutApplyMix gives. -2 for a LUT with colour-mixing
// parameters or a source above 16 bits; the other results as above.
int KV_LutApplyMixRGBA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                        uint32_t pixelCount);
// The same with blue first: blue, green, red (the LUT's values in their
// order) and alpha 255, the viewer's pixels.
int KV_LutApplyMixBGRA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                        uint32_t pixelCount);

namespace kv::detail {

// Either of the two (blue first or not), telling written (when not null)
// of every few rows once they are written, on the thread that wrote them.
int LutApplyMixFourBytes(bool blueFirst, uint8_t* dst, uint32_t dstRowBytes, const void* src,
                         uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                         const SKvLut* lut, uint32_t width, uint32_t pixelCount,
                         const RowsWritten* written);

}  // namespace kv::detail
