#pragma once

// Integer kernels over whole interleaved pictures: masking in place,
// arithmetic between two pictures of one format, a weighted running average
// and the correlation coefficient. Raw-row convention (pixel_rows.h); M is
// 2^bits - 1 for the bits argument. Kernels return 0, or -4 when a buffer's
// rows overlap; the correlation kernels also -4 for a pixel count of 0 or a
// null result.

#include <cstdint>

// Every component value ANDed with mask (cut to the sample width).
int KV_AndPixels8(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,
                  uint32_t pixelCount);
int KV_AndPixels8RGB(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,
                     uint32_t pixelCount);
int KV_AndPixels8Comp(void* data, uint32_t rowBytes, uint32_t mask, uint32_t comps, uint32_t width,
                      uint32_t pixelCount);
int KV_AndPixels16(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,
                   uint32_t pixelCount);
int KV_AndPixels16RGB(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,
                      uint32_t pixelCount);
int KV_AndPixels16Comp(void* data, uint32_t rowBytes, uint32_t mask, uint32_t comps, uint32_t width,
                       uint32_t pixelCount);

// Two-picture arithmetic, per component value a of A and b of B:
//   KV_AddImages              min(a + b, M)
//   KV_AddImagesWeighted      (a x WA + b x WB) / M clamped to 0..M, with
//                             WA = trunc(wA x M + 0.5), WB likewise, in 64 bits
//   KV_SubtractImages         max(a - b, 0)
//   KV_SubtractImagesOffset   a - b + offsets[c] clamped to 0..M
//   KV_MaxImages, KV_MinImages
// Each comes as <Op>8, <Op>8RGB, <Op>8RGBA, <Op>8Comp and the same with 16;
// one- to four-component kernels ignore comps. Arguments:
// (dst, dstRowBytes, a, aRowBytes, b, bRowBytes, [wA, wB | offsets,] comps,
// bits, width, pixelCount).
#define KV_DECLARE_IMAGE_OP(Op, T, Bits, ...)                                                      \
  int KV_##Op##Bits(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes, const T* b,      \
                    uint32_t bRowBytes, __VA_ARGS__ uint32_t comps, uint32_t bits, uint32_t width, \
                    uint32_t pixelCount);                                                          \
  int KV_##Op##Bits##RGB(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes, const T* b, \
                         uint32_t bRowBytes, __VA_ARGS__ uint32_t comps, uint32_t bits,            \
                         uint32_t width, uint32_t pixelCount);                                     \
  int KV_##Op##Bits##RGBA(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes,            \
                          const T* b, uint32_t bRowBytes, __VA_ARGS__ uint32_t comps,              \
                          uint32_t bits, uint32_t width, uint32_t pixelCount);                     \
  int KV_##Op##Bits##Comp(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes,            \
                          const T* b, uint32_t bRowBytes, __VA_ARGS__ uint32_t comps,              \
                          uint32_t bits, uint32_t width, uint32_t pixelCount);
#define KV_DECLARE_IMAGE_OP_FAMILY(Op, ...)        \
  KV_DECLARE_IMAGE_OP(Op, uint8_t, 8, __VA_ARGS__) \
  KV_DECLARE_IMAGE_OP(Op, uint16_t, 16, __VA_ARGS__)

KV_DECLARE_IMAGE_OP_FAMILY(AddImages)
KV_DECLARE_IMAGE_OP_FAMILY(AddImagesWeighted, double wA, double wB, )
KV_DECLARE_IMAGE_OP_FAMILY(SubtractImages)
KV_DECLARE_IMAGE_OP_FAMILY(SubtractImagesOffset, const int32_t* offsets, )
KV_DECLARE_IMAGE_OP_FAMILY(MaxImages)
KV_DECLARE_IMAGE_OP_FAMILY(MinImages)

#undef KV_DECLARE_IMAGE_OP_FAMILY
#undef KV_DECLARE_IMAGE_OP

// 32-bit samples, any number of components (Comp) or five (Comp5), with
// 64-bit intermediates.
int KV_AddImages32Comp(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a, uint32_t aRowBytes,
                       const uint32_t* b, uint32_t bRowBytes, uint32_t comps, uint32_t bits,
                       uint32_t width, uint32_t pixelCount);
int KV_AddImages32Comp5(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a, uint32_t aRowBytes,
                        const uint32_t* b, uint32_t bRowBytes, uint32_t comps, uint32_t bits,
                        uint32_t width, uint32_t pixelCount);
