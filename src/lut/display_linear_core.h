#pragma once

// Entries of linear contrast ramps computed instead of read: where the LUT
// builder made a component's entries from a straight ramp (gamma 1, no
// palette) and a colour, the display kernels rebuild each entry from the
// sample with 16-bit integer arithmetic in vector lanes, thirty-two pixels
// at a time, and fold them with the same screen arithmetic as the table
// path. The builder's description is only a hint: it is trusted for a call
// once its entries for every sample value have been compared with the
// tables.
//
// For a sample v of a component with source window [low, high], destination
// levels base (at low) and top (at high), scale S = 2^bits - 1 and colour
// byte col (blue, green, red):
//   x = clamp(v, low, high) - low
//   y = base +- floor(x |top - base| / (high - low))   (base, top <= S)
//   entry = floor(col y / S)
// The level's quotient floor(x num / den) comes from 16-bit multiplies.
// Where num is below den, one multiply-high by a 16-bit factor and a
// shift, exact for every x up to the limit, usually serve. Else x times
// the whole part of num / den plus the high half of x times its fraction
// in 16 bits: with the fraction rounded up that is, for most ramps,
// already exact; where a quotient's inputs show it is not, the fraction
// rounded down leaves the quotient at most one short, and one correction
// step (exact while the remainder, below 2 den, fits 16 bits) follows.
// The entry's quotient by S = 2^bits - 1 is exact for every colour byte,
// as ColourScale explains.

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

// Lanes of thirty-two pixels. Besides the baseline and AVX2 the loops get an
// AVX-512 compilation, picked at load time: the arithmetic costs more
// instructions than the table loads it replaces, unless the lanes are wide.
using LinearLanes = uint16_t __attribute__((vector_size(64)));
inline constexpr size_t kLinearPixels = 32;

#if KV_ISA_CLONES
#define KV_LINEAR_CLONES __attribute__((target_clones("default", "avx2", "arch=x86-64-v4")))
#else
#define KV_LINEAR_CLONES
#endif

// The lane helpers go inline into each compilation of the loops: called,
// they would run as the baseline's code, a lane at a time.
#define KV_LINEAR_INLINE [[gnu::always_inline]] inline

// The low and the high 16 bits of products by m, scalar or lanes. The high
// half is written as a loop over the lanes with m in lanes too: the form
// the vectorizer turns into one multiply-high instruction (with m a scalar
// it widens to 32-bit products instead).
KV_LINEAR_INLINE void MulLow(uint16_t a, uint16_t m, uint16_t& low) {
  low = uint16_t(uint32_t{a} * m);
}
KV_LINEAR_INLINE void MulHigh(uint16_t a, uint16_t m, uint16_t& high) {
  high = uint16_t(uint32_t{a} * m >> 16);
}
KV_LINEAR_INLINE void MulLow(const LinearLanes& a, const LinearLanes& m, LinearLanes& low) {
  low = a * m;
}
KV_LINEAR_INLINE void MulHigh(const LinearLanes& a, const LinearLanes& m, LinearLanes& high) {
  for (size_t i = 0; i < kLinearPixels; ++i)
    high[i] = uint16_t(uint32_t{a[i]} * uint32_t{m[i]} >> 16);
}

// A value as a scalar or in every lane (a macro: a function returning
// lanes would have another ABI in each compilation of the loops).
#define KV_SPLAT(V, value) V(V{} + uint16_t(value))

// The factors of a MulQuotient, scalar or in lanes: the loops read them
// once a call rather than broadcasting them at every step.
template <class V>
struct QuotientFactors {
  V whole, fraction, num, den, factor;
};

// floor(x num / den) for x and results below 2^16, as the header explains.
struct MulQuotient {
  uint16_t whole = 0, up = 0, down = 0, num = 0, den = 1;
  uint16_t factor = 0;  // of the shifted form, when shifted
  uint8_t shift = 0;
  bool shifted = false, corrected = false;

