#pragma once

// Entries of linear contrast ramps computed instead of read: where the LUT
// builder made a component's entries from a straight ramp (gamma 1, no
// palette) and a colour, the display kernels rebuild each entry from the
// sample with integer arithmetic in vector lanes, sixteen pixels at a time,
// and fold them with the same screen arithmetic as the table path. The
// builder's description is only a hint: it is trusted for a call once its
// entries for every sample value have been compared with the tables.
//
// For a sample v of a component with source window [low, high], destination
// levels base (at low) and top (at high), scale S = 2^bits - 1 and colour
// byte col (blue, green, red):
//   x = clamp(v, low, high) - low
//   y = base +- floor(x |top - base| / (high - low))   (base, top <= S)
//   entry = floor(col y / S)
// floor(p / (high - low)) comes from the float product of p (exact while
// p < 2^24) and 1 / (high - low) rounded up, which for most windows is
// already exact; where the check finds it is not, one correction step
// (exact for every window) follows. floor(q / S) = (q + 1 + (q >> bits))
// >> bits for q <= 255 S and 8 <= bits <= 16.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <type_traits>
#include <utility>

#include "imaging/pixel_rows.h"
#include "lut/display_pixel_stores.h"
#include "lut/lut.h"

namespace kv::detail {

// Lanes of sixteen pixels. Besides the baseline and AVX2 the loops get an
// AVX-512 compilation, picked at load time: the arithmetic costs more
// instructions than the table loads it replaces, unless the lanes are wide.
using LinearLanes = int32_t __attribute__((vector_size(64)));
using LinearFloats = float __attribute__((vector_size(64)));
inline constexpr size_t kLinearPixels = 16;

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KV_LINEAR_CLONES __attribute__((target_clones("default", "avx2", "arch=x86-64-v4")))
#else
#define KV_LINEAR_CLONES
#endif

// One component's ramp in the form the lanes use.
struct LinearRamp {
  int32_t low = 0, high = 0, width = 1, base = 0, rise = 0, scale = 0, bits = 0;
  bool falling = false;
  bool corrected = false;  // the quotient corrected by a step
  float inverseWidth = 1.0f;
  int32_t colour[3] = {};  // blue, green, red

  // From the builder's description for tables of `bits` source bits; false
  // when the arithmetic above cannot reproduce it exactly.
  bool Set(const SKvLut::LinearRamp& r, uint32_t tableBits) {
    if (tableBits < 8 || tableBits > 16 || r.srcHigh <= r.srcLow || r.srcHigh > 65535 ||
        r.dstLow > 65535 || r.dstHigh > 65535)
      return false;
    low = int32_t(r.srcLow);
    high = int32_t(r.srcHigh);
    width = high - low;
    base = int32_t(r.dstLow);
    falling = r.dstHigh < r.dstLow;
    rise = falling ? base - int32_t(r.dstHigh) : int32_t(r.dstHigh) - base;
    if (int64_t{width} * rise >= (int64_t{1} << 24)) return false;
    bits = int32_t(tableBits);
    scale = (1 << bits) - 1;
    if (r.dstLow > uint32_t(scale) || r.dstHigh > uint32_t(scale)) return false;
    inverseWidth = std::nextafter(1.0f / float(width), 1.0f);
    corrected = false;
    colour[0] = int32_t(r.colour >> 16 & 0xFF);
    colour[1] = int32_t(r.colour >> 8 & 0xFF);
    colour[2] = int32_t(r.colour & 0xFF);
    return true;
  }

  // The curve levels y of samples v (scalar or lanes; vectors go by
  // reference, as a 32-byte vector by value has another ABI with AVX).
  template <class V>
  void Level(const V& v, V& y) const {
    V x = v < low ? V{} + low : v;
    x = (x > high ? V{} + high : x) - low;
    const V p = x * rise;
    V q;
    if constexpr (std::is_scalar_v<V>)
      q = static_cast<V>(static_cast<float>(p) * inverseWidth);
    else
      q = __builtin_convertvector(__builtin_convertvector(p, LinearFloats) * inverseWidth, V);
    if (corrected) {
      const V rest = p - q * width;
      q = rest >= width ? q + 1 : q;
      q = rest < 0 ? q - 1 : q;
    }
    y = falling ? base - q : base + q;
  }

