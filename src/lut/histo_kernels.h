#pragma once

// The histogram fill kernels, one per layout: the members behind
// KV_HistoFill (one-component and mean-taking kernels, with sampling steps),
// KV_HistoFillComps (component blocks only, every pixel) and
// KV_HistoFillShift (values shifted down to fewer bins). Arguments and
// results as described for those three in lut/histo.h; 9..16-bit kernels take
// the significant bits (-2 outside 9..16), 32-bit ones 17..32.
//
// Mean kernels count sum / comps of the pixel's masked samples in the
// combined block (a shift for four components).

#include <cstdint>

// One component into its single block.
int KV_HistoFill8(void* bins, uint32_t elemSize, const uint8_t* data, uint32_t rowBytes,
                  uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16(void* bins, uint32_t elemSize, const uint16_t* data, uint32_t rowBytes,
                   uint32_t bits, uint32_t everyX, uint32_t everyY, uint32_t width,
                   uint64_t pixelCount);

// Component blocks and the combined block of the mean.
int KV_HistoFill8RGBMean(void* const* compBins, void* combined, uint32_t elemSize,
                         const uint8_t* data, uint32_t rowBytes, uint32_t everyX, uint32_t everyY,
                         uint32_t width, uint64_t pixelCount);
int KV_HistoFill8RGBAMean(void* const* compBins, void* combined, uint32_t elemSize,
                          const uint8_t* data, uint32_t rowBytes, uint32_t everyX, uint32_t everyY,
                          uint32_t width, uint64_t pixelCount);
int KV_HistoFill8CompMean(void* const* compBins, void* combined, uint32_t elemSize,
                          const uint8_t* data, uint32_t rowBytes, uint32_t comps, uint32_t everyX,
                          uint32_t everyY, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16RGBMean(void* const* compBins, void* combined, uint32_t elemSize,
                          const uint16_t* data, uint32_t rowBytes, uint32_t bits, uint32_t everyX,
                          uint32_t everyY, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16RGBAMean(void* const* compBins, void* combined, uint32_t elemSize,
                           const uint16_t* data, uint32_t rowBytes, uint32_t bits, uint32_t everyX,
                           uint32_t everyY, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16CompMean(void* const* compBins, void* combined, uint32_t elemSize,
                           const uint16_t* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                           uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount);

// Component blocks only, every pixel.
int KV_HistoFill8RGB(void* const* compBins, uint32_t elemSize, const uint8_t* data,
                     uint32_t rowBytes, uint32_t width, uint64_t pixelCount);
int KV_HistoFill8RGBA(void* const* compBins, uint32_t elemSize, const uint8_t* data,
                      uint32_t rowBytes, uint32_t width, uint64_t pixelCount);
int KV_HistoFill8Comp(void* const* compBins, uint32_t elemSize, const uint8_t* data,
                      uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16RGB(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                      uint32_t rowBytes, uint32_t bits, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16RGBA(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                       uint32_t rowBytes, uint32_t bits, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16Comp(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                       uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t width,
                       uint64_t pixelCount);

// Values masked to their bits and shifted right by bits - histoBits, into
// blocks of 2^histoBits bins; -4 when histoBits exceeds bits.
int KV_HistoFill16Shift(void* bins, uint32_t elemSize, uint32_t histoBits, const uint16_t* data,
                        uint32_t rowBytes, uint32_t bits, uint32_t width, uint64_t pixelCount);
int KV_HistoFill16RGBShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                           const uint16_t* data, uint32_t rowBytes, uint32_t bits, uint32_t width,
                           uint64_t pixelCount);
int KV_HistoFill16CompShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                            const uint16_t* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                            uint32_t width, uint64_t pixelCount);
int KV_HistoFill32Shift(void* bins, uint32_t elemSize, uint32_t histoBits, const uint32_t* data,
                        uint32_t rowBytes, uint32_t bits, uint32_t width, uint64_t pixelCount);
int KV_HistoFill32RGBShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                           const uint32_t* data, uint32_t rowBytes, uint32_t bits, uint32_t width,
                           uint64_t pixelCount);
int KV_HistoFill32CompShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                            const uint32_t* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                            uint32_t width, uint64_t pixelCount);
