#pragma once

// Builders of per-component lookup tables from constants. A table for b
// bits (1..16) has 2^b inputs; an entry table has one pointer per input, to
// one output per component; the One forms fill a single flat table from
// single constants. Every builder writes nothing when a pointer it needs is
// null, comps is 0 or b is above 16. Outputs are clipped to
// max = 2^b - 1 (8-bit entries: 255 from b = 8 up) where a rule says so;
// trunc converts toward zero and keeps the entry's low 8 or 16 bits.

#include <cstdint>

// trunc(k) where input > k, else the input (MinConst); trunc(k) where
// k > input, else the input (MaxConst). Comparisons are strict, in double.
void KV_LutBuildMinConstOne8(uint8_t* table, const double* k, uint32_t b);
void KV_LutBuildMinConstOne16(uint16_t* table, const double* k, uint32_t b);
void KV_LutBuildMaxConstOne8(uint8_t* table, const double* k, uint32_t b);
void KV_LutBuildMaxConstOne16(uint16_t* table, const double* k, uint32_t b);
void KV_LutBuildMinConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b);
void KV_LutBuildMinConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b);
void KV_LutBuildMaxConst8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b);
void KV_LutBuildMaxConst16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b);

// input + k[c] modulo max + 1 (0 - 1 gives max, max + 1 gives 0), then
// trunc.
void KV_LutBuildAddConstWrap8(uint8_t* const* table, const double* k, uint32_t comps, uint32_t b);
void KV_LutBuildAddConstWrap16(uint16_t* const* table, const double* k, uint32_t comps, uint32_t b);

// pow((input + offset) x gain, gamma) + 0.5 truncated and clipped to
// 0..max; a null array drops its term (no offset: input, no gain: factor 1,
// no gamma: no power), all three null write nothing; a result that is not a
// number gives 0.
void KV_LutBuildOffsetGainGamma8(uint8_t* const* table, const double* offset, const double* gain,
                                 const double* gamma, uint32_t comps, uint32_t b);
void KV_LutBuildOffsetGainGamma16(uint16_t* const* table, const double* offset, const double* gain,
                                  const double* gamma, uint32_t comps, uint32_t b);
void KV_LutBuildOffsetGainGammaOne8(uint8_t* table, const double* offset, const double* gain,
                                    const double* gamma, uint32_t b);
void KV_LutBuildOffsetGainGammaOne16(uint16_t* table, const double* offset, const double* gain,
                                     const double* gamma, uint32_t b);
