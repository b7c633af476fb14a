#pragma once

// The one loop behind every table display kernel: each visible component's
// sample selects an entry (three destination values) from that component's
// table, the entries of the visible components are folded channel by
// channel in ascending component order, and, with exposure colours, a pixel
// with a visible sample at 0 or at the top value is painted in that
// component's colour instead.
//
// A row is worked in chunks that stay in the first-level cache: the first
// visible component's entries are gathered straight into the destination,
// every further one into a scratch chunk that is then folded into it, and a
// last pass paints the exposed pixels of the blocks that hold a sample at 0
// or the top value. Folding the visible components from
// the first one gives the same values as folding them into a cleared row,
// since black is neutral for every fold.
// 8-bit pixels from tables built for the call skip the scratch chunks:
// every component of eight pixels is folded in vector lanes at once, and
// the pixels are stored as three or four bytes.
//
// Samples come from files: each is masked to its significant bits before it
// indexes a table, so a table of 2^bits entries is never read past its end.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "imaging/pixel_rows.h"
#include "lut/display_linear_core.h"
#include "lut/display_pixel_stores.h"
#include "lut/screen_blend.h"

namespace kv::detail {

// Folds of 8-bit entries: the screen table's values (computed without the
// table load so that the loop vectorises; screen_blend.h proves them equal).
struct ScreenFold8 {
  using Value = uint8_t;
  uint32_t top;  // unused: the 8-bit screen works on 0..255
  void Row(uint8_t* __restrict acc, const uint8_t* __restrict v, size_t count) const {
    for (size_t i = 0; i < count; ++i) acc[i] = ScreenBlendArith(acc[i], v[i]);
  }
};

// 16-bit entries, K = 2..6: S(a, x) = a + x - floor(a x / M) on the source
// scale M (entries above M are clamped to it first so S stays in 16 bits).
struct ScreenFold16 {
  using Value = uint16_t;
  uint32_t top;
  void Row(uint16_t* __restrict acc, const uint16_t* __restrict v, size_t count) const {
    if (top == 0) return;  // a 0-bit scale: every entry is 0 already
    for (size_t i = 0; i < count; ++i) {
      const uint32_t a = acc[i] < top ? acc[i] : top, x = v[i] < top ? v[i] : top;
      acc[i] = static_cast<uint16_t>(a + x - a * x / top);
    }
  }
};

// 16-bit entries, any other count: G(a, b) = trunc(a + b - sqrt(a b) + 0.5),
// which never exceeds the larger operand.
struct RootFold16 {
  using Value = uint16_t;
  uint32_t top;  // unused: G has no scale
  void Row(uint16_t* __restrict acc, const uint16_t* __restrict v, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
      const double a = acc[i], b = v[i];
      acc[i] = static_cast<uint16_t>(static_cast<double>(acc[i] + v[i]) - std::sqrt(a * b) + 0.5);
    }
  }
};

// Scratch chunk of a row, in pixels.
inline constexpr size_t kDisplayChunk = 512;

// The visible components of one call, in ascending order, and their
// resolved exposure colours (8-bit output only).
struct DisplayPlan {
  uint32_t count = 0;     // visible components
  uint8_t index[256];     // their indices
  uint8_t under[256][3];  // by component index
  uint8_t over[256][3];
};

// Exposure colour of component c: the record's own bytes when its flag byte
// is 0, else 255 minus the entry of the component's top value, so each
// component is marked opposite to its own brightest colour.
template <class TD>
void ResolveExposure(uint8_t (&out)[3], const uint8_t* record, const TD* topEntry) {
  for (int k = 0; k < 3; ++k)
    out[k] = record[3] == 0 ? record[k] : static_cast<uint8_t>(255u - (topEntry[k] & 0xFFu));
}

// Entry of sample v: through the entry pointers, or, where the entries of a
// component lie one after another (as the LUT allocates them), at base + 3v
// without the pointer load.
template <class TD>
struct PointerEntries {
  const TD* const* table;
  const TD* operator()(size_t v) const { return table[v]; }
};
template <class TD>
struct FlatEntries {
  const TD* base;
  const TD* operator()(size_t v) const { return base + 3 * v; }
};

