#pragma once

// LUT application kernels that change depth or layout on the way: the inner
// loops of the display path and of depth-changing LUT application.
//
// Tables (see SKvLut): a flat table holds one value per source value; an
// entry table one pointer per source value, each to one value per
// destination component (component c of a pixel takes element c of the
// entry its source sample selects). Tables hold 2^srcBits entries; every
// source sample is masked to its srcBits significant bits before the lookup,
// so samples with higher bits set (file data) still land inside the table.
// Exposure colours are 4 bytes (components 0..2, flag byte) or null; the
// maximum is 2^srcBits - 1.
//
// Arguments: destination (pointer, components where variable, row bytes),
// source (pointer, components where variable, srcBits, row bytes, the
// rendered component where only one is), the table, the exposure colours,
// the component count of the n-component kernels, width, pixel count. Each
// returns 0, or -4 when rows overlap or srcComp is not below srcComps.

#include <cstdint>

// Depth-changing kernels, all components of each pixel through a LUT with one
// source component: entry tables (destination component c = entry(source
// component c)[c]) or one table shared by every component. The 16To8 RGB
// exposure kernels test components 2, 1, 0 for 0 (under) then the maximum
// (over); the first hit writes the colour, or for a flagged colour the
// complementary primary of the component that hit: (255, 255, 0) for
// component 2, (255, 0, 255) for 1, (0, 255, 255) for 0. A null colour is
// not tested. KV_LutApply16To8RGBOneTableOver paints any pixel with a
// component at the maximum in the over colour, flag ignored.

int KV_LutApply16To8(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                     uint32_t srcRowBytes, const uint8_t* table, uint32_t width,
                     uint32_t pixelCount);
int KV_LutApply16To8RGB(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                        uint32_t srcRowBytes, const uint8_t* const* table, uint32_t width,
                        uint32_t pixelCount);
int KV_LutApply16To8RGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                                const uint8_t* over, const uint8_t* under, uint32_t width,
                                uint32_t pixelCount);
int KV_LutApply16To8RGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                            uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                            const uint8_t* over, uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8RGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                             uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                             const uint8_t* under, uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8RGBOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                                uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8RGBOneTableOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                    uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                                    const uint8_t* over, uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8RGBA(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                         uint32_t srcRowBytes, const uint8_t* const* table, uint32_t width,
                         uint32_t pixelCount);
int KV_LutApply16To8RGBAOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                 uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                                 uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8Comp(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                         uint32_t srcRowBytes, const uint8_t* const* table, uint32_t comps,
                         uint32_t width, uint32_t pixelCount);
int KV_LutApply16To8CompOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                 uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                                 uint32_t comps, uint32_t width, uint32_t pixelCount);

int KV_LutApply8To16(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcBits,
                     uint32_t srcRowBytes, const uint16_t* table, uint32_t width,
                     uint32_t pixelCount);
int KV_LutApply8To16RGB(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcBits,
                        uint32_t srcRowBytes, const uint16_t* const* table, uint32_t width,
                        uint32_t pixelCount);
int KV_LutApply8To16RGBOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                uint32_t width, uint32_t pixelCount);
int KV_LutApply8To16RGBA(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcBits,
                         uint32_t srcRowBytes, const uint16_t* const* table, uint32_t width,
                         uint32_t pixelCount);
int KV_LutApply8To16RGBAOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                 uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                 uint32_t width, uint32_t pixelCount);
int KV_LutApply8To16Comp(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcBits,
                         uint32_t srcRowBytes, const uint16_t* const* table, uint32_t comps,
                         uint32_t width, uint32_t pixelCount);
int KV_LutApply8To16CompOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                 uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                 uint32_t comps, uint32_t width, uint32_t pixelCount);

int KV_LutApply16To16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                      uint32_t srcRowBytes, const uint16_t* table, uint32_t width,
                      uint32_t pixelCount);
int KV_LutApply16To16RGB(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                         uint32_t srcRowBytes, const uint16_t* const* table, uint32_t width,
                         uint32_t pixelCount);
int KV_LutApply16To16RGBOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                 uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                 uint32_t width, uint32_t pixelCount);
int KV_LutApply16To16RGBA(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                          uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* const* table,
                          uint32_t width, uint32_t pixelCount);
int KV_LutApply16To16RGBAOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                  uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                  uint32_t width, uint32_t pixelCount);
int KV_LutApply16To16Comp(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                          uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* const* table,
                          uint32_t comps, uint32_t width, uint32_t pixelCount);
int KV_LutApply16To16CompOneTable(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                  uint32_t srcBits, uint32_t srcRowBytes, const uint16_t* table,
                                  uint32_t comps, uint32_t width, uint32_t pixelCount);

// Grey-source kernels (one source component): entry(g)[c] into every
// destination component, or table[g] repeated (OneTable).
int KV_LutGray8ToRGB8OneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                              uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* table,
                              uint32_t width, uint32_t pixelCount);
int KV_LutGray8ToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcBits,
                      uint32_t srcRowBytes, const uint8_t* const* table, uint32_t width,
                      uint32_t pixelCount);
