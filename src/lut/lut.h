#pragma once

// The display LUT: for every source component and source value a
// destination entry of one or three values (three for RGB output, stored
// blue, green, red), the visible components, the exposure colours and the
// optional per-component colour-mixing parameters.

#include <cstdint>
#include <vector>

#include "lut/range_mask.h"

// Colour-mixing parameters of one source component.
struct SKvParam {
  double dOffset;  // added to the sample before scaling
  double dScale;   // scale of the offset sample
  double dGamma;
  uint32_t uiColor;  // red bits 0-7, green 8-15, blue 16-23, fourth byte 24-31
};

// Table layouts of pLut (N = 2^uiSrcBpc entries, values of (uiDstBpc + 7) / 8
// bytes, R = uiDstComp values an entry):
//  1. one source, one destination component: a flat array of N values;
//  2. one source, several destination components: N entry pointers into one
//     value block (entry v at v x R);
//  3. several source components: uiSrcComp component pointers, each to its N
//     entry pointers (one block, component c's at c x N), all values in one
//     block (entry (c, v) at (c x N + v) x R);
//  4. shared: as 3, but every component pointer leads to the same N entry
//     pointers over one value block of N entries.
// The record owns its tables, the exposure colours and pCompParam; the
// functions below allocate and release them (the destructor releases what is
// left). It remembers the shape it allocated, so a table is always freed and
// copied by what it really is, whatever the format fields say later.
struct SKvLut {
  void* pLut = nullptr;
  uint8_t uiSrcBpc = 0;
  uint8_t uiSrcComp = 0;
  uint8_t uiDstBpc = 0;  // 1..8: u8 values, 9..16: u16 values
  uint8_t uiDstComp = 0;
  CKvRangeMask aCompMask;          // visible source components
  void* pOverExpColor = nullptr;   // 4 values of the destination type: blue,
  void* pUnderExpColor = nullptr;  // green, red, flag; or null
  SKvParam* pCompParam = nullptr;  // uiSrcComp records, or null
  int32_t m_iGradient = 0;         // palette index

  // What the tables were allocated as (layout 0 when there are none).
  struct Shape {
    uint8_t uiLayout, uiSrcBpc, uiSrcComp, uiDstBpc, uiDstComp;
    bool operator==(const Shape&) const = default;
  };
  Shape m_shape{};
  uint32_t m_uiCompParamCount = 0;  // records in pCompParam

  // The straight contrast ramp (gamma 1, no palette) and colour (red bits
  // 0-7, green 8-15, blue 16-23) the builder made component c's entries
  // from, where it did so: a hint that lets the display kernels compute
  // those entries, trusted only once they match the tables. Released with
  // the tables.
  struct LinearRamp {
    uint32_t srcLow = 0, dstLow = 0, srcHigh = 0, dstHigh = 0, colour = 0;
    bool bValid = false;
  };
  std::vector<LinearRamp> m_linearRamps;

  SKvLut() = default;
  ~SKvLut();
  SKvLut(const SKvLut&) = delete;
  SKvLut& operator=(const SKvLut&) = delete;
};

// Frees what the LUT owns, stores the format, clears the exposure colours and
// pCompParam, makes aCompMask hold every component and allocates zeroed
// tables in the layout the component counts call for. 0; -9 when srcComp or
// dstComp is 0 (the format is stored, no table); -4 for source depths above
// 16, destination depths outside 1..16 or counts above 255 (nothing
// changed); -3 when memory runs out (no table left).
int KV_LutAlloc(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc, uint32_t dstComp);
int KV_LutAllocMonoToRGB(SKvLut* lut, uint32_t srcBpc, uint32_t dstBpc);
int KV_LutAllocMono(SKvLut* lut, uint32_t srcBpc, uint32_t dstBpc);
// Keeps an unshared table of exactly this format (values unchanged), else
// frees and allocates anew.
int KV_LutRecreate(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                   uint32_t dstComp);

// The shared layout: the format stored, exposure colours released (visible
// components and pCompParam untouched). 0; -9 when the component pointers
// cannot be had (or a count is 0); -3 for the entry pointers or the values;
// -4 as KV_LutAlloc.
int KV_LutAllocShared(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                      uint32_t dstComp);
int KV_LutRecreateShared(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                         uint32_t dstComp);

// Releases tables, exposure colours and pCompParam; pointers end null, the
// format fields and aCompMask stay.
void KV_LutFree(SKvLut* lut);

// A new array of uiSrcComp zeroed records (an old one is freed first); null
// for no source components or no memory. The array is made only here, so
// its length is known to the copy.
SKvParam* KV_LutAllocCompParam(SKvLut* lut);
void KV_LutFreeCompParam(SKvLut* lut);

// Copies the values, the visible components and the colour-mixing records
// (the first min of the two counts; none when the source has none).
// Exposure colours and m_iGradient are not copied. 0 (also when the source
// has no components); -4 when the destination's tables have another shape
// than the source's (nothing copied); -3 out of memory.
int KV_LutCopy(SKvLut* dst, const SKvLut* src);

// dst = outer after inner, channel by channel (see lut_compose.cpp). 0; -4
// when the formats or table shapes do not fit; -2 for a destination depth
// outside 1..16.
int KV_LutCompose(SKvLut* dst, const SKvLut* outer, const SKvLut* inner);

// Exposure colours from a 32-bit colour (red bits 0-7, green 8-15, blue
// 16-23, flag 24-31): the present colour is freed first; null or 0 leaves
// none. Stored blue, green, red scaled as (byte x 2^d) / 256 for destination
// depth d, then the flag unscaled. 0; -2 unless uiDstComp is 3 and d is 1..16.
int KV_LutSetOverExpColor(SKvLut* lut, const uint32_t* colour);
int KV_LutSetUnderExpColor(SKvLut* lut, const uint32_t* colour);

// Exposure colours already in the destination format (4 values of depth
// `depth`): null or four zero values free the present colour. 0; -4 when
// depth differs from uiDstBpc; -2 unless uiDstComp is 3 and depth is 1..16;
// -3 out of memory.
int KV_LutCopyOverExpColor(SKvLut* lut, const void* colour, uint32_t depth);
int KV_LutCopyUnderExpColor(SKvLut* lut, const void* colour, uint32_t depth);
