#pragma once

// Histogram fills restricted to a mask picture, and joint histograms of two
// components. A masked fill counts a sampled pixel only when the mask's
// sample at the same row and pixel position is not 0; the mask holds one
// sample a pixel (8-bit or 16-bit), rows maskRowBytes apart, and must cover
// the counted area. Otherwise arguments and results are those of the
// unmasked kernels and dispatcher (lut/histo.h, lut/histo_kernels.h), with
// -9 for a null mask and -4 for mask rows that do not hold width samples.

#include <cstdint>

// The masked twins of the kernels KV_HistoFill uses, for 8-bit and 16-bit
// masks (Mask8: const uint8_t* mask, Mask16: const uint16_t* mask).
#define KV_HISTO_DECLARE_MASKED(Suffix, TM)                                                      \
  int KV_HistoFill8##Suffix(void* bins, uint32_t elemSize, const uint8_t* data,                  \
                            uint32_t rowBytes, uint32_t everyX, uint32_t everyY, uint32_t width, \
                            uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes);          \
  int KV_HistoFill16##Suffix(void* bins, uint32_t elemSize, const uint16_t* data,                \
                             uint32_t rowBytes, uint32_t bits, uint32_t everyX, uint32_t everyY,  \
                             uint32_t width, uint64_t pixelCount, const TM* mask,                 \
                             uint32_t maskRowBytes);                                              \
  int KV_HistoFill8RGBMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,     \
                                   const uint8_t* data, uint32_t rowBytes, uint32_t everyX,       \
                                   uint32_t everyY, uint32_t width, uint64_t pixelCount,          \
                                   const TM* mask, uint32_t maskRowBytes);                        \
  int KV_HistoFill8RGBAMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint8_t* data, uint32_t rowBytes, uint32_t everyX,      \
                                    uint32_t everyY, uint32_t width, uint64_t pixelCount,         \
                                    const TM* mask, uint32_t maskRowBytes);                       \
  int KV_HistoFill8CompMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint8_t* data, uint32_t rowBytes, uint32_t comps,       \
                                    uint32_t everyX, uint32_t everyY, uint32_t width,             \
                                    uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes);  \
  int KV_HistoFill16RGBMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint16_t* data, uint32_t rowBytes, uint32_t bits,       \
                                    uint32_t everyX, uint32_t everyY, uint32_t width,             \
                                    uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes);  \
  int KV_HistoFill16RGBAMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,   \
                                     const uint16_t* data, uint32_t rowBytes, uint32_t bits,      \
                                     uint32_t everyX, uint32_t everyY, uint32_t width,            \
                                     uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes); \
  int KV_HistoFill16CompMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,   \
                                     const uint16_t* data, uint32_t rowBytes, uint32_t comps,     \
                                     uint32_t bits, uint32_t everyX, uint32_t everyY,             \
                                     uint32_t width, uint64_t pixelCount, const TM* mask,         \
                                     uint32_t maskRowBytes);

KV_HISTO_DECLARE_MASKED(Mask8, uint8_t)
KV_HISTO_DECLARE_MASKED(Mask16, uint16_t)
#undef KV_HISTO_DECLARE_MASKED

// KV_HistoFill over the masked twins; maskBits 8 or 16 chooses the mask's
// sample (-2 for others).
int KV_HistoFillMasked(void* const* compBins, void* combinedBins, uint32_t elemSize,
                       const void* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                       uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount,
                       const void* mask, uint32_t maskBits, uint32_t maskRowBytes);

// Joint histogram of components compA and compB of every sampled pixel of
// comps: bin (a << shift) + b of one block of binCount bins (elemSize 4:
// u32, 8: u64), a and b masked to their bits (8 for the 8-bit kernels). The
// largest bin, ((2^bits - 1) << shift) + 2^bits - 1, must lie inside the
// block: -4 otherwise, and for components not below comps or a shift above
// 16. The masked forms count only pixels whose mask sample is not 0.
int KV_HistoFillJoint8(void* bins, uint32_t elemSize, uint64_t binCount, const uint8_t* data,
                       uint32_t rowBytes, uint32_t comps, uint32_t compA, uint32_t compB,
                       uint32_t shift, uint32_t everyX, uint32_t everyY, uint32_t width,
                       uint64_t pixelCount);
int KV_HistoFillJoint16(void* bins, uint32_t elemSize, uint64_t binCount, const uint16_t* data,
                        uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t compA,
                        uint32_t compB, uint32_t shift, uint32_t everyX, uint32_t everyY,
                        uint32_t width, uint64_t pixelCount);
#define KV_HISTO_DECLARE_JOINT_MASKED(Suffix, TM)                                              \
  int KV_HistoFillJoint8##Suffix(void* bins, uint32_t elemSize, uint64_t binCount,             \
                                 const uint8_t* data, uint32_t rowBytes, uint32_t comps,       \
                                 uint32_t compA, uint32_t compB, uint32_t shift,               \
                                 uint32_t everyX, uint32_t everyY, uint32_t width,             \
                                 uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes);  \
  int KV_HistoFillJoint16##Suffix(void* bins, uint32_t elemSize, uint64_t binCount,            \
                                  const uint16_t* data, uint32_t rowBytes, uint32_t comps,     \
                                  uint32_t bits, uint32_t compA, uint32_t compB,               \
                                  uint32_t shift, uint32_t everyX, uint32_t everyY,            \
                                  uint32_t width, uint64_t pixelCount, const TM* mask,         \
                                  uint32_t maskRowBytes);
KV_HISTO_DECLARE_JOINT_MASKED(Mask8, uint8_t)
KV_HISTO_DECLARE_JOINT_MASKED(Mask16, uint16_t)
#undef KV_HISTO_DECLARE_JOINT_MASKED
