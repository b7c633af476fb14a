#pragma once

// The two passes of a filtered resize, written once over the sample policy
// (8-bit, 16-bit, float, float with missing samples) and the component
// count. A horizontal pass turns a source row into a row of the
// destination's width through the column tap lists; a vertical pass turns
// the intermediate rows into destination rows through the row tap lists.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/pixel_rows.h"
#include "imaging/resample.h"
#include "imaging/resample_taps.h"

namespace kv::detail {

// Integer samples: 32-bit sums of sample x weight (weights add up to 1024,
// so 16-bit samples cannot overflow them), truncated back by 10 bits.
template <class T>
struct IntegerSamples {
  using Sample = T;
  using Acc = uint32_t;
  static constexpr TapScale kTaps = kIntegerTaps;
  static void Add(Acc& a, T s, uint32_t w) { a += uint32_t{s} * w; }
  static T Finish(Acc a) { return static_cast<T>(a >> 10); }
};

// Floats: float sums of sample x weight, scaled by 2^-16.
struct FloatSamples {
  using Sample = float;
  using Acc = float;
  static constexpr TapScale kTaps = kFloatTaps;
  static void Add(Acc& a, float s, uint32_t w) { a += s * static_cast<float>(w); }
  static float Finish(Acc a) { return a * 1.5258789e-5f; }
};

// Floats with missing samples: only present samples count, and the sum is
// divided by their weights; nothing present gives a missing sample.
struct MaskedFloatSamples {
  using Sample = float;
  struct Acc {
    float sum;
    uint64_t weights;
  };
  static constexpr TapScale kTaps = kFloatTaps;
  static void Add(Acc& a, float s, uint32_t w) {
    if (s > kKvMissingSample) {
      a.sum += s * static_cast<float>(w);
      a.weights += w;
    }
  }
  static float Finish(const Acc& a) {
    return a.weights ? a.sum / static_cast<float>(a.weights) : kKvMissingSample;
  }
};

// One horizontal row: pixel i of out from the taps of column i over in (the
// row's first sample). A list without taps takes the fill pixel.
template <class P, class N>
void FilterRow(typename P::Sample* out, const typename P::Sample* in, const TapTable& taps,
               uint32_t width, N n, const typename P::Sample* fill, typename P::Acc* acc) {
  using T = typename P::Sample;
  const uint32_t c = n.get();
  for (uint32_t i = 0; i < width; ++i, out += c) {
    const SKvResampleTaps& list = taps[i];
    if (list.uiCount == 0) {
      std::memcpy(out, fill, sizeof(T) * c);
      continue;
    }
    for (uint32_t k = 0; k < c; ++k) acc[k] = typename P::Acc{};
    for (uint32_t t = 0; t < list.uiCount; ++t) {
      const T* s = in + list.pTaps[t].uiOffset;
      const uint32_t w = list.pTaps[t].uiWeight;
      for (uint32_t k = 0; k < c; ++k) P::Add(acc[k], s[k], w);
    }
    for (uint32_t k = 0; k < c; ++k) out[k] = P::Finish(acc[k]);
  }
}

// FilterRow with the accumulators on the stack for the fixed layouts.
template <class P, class N>
void FilterRowWith(typename P::Sample* out, const typename P::Sample* in, const TapTable& taps,
                   uint32_t width, N n, const typename P::Sample* fill, typename P::Acc* spare) {
  if constexpr (N::kFixed > 0) {
    typename P::Acc acc[N::kFixed];
    FilterRow<P>(out, in, taps, width, n, fill, acc);
  } else {
    FilterRow<P>(out, in, taps, width, n, fill, spare);
  }
}

// Rows filtered together by the fixed layouts: each tap is read once for
// the group, and the group's sums are independent of one another.
constexpr size_t kRowGroup = 4;

// FilterRow of kRowGroup rows with C components (no fill pixels: every row
// has its source).
template <class P, int C>
void FilterRowGroup(typename P::Sample* const* out, const typename P::Sample* const* in,
                    const TapTable& taps, uint32_t width, const typename P::Sample* fill) {
  using T = typename P::Sample;
  for (uint32_t i = 0; i < width; ++i) {
    const SKvResampleTaps& list = taps[i];
    if (list.uiCount == 0) {
      for (size_t r = 0; r < kRowGroup; ++r)
        std::memcpy(out[r] + size_t{i} * C, fill, sizeof(T) * C);
      continue;
    }
    typename P::Acc acc[kRowGroup][C] = {};
    for (uint32_t t = 0; t < list.uiCount; ++t) {
      const uint32_t at = list.pTaps[t].uiOffset, w = list.pTaps[t].uiWeight;
      for (size_t r = 0; r < kRowGroup; ++r)
        for (int k = 0; k < C; ++k) P::Add(acc[r][k], in[r][at + k], w);
    }
    for (size_t r = 0; r < kRowGroup; ++r)
      for (int k = 0; k < C; ++k) out[r][size_t{i} * C + k] = P::Finish(acc[r][k]);
  }
}

// Destination rows [first, end) of a vertical pass: row j sums the
// intermediate rows of its taps sample by sample (in tap order, so a float
// sum does not depend on how the rows are banded).
template <class P>
KV_SIMD_CLONES void FilterColumns(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* inter,
                                  size_t interRowBytes, size_t rowSamples, const TapTable& taps,
                                  size_t first, size_t end, typename P::Acc* __restrict acc) {
  using T = typename P::Sample;
  for (size_t j = first; j < end; ++j) {
    const SKvResampleTaps& list = taps[j];
    for (size_t x = 0; x < rowSamples; ++x) acc[x] = typename P::Acc{};
    for (uint32_t t = 0; t < list.uiCount; ++t) {
      const T* __restrict row =
          reinterpret_cast<const T*>(inter + list.pTaps[t].uiOffset * interRowBytes);
      const uint32_t w = list.pTaps[t].uiWeight;
      for (size_t x = 0; x < rowSamples; ++x) P::Add(acc[x], row[x], w);
    }
    T* __restrict out = reinterpret_cast<T*>(dst + j * size_t{dstRowBytes});
    for (size_t x = 0; x < rowSamples; ++x) out[x] = P::Finish(acc[x]);
  }
}

}  // namespace kv::detail