// The first entry when entries 0 .. count - 1 of the table follow each
// other, else null.
template <class TD>
const TD* ContiguousBase(const TD* const* table, size_t count) {
  const TD* base = table[0];
  for (size_t v = 1; v < count; ++v)
    if (table[v] != base + 3 * v) return nullptr;
  return base;
}

// Pixels a block of the exposure search covers.
inline constexpr size_t kExposureBlock = 64;

// Whether any of count consecutive samples is 0 or the top value once
// masked (a loop the compiler vectorises; hidden components may answer
// true, the exact search then finds nothing).
template <class TS>
bool AnyExtreme(const TS* __restrict s, size_t count, TS mask) {
  unsigned any = 0;
  for (size_t i = 0; i < count; ++i)
    any |= static_cast<TS>(static_cast<TS>(s[i] & mask) - 1u) >= static_cast<TS>(mask - 1u);
  return any != 0;
}

// Copies the entries of len samples (every step-th sample from s) to out.
template <class TD, class TS, class N, class Entries>
void GatherEntries(TD* __restrict out, const TS* s, N n, TS mask, const Entries& entry,
                   size_t len) {
  const size_t step = n.get();
  for (size_t i = 0; i < len; ++i) {
    const TD* e = entry(s[i * step] & mask);
    out[3 * i] = e[0];
    out[3 * i + 1] = e[1];
    out[3 * i + 2] = e[2];
  }
}

// The three values of an entry as a four-byte pixel: red, green, blue (the
// values reversed), alpha 255, in memory order.
inline uint32_t RgbaOfEntry(const uint8_t* e) {
  const uint8_t bytes[4] = {e[2], e[1], e[0], 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, 4);
  return pixel;
}

// Writes the four-byte pixels of len samples (every step-th sample from s)
// to out through Store; entry(v) gives the entry of masked sample v.
template <class Store, class TS, class N, class Entries>
void GatherPixels(uint8_t* __restrict out, const TS* s, N n, TS mask, const Entries& entry,
                  size_t len) {
  const size_t step = n.get();
  for (size_t i = 0; i < len; ++i) Store::Entry(out + 4 * i, entry(s[i * step] & mask));
}

// Four-byte entries kept complemented (255 minus each value): there the
// screen fold is a product, 255 - S(a, b) = floor((255 - a)(255 - b) / 255),
// so pixels fold in 16-bit lanes with one multiply a value.
inline uint32_t InverseRgbaOfEntry(const uint8_t* e) { return ~RgbaOfEntry(e); }

// floor(p / 255) for p <= 65025 (the identity ScreenBlendArith rests on).
constexpr uint32_t Div255(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

using RgbaLanes = uint16_t __attribute__((vector_size(32)));  // four pixels' values
using RgbaWords = uint32_t __attribute__((vector_size(16)));  // four entries

// Folds the complemented entries of one component of four pixels (its
// sample of the first pixel at s, the others step samples apart) into acc,
// 16-bit values (first: sets acc). The
// samples are read one by one: indices never pass through vector lanes,
// whose extraction costs more than the loads. (Vectors go by reference: a
// 32-byte vector by value has another ABI with AVX.)
template <class TS>
inline void FoldInverseEntriesOf4(RgbaLanes& acc, bool first, const uint32_t* table, const TS* s,
                                  size_t step, TS mask) {
  const RgbaWords e = {table[s[0] & mask], table[s[step] & mask], table[s[2 * step] & mask],
                       table[s[3 * step] & mask]};
  const RgbaLanes v = __builtin_convertvector(reinterpret_cast<const RgbaBytes&>(e), RgbaLanes);
  if (first) {
    acc = v;
    return;
  }
  const RgbaLanes p = acc * v;
  acc = (p + 1 + (p >> 8)) >> 8;
}

// The screen fold of the visible components' entries of len pixels, in the
// order given (tables[j] serves component index[j]), written to out through
// Store: eight pixels an iteration in two vectors of 16-bit lanes, the last
// few pixels one by one with the same arithmetic.
template <class Store, class TS, class N>
KV_SIMD_CLONES void FoldInverse(uint8_t* __restrict out, const TS* in, N n, TS mask,
                                const uint32_t* const* tables, const uint8_t* index,
                                uint32_t count, size_t len) {
  const size_t step = n.get();
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    const TS* s = in + i * step;
    RgbaLanes lo = {}, hi = {};  // set by the first component (count >= 1)
    for (uint32_t j = 0; j < count; ++j) {
      FoldInverseEntriesOf4(lo, j == 0, tables[j], s + index[j], step, mask);
      FoldInverseEntriesOf4(hi, j == 0, tables[j], s + 4 * step + index[j], step, mask);
    }
    Store::Eight(out + Store::kBytes * i, ~__builtin_convertvector(lo, RgbaBytes),
                 ~__builtin_convertvector(hi, RgbaBytes));
  }
  for (; i < len; ++i) {
    const TS* s = in + i * step;
    uint8_t acc[4];
    std::memcpy(acc, &tables[0][s[index[0]] & mask], 4);
    for (uint32_t j = 1; j < count; ++j) {
      uint8_t v[4];
      std::memcpy(v, &tables[j][s[index[j]] & mask], 4);
      for (int k = 0; k < 4; ++k) acc[k] = static_cast<uint8_t>(Div255(uint32_t{acc[k]} * v[k]));
    }
    for (int k = 0; k < 4; ++k) acc[k] = static_cast<uint8_t>(~acc[k]);
    Store::One(out + Store::kBytes * i, acc);
  }
}

