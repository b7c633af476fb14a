#pragma once

// Point operations that combine every component value of an interleaved
// picture with a constant of its own component. Raw-row convention
// (pixel_rows.h); M = 2^bits - 1. Pictures of 1, 3 and 4 components go
// through a per-component table built for the call (every possible sample
// value evaluated once); any other count is computed per sample. Results of
// divide, multiply, subtract, add and offset-gain-gamma are clamped to 0..M;
// minimum and maximum are stored as computed; the wrap-around add takes its
// sum modulo M + 1 (with 255, 0 - 1 gives 255 and 255 + 1 gives 0), in every
// layout.
//
// Result codes: 0; -2 for bits outside 1..sample width; -3 when the table or
// work arrays cannot be had; -4 when rows overlap or (offset-gain-gamma
// per sample) an array is missing; -9 for a divisor that is not above 0 (or,
// per sample, below 0.5 / S), with nothing written.

#include <cstdint>

// A per-component table: a row table of 2^bits pointers over one entry block
// of 2^bits x comps entries (bytes up to 8 bits, u16 up to 16), row v at
// entry v x comps. *table is null for other bits, comps 0 or no memory.
void KV_CompLutAlloc(void*** table, int32_t bits, uint32_t comps);
// Releases a table of KV_CompLutAlloc (entry block, then rows) and nulls it.
void KV_CompLutFree(void*** table);

// Kernels per operation: KV_<Op>8, KV_<Op>8RGB, KV_<Op>8RGBA, KV_<Op>8Comp
// and the same with 16, for Op = DivideByConst (f64 divisors: table
// trunc(v / k + 0.5), per sample in fixed point (v x S + D / 2) / D with
// D = trunc(k x S + 0.5), S = 4096 at 8 bits, 256 at 16), MultiplyByConst
// (f64: trunc(v x k + 0.5)), SubtractConst and AddConst (i32), AddConstWrap
// (i32, modulo 2^bits), MinWithConst and MaxWithConst (constants of the sample type).
// Arguments: (dst, dstRowBytes, src, srcRowBytes, constants, comps, bits,
// width, pixelCount); one- to four-component kernels ignore comps.
#define KV_DECLARE_CONST_OP_LAYOUT(Name, T, K)                                                   \
  int Name(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const K* constants, \
           uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount);
#define KV_DECLARE_CONST_OP(Op, T, Bits, K)             \
  KV_DECLARE_CONST_OP_LAYOUT(KV_##Op##Bits, T, K)       \
  KV_DECLARE_CONST_OP_LAYOUT(KV_##Op##Bits##RGB, T, K)  \
  KV_DECLARE_CONST_OP_LAYOUT(KV_##Op##Bits##RGBA, T, K) \
  KV_DECLARE_CONST_OP_LAYOUT(KV_##Op##Bits##Comp, T, K)
#define KV_DECLARE_CONST_OP_FAMILY(Op, K8, K16) \
  KV_DECLARE_CONST_OP(Op, uint8_t, 8, K8)       \
  KV_DECLARE_CONST_OP(Op, uint16_t, 16, K16)

KV_DECLARE_CONST_OP_FAMILY(DivideByConst, double, double)
KV_DECLARE_CONST_OP_FAMILY(MultiplyByConst, double, double)
KV_DECLARE_CONST_OP_FAMILY(SubtractConst, int32_t, int32_t)
KV_DECLARE_CONST_OP_FAMILY(AddConst, int32_t, int32_t)
KV_DECLARE_CONST_OP_FAMILY(AddConstWrap, int32_t, int32_t)
KV_DECLARE_CONST_OP_FAMILY(MinWithConst, uint8_t, uint16_t)
KV_DECLARE_CONST_OP_FAMILY(MaxWithConst, uint8_t, uint16_t)

// Division of 17..32-bit samples in fixed point with S = 65536 and 64-bit
// arithmetic: any count (Comp) or five components (Comp5).
KV_DECLARE_CONST_OP_LAYOUT(KV_DivideByConst32Comp, uint32_t, double)
KV_DECLARE_CONST_OP_LAYOUT(KV_DivideByConst32Comp5, uint32_t, double)

#undef KV_DECLARE_CONST_OP_FAMILY
#undef KV_DECLARE_CONST_OP
#undef KV_DECLARE_CONST_OP_LAYOUT

// trunc(pow((v + offset) x gain, gamma) + 0.5) clamped to 0..M. The table
// forms leave out the term of a null array; the Comp forms need all three.
#define KV_DECLARE_OFFSET_GAIN_GAMMA(Name, T)                                                \
  int Name(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,                 \
           const double* offsets, const double* gains, const double* gammas, uint32_t comps, \
           uint32_t bits, uint32_t width, uint32_t pixelCount);
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8, uint8_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8RGB, uint8_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8RGBA, uint8_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8Comp, uint8_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16, uint16_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16RGB, uint16_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16RGBA, uint16_t)
KV_DECLARE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16Comp, uint16_t)
#undef KV_DECLARE_OFFSET_GAIN_GAMMA