  // False when num or den do not fit 16 bits.
  bool Set(uint32_t numerator, uint32_t denominator, uint32_t limit) {
    if (denominator == 0 || numerator > 65535 || denominator > 65535 || limit > 65535)
      return false;
    num = uint16_t(numerator);
    den = uint16_t(denominator);
    whole = uint16_t(numerator / denominator);
    const uint32_t scaled = numerator % denominator << 16;
    down = uint16_t(scaled / denominator);
    const bool exact = scaled % denominator == 0;
    if (!exact && down == 65535) return false;
    up = uint16_t(down + (exact ? 0 : 1));
    shifted = corrected = false;
    // The shifted form at the most precision its factor allows, if exact.
    if (whole == 0) {
      int s = 15;
      while (s > 0 && (uint64_t{numerator} << (16 + s)) > uint64_t{65535} * denominator) --s;
      factor = uint16_t(((uint64_t{numerator} << (16 + s)) + denominator - 1) / denominator);
      shift = uint8_t(s);
      shifted = true;
      shifted = ExactUpTo(limit);
    }
    corrected = !shifted && !ExactUpTo(limit);
    return true;
  }

  template <class V>
  QuotientFactors<V> Factors() const {
    const uint16_t fraction = corrected ? down : up;
    return {KV_SPLAT(V, whole), KV_SPLAT(V, fraction), KV_SPLAT(V, num), KV_SPLAT(V, den),
            KV_SPLAT(V, factor)};
  }

  template <class V>
  KV_LINEAR_INLINE void Of(const QuotientFactors<V>& f, const V& x, V& q) const {
    V low, high;
    if (shifted) {
      MulHigh(x, f.factor, high);
      q = V(high >> shift);
      return;
    }
    if (whole == 1)  // a window stretched to less than twice its width
      low = x;
    else
      MulLow(x, f.whole, low);
    MulHigh(x, f.fraction, high);
    q = V(low + high);
    if (!corrected) return;
    V done, owed;  // x num and q den
    MulLow(x, f.num, done);
    MulLow(q, f.den, owed);
    q = V(done - owed) >= f.den ? V(q + 1) : q;
  }
  void Of(uint16_t x, uint16_t& q) const { Of(Factors<uint16_t>(), x, q); }

 private:
  // Thirty-two x at a time against floor(x num / den) kept step by step
  // (no division per x: the checks run on every conversion). Lanes past
  // the limit hold x = 0, whose quotient is 0 in every form.
  bool ExactUpTo(uint32_t limit) const {
    const QuotientFactors<LinearLanes> f = Factors<LinearLanes>();
    const uint32_t wholeStep = num / den, restStep = num % den;
    uint32_t exact = 0, rest = 0;
    LinearLanes x, q, want;
    for (uint32_t first = 0; first <= limit; first += kLinearPixels) {
      for (uint32_t i = 0; i < kLinearPixels; ++i) {
        const bool inside = first + i <= limit;
        x[i] = inside ? uint16_t(first + i) : 0;
        want[i] = inside ? uint16_t(exact) : 0;
        exact += wholeStep;
        rest += restStep;
        if (rest >= den) {
          rest -= den;
          ++exact;
        }
      }
      Of(f, x, q);
      if (std::memcmp(&q, &want, sizeof want) != 0) return false;
    }
    return true;
  }
};

// The factors of a ColourScale, scalar or in lanes.
template <class V>
struct ColourFactors {
  V col, top;
  QuotientFactors<V> shifted;
};

// floor(col y / S) for a colour byte col and levels y <= S = 2^bits - 1:
// with col y = a 2^bits + b (a = floor(col y / 2^bits) <= 254, b below
// 2^bits), col y / S = a + (a + b) / S and a + b < 2 S, so the quotient is
// a, plus one where b >= S - a. a is the high half of the lifted levels
// y << (16 - bits) times col, b the low bits of the 16-bit product y col
// (the lifted levels are the ramp's, shared by its colours): two multiplies,
// exact for every byte and depth, and no correction step. Where the
// quotient's shifted form (MulQuotient) is exact, its one multiply serves.
struct ColourScale {
  uint16_t col = 0, top = 0;  // top: S
  MulQuotient shifted;

  void Set(uint32_t byte, uint32_t bits) {
    col = uint16_t(byte);
    top = uint16_t((1u << bits) - 1);
    if (!shifted.Set(col, top, top)) shifted.shifted = false;
  }

  template <class V>
  ColourFactors<V> Factors() const {
    return {KV_SPLAT(V, col), KV_SPLAT(V, top), shifted.Factors<V>()};
  }

  template <class V>
  KV_LINEAR_INLINE void Of(const ColourFactors<V>& f, const V& y, const V& lifted, V& q) const {
    if (shifted.shifted) return shifted.Of(f.shifted, y, q);
    V a, product;
    MulHigh(lifted, f.col, a);
    MulLow(y, f.col, product);
    q = V(product & f.top) >= V(f.top - a) ? V(a + 1) : a;
  }
};