int KV_SubtractImages32Comp(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a,
                            uint32_t aRowBytes, const uint32_t* b, uint32_t bRowBytes,
                            uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount);
int KV_SubtractImages32Comp5(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a,
                             uint32_t aRowBytes, const uint32_t* b, uint32_t bRowBytes,
                             uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount);

// Weighted running average: per pixel with accumulated weight W and new
// weight w (one double a pixel, rows of their own row bytes), every component
// D = trunc((D x W + S x w) / (W + w) + 0.5) clamped to the sample type, then
// W += w. A pixel whose W + w is 0 (or not a number) keeps D and W.
int KV_AccumulateWeighted8(uint8_t* d, uint32_t dRowBytes, double* accWeights,
                           uint32_t accWeightRowBytes, const uint8_t* s, uint32_t sRowBytes,
                           const double* weights, uint32_t weightRowBytes, uint32_t width,
                           uint32_t pixelCount);
int KV_AccumulateWeighted8RGB(uint8_t* d, uint32_t dRowBytes, double* accWeights,
                              uint32_t accWeightRowBytes, const uint8_t* s, uint32_t sRowBytes,
                              const double* weights, uint32_t weightRowBytes, uint32_t width,
                              uint32_t pixelCount);
int KV_AccumulateWeighted8Comp(uint8_t* d, uint32_t dRowBytes, double* accWeights,
                               uint32_t accWeightRowBytes, const uint8_t* s, uint32_t sRowBytes,
                               const double* weights, uint32_t weightRowBytes, uint32_t comps,
                               uint32_t width, uint32_t pixelCount);
int KV_AccumulateWeighted16(uint16_t* d, uint32_t dRowBytes, double* accWeights,
                            uint32_t accWeightRowBytes, const uint16_t* s, uint32_t sRowBytes,
                            const double* weights, uint32_t weightRowBytes, uint32_t width,
                            uint32_t pixelCount);
int KV_AccumulateWeighted16RGB(uint16_t* d, uint32_t dRowBytes, double* accWeights,
                               uint32_t accWeightRowBytes, const uint16_t* s, uint32_t sRowBytes,
                               const double* weights, uint32_t weightRowBytes, uint32_t width,
                               uint32_t pixelCount);
int KV_AccumulateWeighted16Comp(uint16_t* d, uint32_t dRowBytes, double* accWeights,
                                uint32_t accWeightRowBytes, const uint16_t* s, uint32_t sRowBytes,
                                const double* weights, uint32_t weightRowBytes, uint32_t comps,
                                uint32_t width, uint32_t pixelCount);

// Correlation coefficient of A and B per component over the processed
// pixels, with N = pixelCount: (Sab - Sa Sb / N) / sqrt((Saa - Sa^2 / N) x
// (Sbb - Sb^2 / N)), 0 where the root's argument is not positive. The result
// is the mean over the components (Comp: those whose bit c mod 64 of word
// c / 64 of the selection is set; null selects all, none selected gives 0),
// and 0 when negative.
int KV_Correlation8(const uint8_t* a, uint32_t aRowBytes, const uint8_t* b, uint32_t bRowBytes,
                    uint32_t width, uint32_t pixelCount, double* result);
int KV_Correlation8RGB(const uint8_t* a, uint32_t aRowBytes, const uint8_t* b, uint32_t bRowBytes,
                       uint32_t width, uint32_t pixelCount, double* result);
int KV_Correlation8Comp(const uint8_t* a, uint32_t aRowBytes, const uint8_t* b, uint32_t bRowBytes,
                        uint32_t comps, uint32_t width, uint32_t pixelCount, double* result,
                        const uint64_t* selection);
int KV_Correlation16(const uint16_t* a, uint32_t aRowBytes, const uint16_t* b, uint32_t bRowBytes,
                     uint32_t width, uint32_t pixelCount, double* result);
int KV_Correlation16RGB(const uint16_t* a, uint32_t aRowBytes, const uint16_t* b,
                        uint32_t bRowBytes, uint32_t width, uint32_t pixelCount, double* result);
int KV_Correlation16Comp(const uint16_t* a, uint32_t aRowBytes, const uint16_t* b,
                         uint32_t bRowBytes, uint32_t comps, uint32_t width, uint32_t pixelCount,
                         double* result, const uint64_t* selection);
