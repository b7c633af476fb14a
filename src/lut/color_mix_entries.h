#pragma once

// Checked entry points over the float colour-mixing kernels (color_mix.h)
// and the float renderer (float_color_mix.h), for planes of 32-bit float
// samples, comps interleaved a pixel: a two-component 2-D histogram, the
// three colour histograms of the mix, low and high levels of each colour
// sum for auto-contrast, and float planes turned into 3-byte pixels (blue,
// green, red).
//
// rows = count / width; row r of the source at src + r x rowBytes bytes;
// min and max are the plane's value range. Results: 0; -2 not supported;
// -4 bad argument (null outputs, dimensions, rows that overlap); -9 missing
// data (null source or histogram); -3 out of memory.

#include <cstdint>

struct SKvLut;

// Counts bin (trunc((a - min) x k) x 256) + trunc((b - min) x k), k = 256 /
// (max - min) in single precision, for every pixel's samples a = compA and
// b = compB, into 256 x 256 counters of binBytes bytes (4: u32, 8: u64;
// other sizes count nothing), adding to them: [min, max) maps onto the 256
// indices; a sample outside (or not a number) is not counted. -4
// for null bins or source, a width or count of 0, a component not below
// comps or a range that is not positive. The four 64-bit arguments are not
// read.
int KV_Histogram2DFloat(void* bins, uint32_t binBytes, const float* src, uint32_t rowBytes,
                        uint32_t comps, uint32_t compA, uint32_t compB, uint64_t, uint64_t,
                        uint64_t, uint64_t, uint32_t width, uint64_t count, float min, float max);

// KV_ColorMixHistogram (h0 blue, h1 green, h2 red, added to); -9 for a null
// source or histogram.
int KV_ComputeColorMixHistogram(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                                uint32_t rowBytes, uint32_t comps, uint32_t width, uint32_t count,
                                const SKvLut* lut, float min, float max);
// The colour form: flags (one a component, non-zero to include it) become
// sample masks; at most 192 components (-4 past that, or for null colours
// or flags).
int KV_ComputeColorMixHistogramMasked(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                                      uint32_t rowBytes, uint32_t comps, uint32_t width,
                                      uint32_t count, const uint8_t* colours, const uint32_t* flags,
                                      float min, float max, double factor);

// Levels of the three colour sums, low[c] and high[c] for c = 0 red,
// 1 green, 2 blue. With both percentages at or below 0: low 0 and high the
// largest sum of each colour. Otherwise the limits of the 256-bin colour
// histograms that clip that percentage of the pixels on each side (at least
// one pixel; a negative percentage clips nothing on its side: low 0 or
// high 255). -9 for a null source or output, or when the histogram cannot
// be had; else the kernel's result.
int KV_ColorMixGetLevels(double low[3], double high[3], const float* src, uint32_t rowBytes,
                         uint32_t comps, uint32_t width, uint32_t count, const SKvLut* lut,
                         float min, float max, double lowPercent, double highPercent);
int KV_ColorMixGetLevelsMasked(double low[3], double high[3], const float* src, uint32_t rowBytes,
                               uint32_t comps, uint32_t width, uint32_t count,
                               const uint8_t* colours, const uint32_t* flags, float min, float max,
                               double factor, double lowPercent, double highPercent);

// RenderFloatColorMix; -2 for a LUT without pCompParam, -4 for a null LUT
// or destination, -9 for a null source. The two 64-bit arguments are not
// read.
int KV_FloatMixToRGB8(uint8_t* dst, uint64_t, uint64_t, uint32_t dstRowBytes, const float* src,
                      uint32_t comps, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                      uint64_t count, float min, float max);

// Every sample v of rows x width x comps: e = (v - min) x (scale ? maxV /
// (max - min) : 1) in single precision, + 0.5 truncated, held to 0..maxV
// (maxV = 2^bits - 1; not a number gives 0). bits 8 writes bytes, other
// bits below 17 16-bit words. -9 for bits 17 and more; -4 for null buffers
// or rows that overlap.
int KV_FloatToInt(void* dst, uint32_t bits, uint32_t dstRowBytes, const float* src, bool scale,
                  uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t rows, float min,
                  float max);

// A float plane as 3-byte pixels. A LUT with pCompParam: -4 unless its
// uiDstBpc is 8; black when no component below comps is visible, else
// RenderFloatColorMix. Otherwise (no LUT, or none of its records) samples
// are shifted by min and, when max - min exceeds 255, stretched onto
// 0..255: one component becomes grey pixels, three are written as they
// come, other counts give -4. -4 also for null buffers or a width of 0.
int KV_FloatBufferToRGB8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t comps,
                         uint32_t srcRowBytes, uint32_t width, uint64_t count, const SKvLut* lut,
                         float min, float max);
