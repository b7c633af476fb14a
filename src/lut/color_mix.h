#pragma once

// Threaded colour mixing: every component of a multichannel plane carries a
// colour, and a pixel's red, green and blue sums are the weighted sums of its
// component values. Three kinds of kernel split the plane's rows among
// threads:
//  - image kernels write the mixed colour as 3-byte pixels (blue, green,
//    red) with gamma, palette and exposure colours;
//  - maximum kernels give the largest value each colour sum reaches, as
//    max[0] = blue, max[1] = green, max[2] = red (0 when all are negative);
//  - histogram kernels count the mixed values of a float plane into three
//    256-bin histograms (h0 blue, h1 green, h2 red), adding to them.
//
// LUT forms take each component's offset, scale and colour from the LUT's
// pCompParam and the visible components from its aCompMask; a visible
// component adds (x + offset) x scale x colour to the sums, a hidden one
// inside the visible span only offset x scale x colour, one outside it
// nothing. Colour forms take a colour (4 bytes: red, green, blue, fourth)
// and an inclusion mask per component from the caller, for every component,
// with no offset or scale. Integer samples are first masked to their bpc
// significant bits; only the components that take part are read.
//
// Sums are multiplied by a global scale: LUT forms 255 / (visible x R) for
// float and 255 / (visible x max) for integer sources, colour forms
// 255 x factor / R or 255 x factor / max, image kernels 1 / max, where
// max = 2^bpc - 1 and R = (max, or 1 when min and max are both 0) -
// min(0, min). With no visible component, or a range that is not positive,
// the scale is 0: the pixels are black and the sums 0.
//
// rows = count / width; row r of the source at src + r x rowBytes bytes.
// Results: 0; -4 for null pointers, a width of 0 with a non-zero count, a LUT
// without enough pCompParam records, or rows that overlap (nothing written).

#include <cstdint>

struct SKvLut;

int KV_ColorMixHistogram(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                         uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t count,
                         const SKvLut* lut, float min, float max);
int KV_ColorMixHistogramMasked(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                               uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t count,
                               const uint8_t* colours, const uint32_t* masks, float min, float max,
                               double factor);
int KV_ColorMixMaxRGB(double maxima[3], const float* src, uint32_t rowBytes, uint32_t comps,
                      uint32_t width, uint64_t count, const SKvLut* lut, float min, float max);
int KV_ColorMixMaxRGBMasked(double maxima[3], const float* src, uint32_t rowBytes, uint32_t comps,
                            uint32_t width, uint64_t count, const uint8_t* colours,
                            const uint32_t* masks, float min, float max, double factor);
int KV_MixMaxRGBWithLut16(double maxima[3], const uint16_t* src, uint32_t rowBytes, uint32_t bpc,
                          uint32_t comps, uint32_t width, uint32_t count, const SKvLut* lut);
int KV_MixMaxRGB16(double maxima[3], const uint16_t* src, uint32_t rowBytes, uint32_t bpc,
                   uint32_t comps, uint32_t width, uint32_t count, const uint8_t* colours,
                   const uint16_t* masks, double factor);
int KV_MixMaxRGBWithLut8(double maxima[3], const uint8_t* src, uint32_t rowBytes, uint32_t bpc,
                         uint32_t comps, uint32_t width, uint32_t count, const SKvLut* lut);
int KV_MixMaxRGB8(double maxima[3], const uint8_t* src, uint32_t rowBytes, uint32_t bpc,
                  uint32_t comps, uint32_t width, uint32_t count, const uint8_t* colours,
                  const uint8_t* masks, double factor);

// Image kernels. A pixel with a visible sample at 0 (under colour present)
// or at max (over colour present) takes that component's exposure colour,
// the lowest such component first, under before over: the record's own
// bytes when its flag byte is 0, else the complement of the component's
// mixing colour. Otherwise the mixed value y of each channel becomes
// powf(y, gamma) when y > 0 and component 0's gamma is not 1, then the byte
// trunc(clamp(y x 255, 0, 255)). When the LUT's m_iGradient names a palette
// of the palette list (palette.h), each byte then passes through its own
// channel of it (blue through blue, ...); exposure colours do not.
int KV_ColorMixToRGB16(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t bpc,
                       uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                       uint32_t count);
int KV_ColorMixToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t bpc,
                      uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                      uint32_t count);