// The factors of a LinearRamp, scalar or in lanes.
template <class V>
struct RampFactors {
  V low, high, base;
  QuotientFactors<V> level;
  ColourFactors<V> colour[3];
};

// One component's ramp in the form the lanes use.
struct LinearRamp {
  uint16_t low = 0, high = 0, base = 0;
  uint8_t lift = 0;  // 16 - bits
  bool falling = false;
  MulQuotient level;       // x to |y - base|
  ColourScale colour[3];   // y to the entry's value of blue, green, red
  bool coloured[3] = {};   // a colour byte above 0

  // From the builder's description for tables of `bits` source bits; false
  // when the arithmetic above cannot reproduce it exactly.
  bool Set(const SKvLut::LinearRamp& r, uint32_t tableBits) {
    if (tableBits < 8 || tableBits > 16 || r.srcHigh <= r.srcLow || r.srcHigh > 65535 ||
        r.dstLow > 65535 || r.dstHigh > 65535)
      return false;
    const uint32_t scale = (1u << tableBits) - 1;
    if (r.dstLow > scale || r.dstHigh > scale) return false;
    low = uint16_t(r.srcLow);
    high = uint16_t(r.srcHigh);
    base = uint16_t(r.dstLow);
    lift = uint8_t(16 - tableBits);
    falling = r.dstHigh < r.dstLow;
    if (!level.Set(falling ? r.dstLow - r.dstHigh : r.dstHigh - r.dstLow, r.srcHigh - r.srcLow,
                   r.srcHigh - r.srcLow))
      return false;
    const uint32_t bytes[3] = {r.colour >> 16 & 0xFF, r.colour >> 8 & 0xFF, r.colour & 0xFF};
    for (int k = 0; k < 3; ++k) {
      coloured[k] = bytes[k] != 0;
      colour[k].Set(bytes[k], tableBits);
    }
    return true;
  }

  template <class V>
  RampFactors<V> Factors() const {
    return {KV_SPLAT(V, low),
            KV_SPLAT(V, high),
            KV_SPLAT(V, base),
            level.Factors<V>(),
            {colour[0].Factors<V>(), colour[1].Factors<V>(), colour[2].Factors<V>()}};
  }

  // The curve levels y of samples v (scalar or lanes; vectors go by
  // reference, as a 32-byte vector by value has another ABI with AVX).
  template <class V>
  KV_LINEAR_INLINE void Level(const RampFactors<V>& f, const V& v, V& y) const {
    V x = v < f.low ? f.low : v;
    x = V((x > f.high ? f.high : x) - f.low);
    V q;
    level.Of(f.level, x, q);
    y = falling ? V(f.base - q) : V(f.base + q);
  }

  // 255 minus value k (0 blue, 1 green, 2 red) of the entries of levels y
  // (lifted: y << lift).
  template <class V>
  KV_LINEAR_INLINE void InverseValue(const RampFactors<V>& f, const V& y, const V& lifted, int k,
                                     V& inverse) const {
    V value;
    colour[k].Of(f.colour[k], y, lifted, value);
    inverse = V(255 - value);
  }
};

// Whether the ramp gives every entry of the table (entries of three bytes,
// 2^bits of them, at entry(v)); thirty-two samples at a time, as the check
// runs on every conversion.
template <class Entry>
bool RampMatches(const LinearRamp& ramp, uint32_t count, const Entry& entry) {
  const RampFactors<LinearLanes> f = ramp.Factors<LinearLanes>();
  LinearLanes s, y, inverse, want;
  for (uint32_t v = 0; v < count; v += kLinearPixels) {
    for (size_t i = 0; i < kLinearPixels; ++i) s[i] = uint16_t(v + i < count ? v + i : v);
    ramp.Level(f, s, y);
    const LinearLanes lifted = LinearLanes(y << ramp.lift);
    for (int k = 0; k < 3; ++k) {
      ramp.InverseValue(f, y, lifted, k, inverse);
      for (size_t i = 0; i < kLinearPixels; ++i) want[i] = uint16_t(255 - entry(s[i])[k]);
      if (std::memcmp(&inverse, &want, sizeof want) != 0) return false;
    }
  }
  return true;
}

// The masked samples of the components of thirty-two pixels from s (n
// samples a pixel) into chan[0 .. n - 1]: for 1, 2 or 4 components by two
// loads of sixteen pixels and lane shuffles (wider shuffles the compiler
// takes apart lane by lane), else one by one.
inline constexpr size_t kHalfPixels = kLinearPixels / 2;