int KV_LutGray8ToComp8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const uint8_t* src,
                       uint32_t srcBits, uint32_t srcRowBytes, const uint8_t* const* table,
                       uint32_t width, uint32_t pixelCount);
int KV_LutGray16ToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                       uint32_t srcRowBytes, const uint8_t* const* table, uint32_t width,
                       uint32_t pixelCount);
int KV_LutGray16ToRGB16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                        uint32_t srcRowBytes, const uint16_t* const* table, uint32_t width,
                        uint32_t pixelCount);
int KV_LutGray16ToComp16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                         const uint16_t* src, uint32_t srcBits, uint32_t srcRowBytes,
                         const uint16_t* const* table, uint32_t width, uint32_t pixelCount);

// One-component kernels: component srcComp of a source of srcComps
// interleaved components into byte pixels. Exposure forms: the rendered
// sample at the maximum takes the over colour, 0 the under colour; a flagged
// colour stands for the complement of the table's output for the maximum
// (~entry(max)[c], or ~table[max] in all three components).

int KV_LutComp8ToGrayOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                              uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                              uint32_t srcComp, const uint8_t* table, uint32_t width,
                              uint32_t pixelCount);
int KV_LutComp8ToRGBOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                             uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                             uint32_t srcComp, const uint8_t* table, uint32_t width,
                             uint32_t pixelCount);
int KV_LutComp8ToRGBOneTableExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                     uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                     uint32_t srcComp, const uint8_t* table, const uint8_t* over,
                                     const uint8_t* under, uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToRGBOneTableOver(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                 uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                 uint32_t srcComp, const uint8_t* table, const uint8_t* over,
                                 uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToRGBOneTableUnder(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                                  uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                  uint32_t srcComp, const uint8_t* table, const uint8_t* under,
                                  uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToRGB(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcComps,
                     uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                     const uint8_t* const* table, uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToRGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src,
                             uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                             uint32_t srcComp, const uint8_t* const* table, const uint8_t* over,
                             const uint8_t* under, uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToRGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcComps,
                         uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                         const uint8_t* const* table, const uint8_t* over, uint32_t width,
                         uint32_t pixelCount);
int KV_LutComp8ToRGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcComps,
                          uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                          const uint8_t* const* table, const uint8_t* under, uint32_t width,
                          uint32_t pixelCount);
int KV_LutComp8ToCompOneTable(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                              const uint8_t* src, uint32_t srcComps, uint32_t srcBits,
                              uint32_t srcRowBytes, uint32_t srcComp, const uint8_t* table,
                              uint32_t width, uint32_t pixelCount);
int KV_LutComp8ToComp(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const uint8_t* src,
                      uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                      const uint8_t* const* table, uint32_t width, uint32_t pixelCount);

int KV_LutComp16ToGrayOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                               uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                               uint32_t srcComp, const uint8_t* table, uint32_t width,
                               uint32_t pixelCount);
int KV_LutComp16ToRGBOneTable(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                              uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                              uint32_t srcComp, const uint8_t* table, uint32_t width,
                              uint32_t pixelCount);
int KV_LutComp16ToRGBOneTableExposure(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                      uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                      uint32_t srcComp, const uint8_t* table, const uint8_t* over,
                                      const uint8_t* under, uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBOneTableOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                  uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                  uint32_t srcComp, const uint8_t* table, const uint8_t* over,
                                  uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBOneTableUnder(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                   uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                   uint32_t srcComp, const uint8_t* table, const uint8_t* under,
                                   uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGB(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcComps,
                      uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                      const uint8_t* const* table, uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBExposure(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                              uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                              uint32_t srcComp, const uint8_t* const* table, const uint8_t* over,
                              const uint8_t* under, uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                          uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                          uint32_t srcComp, const uint8_t* const* table, const uint8_t* over,
                          uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBUnder(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                           uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                           uint32_t srcComp, const uint8_t* const* table, const uint8_t* under,
                           uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToCompOneTable(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                               const uint16_t* src, uint32_t srcComps, uint32_t srcBits,
                               uint32_t srcRowBytes, uint32_t srcComp, const uint8_t* table,
                               uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToComp(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const uint16_t* src,
                       uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                       const uint8_t* const* table, uint32_t width, uint32_t pixelCount);

// Scaled one-component renderers for 16-bit sources: a temporary RGB table
// of 2^srcBits entries holds min(entry(v)[c] x G / 255, 255) with
// G = floor(factor x 255 + 0.5), its top entry the over colour (the form
// without a colour keeps the scaled entry); the plane is rendered through it.
// When bit srcComp of the visibility bitmap (64-bit words) is clear, the
// component is rendered unscaled with KV_LutComp16ToRGBOver instead. -3 when
// the temporary table cannot be had.
int KV_LutComp16ToRGBScaled(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                            uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                            uint32_t srcComp, const uint8_t* const* table, double factor,
                            const uint64_t* visible, uint32_t width, uint32_t pixelCount);
int KV_LutComp16ToRGBScaledOver(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src,
                                uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                                uint32_t srcComp, const uint8_t* const* table, const uint8_t* over,
                                double factor, const uint64_t* visible, uint32_t width,
                                uint32_t pixelCount);