  // 255 minus value k (0 blue, 1 green, 2 red) of the entries of levels y.
  template <class V>
  void InverseValue(const V& y, int k, V& inverse) const {
    const V q = y * colour[k];
    inverse = 255 - ((q + 1 + (q >> bits)) >> bits);
  }
};

// Whether the ramp gives every entry of the table (entries of three bytes,
// 2^bits of them, at entry(v)).
template <class Entry>
bool RampMatches(const LinearRamp& ramp, uint32_t count, const Entry& entry) {
  for (uint32_t v = 0; v < count; ++v) {
    int32_t y, inverse;
    ramp.Level(int32_t(v), y);
    const uint8_t* e = entry(v);
    for (int k = 0; k < 3; ++k) {
      ramp.InverseValue(y, k, inverse);
      if (255 - inverse != e[k]) return false;
    }
  }
  return true;
}

// The masked samples of the components of sixteen pixels from s (n
// samples a pixel) into chan[0 .. n - 1]: for 1, 2 or 4 components by one
// load and lane shuffles, else one by one.
template <size_t C, size_t K, class Block, size_t... I>
inline void PickLanes(const Block& block, LinearLanes& lanes, std::index_sequence<I...>) {
  lanes = __builtin_convertvector(__builtin_shufflevector(block, block, (I * K + C)...),
                                  LinearLanes);
}

// The samples of sixteen pixels of K components as one vector.
template <class TS, size_t K>
struct SampleBlock;
template <size_t K>
struct SampleBlock<uint8_t, K> {
  typedef uint8_t type __attribute__((vector_size(kLinearPixels * K)));
};
template <size_t K>
struct SampleBlock<uint16_t, K> {
  typedef uint16_t type __attribute__((vector_size(kLinearPixels * K * 2)));
};

template <class TS, class N>
inline void SamplesOf16(const TS* s, N n, TS mask, LinearLanes* chan) {
  constexpr size_t K = N::kFixed;
  if constexpr (K == 1 || K == 2 || K == 4) {
    typename SampleBlock<TS, K>::type block;
    std::memcpy(&block, s, sizeof block);
    block &= mask;
    [&]<size_t... C>(std::index_sequence<C...>) {
      (PickLanes<C, K>(block, chan[C], std::make_index_sequence<kLinearPixels>{}), ...);
    }(std::make_index_sequence<K>{});
  } else {
    const size_t step = n.get();
    for (size_t c = 0; c < step; ++c)
      for (size_t i = 0; i < kLinearPixels; ++i) chan[c][i] = s[i * step + c] & mask;
  }
}

// acc = floor(acc x inverse / 255) (products up to 65025), scalar or lanes.
template <class V>
inline void FoldProduct(V& acc, const V& inverse) {
  const V p = acc * inverse;
  acc = (p + 1 + (p >> 8)) >> 8;
}

// Sixteen pixels of the complemented values acc (blue, green, red) through
// Store: built as four-byte words red | green << 8 | blue << 16 | alpha
// << 24, which in memory are the lane pixels four stores take.
template <class Store>
inline void StoreSixteen(uint8_t* out, const LinearLanes (&acc)[3]) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words hold pixels low byte first");
  const LinearLanes words = (255 - acc[2]) | (255 - acc[1]) << 8 | (255 - acc[0]) << 16 |
                            static_cast<int32_t>(0xFF000000u);
  RgbaBytes quads[4];
  std::memcpy(quads, &words, sizeof quads);
  Store::Eight(out, quads[0], quads[1]);
  Store::Eight(out + 8 * Store::kBytes, quads[2], quads[3]);
}

// Folds the entries of levels y of one component (colour bytes of ramp r)
// into acc[0..2], or sets acc with the first component. A colour byte of 0
// gives the neutral entry, and equal bytes the same entry, computed once.
template <class V>
inline void FoldLevels(V (&acc)[3], const V& y, const LinearRamp& r, bool first) {
  V inverse{};
  int32_t computed = 0;
  for (int k = 0; k < 3; ++k) {
    if (r.colour[k] == 0) continue;
    if (r.colour[k] != computed) {
      r.InverseValue(y, k, inverse);
      computed = r.colour[k];
    }
    if (first)
      acc[k] = inverse;
    else
      FoldProduct(acc[k], inverse);
  }
}

// The screen fold of the visible components' computed entries of len
// pixels (ramps[j] serves component index[j]), written to out through
// Store as the table path writes them: each value complemented, folded as
// a product, complemented back.
template <class Store, class TS, class N>
KV_LINEAR_CLONES void FoldLinear(uint8_t* __restrict out, const TS* in, N n, TS mask,
                                 const LinearRamp* ramps, const uint8_t* index, uint32_t count,
                                 size_t len) {
  const size_t step = n.get();
  LinearLanes chan[N::kFixed > 0 ? N::kFixed : 256];
  size_t i = 0;
  for (; i + kLinearPixels <= len; i += kLinearPixels) {
    SamplesOf16(in + i * step, n, mask, chan);
    LinearLanes acc[3], y;
    for (int k = 0; k < 3; ++k) acc[k] = LinearLanes{} + 255;
    for (uint32_t j = 0; j < count; ++j) {
      ramps[j].Level(chan[index[j]], y);
      FoldLevels(acc, y, ramps[j], j == 0);
    }
    StoreSixteen<Store>(out + Store::kBytes * i, acc);
  }
  for (; i < len; ++i) {
    const TS* s = in + i * step;
    int32_t acc[3] = {255, 255, 255}, y;
    for (uint32_t j = 0; j < count; ++j) {
      ramps[j].Level(int32_t(s[index[j]] & mask), y);
      FoldLevels(acc, y, ramps[j], j == 0);
    }
    const uint8_t pixel[4] = {uint8_t(255 - acc[2]), uint8_t(255 - acc[1]), uint8_t(255 - acc[0]),
                              255};
    Store::One(out + Store::kBytes * i, pixel);
  }
}

}  // namespace kv::detail