template <class TS, size_t K>
struct SampleBlock {
  typedef TS type __attribute__((vector_size(kHalfPixels * K * sizeof(TS))));
};

template <size_t C, size_t K, class Block, size_t... I, size_t... J>
KV_LINEAR_INLINE void PickLanes(const Block& first, const Block& second, LinearLanes& lanes,
                      std::index_sequence<I...>, std::index_sequence<J...>) {
  const auto low = __builtin_shufflevector(first, first, (I * K + C)...);
  const auto high = __builtin_shufflevector(second, second, (I * K + C)...);
  lanes = __builtin_convertvector(__builtin_shufflevector(low, high, J...), LinearLanes);
}

template <class TS, class N>
KV_LINEAR_INLINE void SamplesOfLanes(const TS* s, N n, TS mask, LinearLanes* chan) {
  constexpr size_t K = N::kFixed;
  if constexpr (K == 1 || K == 2 || K == 4) {
    typename SampleBlock<TS, K>::type first, second;
    std::memcpy(&first, s, sizeof first);
    std::memcpy(&second, s + kHalfPixels * K, sizeof second);
    first &= mask;
    second &= mask;
    [&]<size_t... C>(std::index_sequence<C...>) {
      (PickLanes<C, K>(first, second, chan[C], std::make_index_sequence<kHalfPixels>{},
                       std::make_index_sequence<kLinearPixels>{}),
       ...);
    }(std::make_index_sequence<K>{});
  } else {
    const size_t step = n.get();
    for (size_t c = 0; c < step; ++c)
      for (size_t i = 0; i < kLinearPixels; ++i) chan[c][i] = s[i * step + c] & mask;
  }
}

// acc = floor(acc x inverse / 255) (products up to 65025, so 16 bits hold
// every step; p / 255 is p 0x8081 / 2^23 for every 16-bit p), scalar or
// lanes.
template <class V>
KV_LINEAR_INLINE void FoldProduct(V& acc, const V& inverse) {
  V high;
  MulHigh(V(acc * inverse), KV_SPLAT(V, 0x8081), high);
  acc = V(high >> 7);
}

// Thirty-two pixels of the complemented values acc (blue, green, red)
// through Store: built as 16-bit halves of each pixel's first two and last
// two bytes, interleaved into sixteen pixels at a time. Four-byte pixels
// are built in Store's byte order and copied out whole; three-byte pixels
// are built as lane pixels (red, green, blue, alpha) that Store takes
// apart.
template <class Store, size_t... I>
KV_LINEAR_INLINE void StoreLanes(uint8_t* out, const LinearLanes (&acc)[3],
                                 std::index_sequence<I...>) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "halves hold bytes low first");
  constexpr bool kWhole = Store::kBytes == 4;
  // Lane channel (0 red, 1 green, 2 blue, 3 alpha) of byte b.
  constexpr int kOrder[4] = {kWhole ? Store::Order(0) : 0, kWhole ? Store::Order(1) : 1,
                             kWhole ? Store::Order(2) : 2, kWhole ? Store::Order(3) : 3};
  LinearLanes channel[4];
  for (int c = 0; c < 3; ++c) channel[c] = 255 - acc[2 - c];
  channel[3] = LinearLanes{} + 255;
  const LinearLanes low = channel[kOrder[0]] | channel[kOrder[1]] << 8;
  const LinearLanes high = channel[kOrder[2]] | channel[kOrder[3]] << 8;
  const LinearLanes halves[2] = {
      __builtin_shufflevector(low, high, (I / 2 + (I % 2) * kLinearPixels)...),
      __builtin_shufflevector(low, high, (kHalfPixels + I / 2 + (I % 2) * kLinearPixels)...)};
  if constexpr (kWhole) {
    std::memcpy(out, halves, sizeof halves);
  } else {
    RgbaBytes quads[kLinearPixels / 4];
    static_assert(sizeof quads == sizeof halves);
    std::memcpy(quads, halves, sizeof quads);
    for (size_t q = 0; q < kLinearPixels / 4; q += 2)
      Store::Eight(out + 4 * q * Store::kBytes, quads[q], quads[q + 1]);
  }
}

