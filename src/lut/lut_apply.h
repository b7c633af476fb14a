#pragma once

// Same-depth LUT kernels: rows of 8- or 16-bit pixels with 1, 3, 4 or comps
// interleaved components through a flat table shared by every component
// (OneTable, and the one-component kernels) or an entry table (component c
// of a pixel takes entry(sample)[c]). Tables hold 2^b entries; every sample
// is masked to its b significant bits first, so a sample with higher bits
// set never reads past the table.
//
// Arguments: (dst, dstRowBytes, src, srcRowBytes, table, [over, under,]
// comps, b, width, pixelCount); comps is read only by the Comp kernels.
// Each returns 0, or -4 when a buffer's rows overlap.
//
// The 8-bit RGB exposure kernels test components 2, 1, 0, each for 0 (under
// colour) then for 2^b - 1 (over colour); the first hit writes the colour's
// three values, or for a flagged colour (flag byte non-zero) the complement
// pattern of the component that hit (that component 0, the others 255). A
// null colour is not tested.

#include <cstdint>

int KV_LutApply8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                 const uint8_t* table, uint32_t comps, uint32_t b, uint32_t width,
                 uint32_t pixelCount);
int KV_LutApply8RGB(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                    const uint8_t* const* table, uint32_t comps, uint32_t b, uint32_t width,
                    uint32_t pixelCount);
int KV_LutApply8RGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                            uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                            const uint8_t* under, uint32_t comps, uint32_t b, uint32_t width,
                            uint32_t pixelCount);
int KV_LutApply8RGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                        uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* over,
                        uint32_t comps, uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply8RGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                         uint32_t srcRowBytes, const uint8_t* const* table, const uint8_t* under,
                         uint32_t comps, uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply8RGBOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                            uint32_t srcRowBytes, const uint8_t* table, uint32_t comps, uint32_t b,
                            uint32_t width, uint32_t pixelCount);
int KV_LutApply8RGBA(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                     const uint8_t* const* table, uint32_t comps, uint32_t b, uint32_t width,
                     uint32_t pixelCount);
int KV_LutApply8RGBAOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                             uint32_t srcRowBytes, const uint8_t* table, uint32_t comps, uint32_t b,
                             uint32_t width, uint32_t pixelCount);
int KV_LutApply8Comp(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                     const uint8_t* const* table, uint32_t comps, uint32_t b, uint32_t width,
                     uint32_t pixelCount);
int KV_LutApply8CompOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                             uint32_t srcRowBytes, const uint8_t* table, uint32_t comps, uint32_t b,
                             uint32_t width, uint32_t pixelCount);

int KV_LutApply16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                  const uint16_t* table, uint32_t comps, uint32_t b, uint32_t width,
                  uint32_t pixelCount);
int KV_LutApply16RGB(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                     const uint16_t* const* table, uint32_t comps, uint32_t b, uint32_t width,
                     uint32_t pixelCount);
int KV_LutApply16RGBOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                             uint32_t srcRowBytes, const uint16_t* table, uint32_t comps,
                             uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply16RGBA(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                      uint32_t srcRowBytes, const uint16_t* const* table, uint32_t comps,
                      uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply16RGBAOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                              uint32_t srcRowBytes, const uint16_t* table, uint32_t comps,
                              uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply16Comp(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                      uint32_t srcRowBytes, const uint16_t* const* table, uint32_t comps,
                      uint32_t b, uint32_t width, uint32_t pixelCount);
int KV_LutApply16CompOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                              uint32_t srcRowBytes, const uint16_t* table, uint32_t comps,
                              uint32_t b, uint32_t width, uint32_t pixelCount);