// The colour of a pixel's first visible component that is exposed (under
// test before over test), or null.
template <class TS>
const uint8_t* ExposureColour(const TS* s, TS mask, const DisplayPlan& plan, bool under,
                              bool over) {
  for (uint32_t j = 0; j < plan.count; ++j) {
    const uint32_t c = plan.index[j];
    const TS v = static_cast<TS>(s[c] & mask);
    const uint8_t* colour = (under && v == 0)     ? plan.under[c]
                            : (over && v == mask) ? plan.over[c]
                                                  : nullptr;
    if (colour) return colour;
  }
  return nullptr;
}

// One call's decisions, taken once: the visible components, their tables
// (flat where they can be), the resolved exposure colours. Rows() then
// renders any band of rows of the call.
template <class Fold, class TS, class N>
class DisplayJob {
 public:
  using TD = typename Fold::Value;

  // tables[c] is component c's array of 2^bits entry pointers; visible
  // holds bit c of word c / 64 for each shown component (n = 1 shows its
  // component whatever the words say). over and under are 4-byte exposure
  // records or null, read only for 8-bit output. pixels is the number the
  // call will render, to judge whether looking for flat tables pays.
  DisplayJob(uint32_t bits, N n, const TD* const* const* tables, const uint64_t* visible,
             const uint8_t* over, const uint8_t* under, uint64_t pixels)
      : m_n(n), m_mask(SampleMask<TS>(bits)), m_fold{m_mask}, m_tables(tables) {
    const uint32_t comps = n.get();
    for (uint32_t c = 0; c < comps && c < 256; ++c)
      if (comps == 1 || ((visible[c >> 6] >> (c & 63)) & 1))
        m_plan.index[m_plan.count++] = uint8_t(c);
    const size_t entries = size_t{m_mask} + 1;
    for (uint32_t j = 0; j < m_plan.count; ++j) {
      const uint32_t c = m_plan.index[j];
      m_flat[c] = SharesPreviousTable(j) ? m_flat[m_plan.index[j - 1]]
                  : pixels >= entries    ? ContiguousBase(tables[c], entries)
                                         : nullptr;
    }
    if constexpr (sizeof(TD) == 1) {
      m_under = under != nullptr;
      m_over = over != nullptr;
      for (uint32_t j = 0; j < m_plan.count; ++j) {
        const uint32_t c = m_plan.index[j];
        if (under) ResolveExposure(m_plan.under[c], under, tables[c][m_mask]);
        if (over) ResolveExposure(m_plan.over[c], over, tables[c][m_mask]);
      }
    }
  }

  // Renders `rows` rows of pixels through Store: three values (BgrStore,
  // the only store of 16-bit values) or four bytes with alpha 255 (RgbaStore,
  // BgraStore); -4 when the rows of either buffer overlap.
  template <class Store = BgrStore>
  int Rows(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcRowBytes, uint32_t width,
           uint64_t rows) const {
    static_assert(sizeof(TD) == 1 || Store::kBytes == 3, "16-bit values come three a pixel");
    const uint32_t comps = m_n.get();
    return ForEachRow(
        width, rows * width,
        [&](TD* d, const TS* s) {
          for (size_t x0 = 0; x0 < width; x0 += kDisplayChunk)
            Chunk<Store>(d + Store::kBytes * x0, s + x0 * comps, ChunkLength(width, x0));
        },
        MakeRows(dst, dstRowBytes, Store::kBytes * width),
        MakeRows(src, srcRowBytes, size_t{comps} * width));
  }

