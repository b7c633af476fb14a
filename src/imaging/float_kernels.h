#pragma once

// Row kernels of float data. Raw-row convention: a pointer to the first
// float, the row bytes (rounded down to whole floats), a width in pixels and
// a pixel count (width x rows; a partial last row is ignored). Each returns
// 0 and does nothing for a width or pixel count of 0, and returns -4 with
// nothing written when a buffer's rows would overlap or a component index
// lies outside its pixel. Row offsets are computed in 64 bits.

#include <cstdint>

int KV_CopyFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                 uint32_t components, uint32_t width, uint64_t pixelCount);
// One-component source into every one of dstComps components.
int KV_ExpandGrayFloat(float* dst, uint32_t dstComps, uint32_t dstRowBytes, const float* src,
                       uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount);
int KV_CopyComponentFloat(float* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                          const float* src, uint32_t srcComps, uint32_t srcRowBytes,
                          uint32_t srcComp, uint32_t width, uint64_t pixelCount);
// KV_CopyComponentFloat into a one-component destination.
int KV_ExtractComponentFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcComps,
                             uint32_t srcRowBytes, uint32_t srcComp, uint32_t width,
                             uint64_t pixelCount);
// Components srcFirst..srcLast of each source pixel into consecutive
// components of the destination pixel from dstFirst on.
int KV_CopyComponentRangeFloat(float* dst, uint32_t dstRowBytes, uint32_t dstComps,
                               uint32_t dstFirst, const float* src, uint32_t srcComps,
                               uint32_t srcRowBytes, uint32_t srcFirst, uint32_t srcLast,
                               uint32_t width, uint64_t pixelCount);
int KV_FillPixelsFloat(float* dst, uint32_t components, uint32_t rowBytes, const float* pixel,
                       uint32_t width, uint64_t pixelCount);
// One component of every pixel set to value, stored as it is.
int KV_SetComponentFloat(float* dst, uint32_t components, uint32_t rowBytes, uint32_t component,
                         uint32_t width, uint64_t pixelCount, float value);

// Integer samples to their exact float values, comps x width a row over
// `rows` rows: bytes for 1..8 bits, 16-bit words for 9..16; -2 for other
// depths.
int KV_ConvertToFloat(float* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                      uint32_t bits, uint32_t components, uint32_t width, uint32_t rows);

// Floats to integers: trunc(v + 0.5) limited to 0..255, or to 0..2^bits - 1
// with bits limited to 16; NaN gives 0.
int KV_FloatToU8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t components,
                 uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount);
int KV_FloatToU16(uint16_t* dst, uint32_t dstRowBytes, int32_t bits, const float* src,
                  uint32_t components, uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount);

// Conversions with a companion area: companionComps x pixelCount floats of
// the companion (one contiguous run) are first set to 0. Pair: component by
// component; PairMean: the mean of the components, one float a pixel (0 for
// 0 components).
int KV_ConvertToFloatPair8(float* dst, float* companion, uint32_t companionComps,
                           uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                           uint32_t components, uint32_t width, uint64_t pixelCount);
int KV_ConvertToFloatPair16(float* dst, float* companion, uint32_t companionComps,
                            uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                            uint32_t components, uint32_t width, uint64_t pixelCount);
int KV_ConvertToFloatPairMean8(float* dst, float* companion, uint32_t companionComps,
                               uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                               uint32_t components, uint32_t width, uint64_t pixelCount);
int KV_ConvertToFloatPairMean16(float* dst, float* companion, uint32_t companionComps,
                                uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                                uint32_t components, uint32_t width, uint64_t pixelCount);

// Minimum and maximum searches. NaN values never count; when no value counts
// (an empty picture) the results are FLT_MAX and -FLT_MAX. Output pointers
// may be null.
int KV_GetMinMaxFloat(const float* data, uint32_t rowBytes, uint32_t components, uint32_t width,
                      uint64_t pixelCount, float* min, float* max);
// Per component into components values each.
int KV_GetCompMinMaxFloat(const float* data, uint32_t rowBytes, uint32_t components, uint32_t width,
                          uint64_t pixelCount, float* mins, float* maxs);
// Over count contiguous values; false (nothing written) for a null pointer,
// no values or only NaN values.
bool KV_GetMinMaxFloatArray(const float* data, uint64_t count, float* min, float* max);
// Over data[from] .. data[to - 1] (from below 0 taken as 0): out[0] = min,
// out[1] = max; the Min and Max forms write only their entry.
void KV_GetMinMaxFloatRange(int32_t from, int32_t to, const float* data, float out[2]);
void KV_GetMinFloatRange(int32_t from, int32_t to, const float* data, float out[2]);
void KV_GetMaxFloatRange(int32_t from, int32_t to, const float* data, float out[2]);
// One component of a packed picture: max starts at 0 and takes every larger
// value, min takes the smallest value above 0 (1e30 when there is none).
// Nothing is written for a component outside the pixel.
void KV_GetMinPositiveMaxFloat(const float* data, uint32_t width, uint32_t height,
                               uint32_t components, float* min, float* max, uint32_t component);