// Folds the entries of levels y of one component (colour bytes of ramp r)
// into acc[0..2], or sets acc with the first component. A colour byte of 0
// gives the neutral entry, whose fold leaves acc as it is. kTested skips
// those and computes equal bytes' entry once; without the tests every
// colour is computed, and a loop over the components runs straight
// through, which costs less than the tests save, even where most bytes are
// 0.
template <bool kTested, class V>
KV_LINEAR_INLINE void FoldLevels(V (&acc)[3], const V& y, const LinearRamp& r,
                                 const RampFactors<V>& f, bool first) {
  const V lifted = V(y << r.lift);
  V inverse{};
  int computed = -1;
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    if constexpr (kTested)
      if (!r.coloured[k]) continue;
    if (!kTested || computed < 0 || r.colour[k].col != r.colour[computed].col) {
      r.InverseValue(f, y, lifted, k, inverse);
      computed = k;
    }
    if (first)
      acc[k] = inverse;
    else
      FoldProduct(acc[k], inverse);
  }
}

// How the ramps fold the samples of thirty-two pixels (chan, by component)
// into acc: ramp j serves component index[j], skipping colour bytes of 0
// and computing equal bytes once.
struct SparseColours {
  KV_LINEAR_INLINE static void Fold(LinearLanes (&acc)[3], const LinearLanes* chan,
                                    const LinearRamp* ramps, const RampFactors<LinearLanes>* lanes,
                                    const uint8_t* index, uint32_t count) {
    LinearLanes y;
    for (int k = 0; k < 3; ++k) acc[k] = LinearLanes{} + 255;
    for (uint32_t j = 0; j < count; ++j) {
      ramps[j].Level(lanes[j], chan[index[j]], y);
      FoldLevels<true>(acc, y, ramps[j], lanes[j], j == 0);
    }
  }
};

// Every one of K components shown, in order, with every colour computed
// (FoldLevels untested), the components unrolled.
template <size_t K>
struct EveryColour {
  template <size_t J = 0>
  KV_LINEAR_INLINE static void Fold(LinearLanes (&acc)[3], const LinearLanes* chan,
                                    const LinearRamp* ramps, const RampFactors<LinearLanes>* lanes,
                                    const uint8_t* index, uint32_t count) {
    LinearLanes y;
    ramps[J].Level(lanes[J], chan[J], y);
    FoldLevels<false>(acc, y, ramps[J], lanes[J], J == 0);
    if constexpr (J + 1 < K) Fold<J + 1>(acc, chan, ramps, lanes, index, count);
  }
};

// The screen fold of the visible components' computed entries of len
// pixels (ramps[j], with its factors in lanes[j], serves component
// index[j]; Ramps folds the lanes), written to out through Store as the
// table path writes them: each value complemented, folded as a product,
// complemented back.
template <class Store, class Ramps, class TS, class N>
KV_LINEAR_CLONES void FoldLinear(uint8_t* __restrict out, const TS* in, N n, TS mask,
                                 const LinearRamp* ramps, const RampFactors<LinearLanes>* lanes,
                                 const uint8_t* index, uint32_t count, size_t len) {
  const size_t step = n.get();
  const size_t groupBytes = kLinearPixels * sizeof(TS) * step;
  LinearLanes chan[N::kFixed > 0 ? N::kFixed : 256];
  size_t i = 0;
  for (; i + kLinearPixels <= len; i += kLinearPixels) {
    // The arithmetic keeps few loads in flight: the samples eight groups on
    // are fetched now (as an address only, which may lie past the row).
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(in + i * step) + 8 * groupBytes;
    for (size_t b = 0; b < groupBytes; b += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + b));
    SamplesOfLanes(in + i * step, n, mask, chan);
    LinearLanes acc[3];
    Ramps::Fold(acc, chan, ramps, lanes, index, count);
    StoreLanes<Store>(out + Store::kBytes * i, acc, std::make_index_sequence<kLinearPixels>{});
  }
  for (; i < len; ++i) {
    const TS* s = in + i * step;
    uint16_t acc[3] = {255, 255, 255}, y;
    for (uint32_t j = 0; j < count; ++j) {
      const RampFactors<uint16_t> f = ramps[j].Factors<uint16_t>();
      ramps[j].Level(f, uint16_t(s[index[j]] & mask), y);
      FoldLevels<true>(acc, y, ramps[j], f, j == 0);
    }
    const uint8_t pixel[4] = {uint8_t(255 - acc[2]), uint8_t(255 - acc[1]), uint8_t(255 - acc[0]),
                              255};
    Store::One(out + Store::kBytes * i, pixel);
  }
}

}  // namespace kv::detail