  // 8-bit values computed instead of read, for a call of `pixels` pixels
  // whose visible components all have linear ramps (ramps[c], count of
  // them) that give their tables' entries exactly; false (nothing changed)
  // otherwise.
  bool PrepareLinear(const SKvLut::LinearRamp* ramps, size_t count, uint32_t bits,
                     uint64_t pixels) {
    static_assert(sizeof(TD) == 1, "the computed entries are 8-bit values");
    const size_t entries = size_t{m_mask} + 1;
    if (m_plan.count == 0 || pixels < uint64_t{m_plan.count} * entries) return false;
    for (uint32_t j = 0; j < m_plan.count; ++j) {
      const uint32_t c = m_plan.index[j];
      if (c >= count || !ramps[c].bValid || !m_linear[j].Set(ramps[c], bits)) return false;
      const TD* const* table = m_tables[c];
      const TD* flat = m_flat[c];
      const auto entry = [&](uint32_t v) { return flat ? flat + 3 * v : table[v]; };
      if (!RampMatches(m_linear[j], uint32_t(entries), entry)) return false;
    }
    m_lanes.reset(new (std::nothrow) RampFactors<LinearLanes>[m_plan.count]);
    if (!m_lanes) return false;
    for (uint32_t j = 0; j < m_plan.count; ++j) m_lanes[j] = m_linear[j].Factors<LinearLanes>();
    m_computed = true;
    m_everyColour = EveryComponentShown();
    return true;
  }

  // Four-byte entries for the rows of 8-bit values (complemented, so that
  // the fold is a product), built once for the call when its pixels
  // outnumber the entries to build (and memory allows); else each sample's
  // values are gathered and folded a byte at a time.
  void PrepareFold(uint64_t pixels) {
    static_assert(sizeof(TD) == 1, "the folded entries hold 8-bit values");
    const size_t entries = size_t{m_mask} + 1;
    uint32_t tables = 0;
    for (uint32_t j = 0; j < m_plan.count; ++j)
      if (!SharesPreviousTable(j)) ++tables;
    if (tables == 0 || pixels < uint64_t{tables} * entries) return;
    m_inverseStore.reset(new (std::nothrow) uint32_t[tables * entries]);
    if (!m_inverseStore) return;
    uint32_t* next = m_inverseStore.get();
    for (uint32_t j = 0; j < m_plan.count; ++j) {
      if (SharesPreviousTable(j)) {
        m_inverse[j] = m_inverse[j - 1];
        continue;
      }
      const uint32_t c = m_plan.index[j];
      for (size_t v = 0; v < entries; ++v)
        next[v] = InverseRgbaOfEntry(m_flat[c] ? m_flat[c] + 3 * v : m_tables[c][v]);
      m_inverse[j] = next;
      next += entries;
    }
  }

 private:
  static size_t ChunkLength(size_t width, size_t x0) {
    return width - x0 < kDisplayChunk ? width - x0 : kDisplayChunk;
  }

  // Whether every component is shown, in order: then the components'
  // loop is unrolled, with every colour computed.
  bool EveryComponentShown() const {
    if (N::kFixed == 0 || m_plan.count != m_n.get()) return false;
    for (uint32_t j = 0; j < m_plan.count; ++j)
      if (m_plan.index[j] != j) return false;
    return true;
  }

  bool SharesPreviousTable(uint32_t j) const {
    return j > 0 && m_tables[m_plan.index[j]] == m_tables[m_plan.index[j - 1]];
  }

