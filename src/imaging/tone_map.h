#pragma once

// Tone mapping of float data into 8- or 16-bit display values. Raw-row
// convention of float_kernels.h, one output value per input value. Lmax is
// the largest value of each component over the whole source (at least 0),
// Lmin its smallest positive value. M is 255 for the 8-bit kernels and
// 2^bits - 1 (bits limited to 16) for the 16-bit ones. Results are
// truncated and limited to 0..M; NaN results, and every result of a
// component whose Lmax is 0 or infinite (or without positive values for the
// rational kernels), give 0. Each returns 0, or -4 when a buffer's rows would
// overlap.

#include <cstdint>

// Logarithmic: ln(L + 1) x (M / log10(Lmax + 1)) / ln(8 (L / Lmax)^p + 2) with
// p = ln(0.85) / ln(0.5); Lmax maps to M.
int KV_ToneMapLog16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                    uint32_t srcRowBytes, uint32_t components, uint32_t width,
                    uint64_t pixelCount);
int KV_ToneMapLog8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                   uint32_t components, uint32_t width, uint64_t pixelCount);

// Rational with a fixed k: L x k x M / ((k - 1) x L + Lmax).
int KV_ToneMapRationalFixed16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                              uint32_t srcRowBytes, uint32_t components, uint32_t width,
                              uint64_t pixelCount, uint32_t k);
int KV_ToneMapRationalFixed8(uint8_t* dst, uint32_t dstRowBytes, const float* src,
                             uint32_t srcRowBytes, uint32_t components, uint32_t width,
                             uint64_t pixelCount, uint32_t k);

// Rational with a k per value: q = ((L / sqrt(Lmin Lmax)) x 0.5 + 0.5) x
// (Lmax x 0.11764706 / Lmin), out = L x q x M / (q L - L + Lmax).
int KV_ToneMapRational16(uint16_t* dst, uint32_t dstRowBytes, uint32_t bits, const float* src,
                         uint32_t srcRowBytes, uint32_t components, uint32_t width,
                         uint64_t pixelCount);
int KV_ToneMapRational8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                        uint32_t components, uint32_t width, uint64_t pixelCount);