  // Component c's entries of len samples (every component-th from in) into
  // out as Store's pixels (three values a pixel, or four bytes).
  template <class Store>
  void Gather(TD* out, const TS* in, uint32_t c, size_t len) const {
    if constexpr (Store::kBytes == 4) {
      if (m_flat[c]) {
        const TD* base = m_flat[c];
        GatherPixels<Store>(out, in + c, m_n, m_mask, [base](size_t v) { return base + 3 * v; },
                            len);
      } else {
        GatherPixels<Store>(out, in + c, m_n, m_mask, PointerEntries<TD>{m_tables[c]}, len);
      }
    } else if (m_flat[c]) {
      GatherEntries(out, in + c, m_n, m_mask, FlatEntries<TD>{m_flat[c]}, len);
    } else {
      GatherEntries(out, in + c, m_n, m_mask, PointerEntries<TD>{m_tables[c]}, len);
    }
  }

  // len pixels (at most a chunk) from in into out as Store's pixels.
  template <class Store>
  void Chunk(TD* out, const TS* in, size_t len) const {
    constexpr size_t kValues = Store::kBytes;
    const uint32_t comps = m_n.get();
    TD scratch[kValues * kDisplayChunk];
    if (m_plan.count == 0) {
      std::memset(out, 0, kValues * len * sizeof(TD));
      if constexpr (kValues == 4)
        for (size_t i = 0; i < len; ++i) out[4 * i + 3] = 255;
    }
    bool folded = false;
    if constexpr (sizeof(TD) == 1) {
      folded = m_computed || m_inverseStore != nullptr;
      if (m_computed)
        FoldComputed<Store>(out, in, len);
      else if (folded)
        FoldInverse<Store>(out, in, m_n, m_mask, m_inverse, m_plan.index, m_plan.count, len);
    }
    for (uint32_t j = 0; j < m_plan.count && !folded; ++j) {
      Gather<Store>(j == 0 ? out : scratch, in, m_plan.index[j], len);
      if (j > 0) m_fold.Row(out, scratch, kValues * len);
    }
    if constexpr (sizeof(TD) == 1) {
      if (!m_under && !m_over) return;
      for (size_t b = 0; b < len; b += kExposureBlock) {
        const size_t end = len - b < kExposureBlock ? len : b + kExposureBlock;
        if (!AnyExtreme(in + b * comps, (end - b) * comps, m_mask)) continue;
        for (size_t i = b; i < end; ++i) {
          const uint8_t* colour = ExposureColour(in + i * comps, m_mask, m_plan, m_under, m_over);
          if (colour != nullptr) Store::Entry(out + kValues * i, colour);
        }
      }
    }
  }

  template <class Store>
  void FoldComputed(TD* out, const TS* in, size_t len) const {
    if constexpr (N::kFixed > 0) {
      if (m_everyColour) {
        FoldLinear<Store, EveryColour<N::kFixed>>(out, in, m_n, m_mask, m_linear, m_lanes.get(),
                                                  m_plan.index, m_plan.count, len);
        return;
      }
    }
    FoldLinear<Store, SparseColours>(out, in, m_n, m_mask, m_linear, m_lanes.get(), m_plan.index,
                                     m_plan.count, len);
  }

  N m_n;
  TS m_mask;
  Fold m_fold;
  const TD* const* const* m_tables;
  const TD* m_flat[256] = {};
  const uint32_t* m_inverse[256] = {};  // complemented, by visible place
  std::unique_ptr<uint32_t[]> m_inverseStore;
  LinearRamp m_linear[256];  // by visible place, when m_computed
  std::unique_ptr<RampFactors<LinearLanes>[]> m_lanes;  // their factors in lanes
  bool m_computed = false;
  bool m_everyColour = false;  // every component shown, in order
  bool m_under = false, m_over = false;
  DisplayPlan m_plan;
};

// A whole call on the calling thread. Returns 0, or -4 for more than 255
// components or rows that overlap.
template <class Fold, class TS, class N>
int DisplayKernel(typename Fold::Value* dst, uint32_t dstRowBytes, const TS* src, uint32_t bits,
                  uint32_t srcRowBytes, N n, const typename Fold::Value* const* const* tables,
                  const uint64_t* visible, const uint8_t* over, const uint8_t* under,
                  uint32_t width, uint32_t pixelCount) {
  if (width == 0 || pixelCount / width == 0 || n.get() == 0) return KV_OK;
  if (n.get() > 255) return KV_ERR_ARGUMENT;
  const DisplayJob<Fold, TS, N> job(bits, n, tables, visible, over, under, pixelCount);
  return job.Rows(dst, dstRowBytes, src, srcRowBytes, width, pixelCount / width);
}

}  // namespace kv::detail
