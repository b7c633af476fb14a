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
// last pass marks the exposed pixels. Folding the visible components from
// the first one gives the same values as folding them into a cleared row,
// since black is neutral for every fold.
//
// Samples come from files: each is masked to its significant bits before it
// indexes a table, so a table of 2^bits entries is never read past its end.

#include <cstdint>
#include <cstring>

#include "imaging/pixel_rows.h"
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
  void Row(uint16_t* __restrict acc, const uint16_t* __restrict v, size_t count) const;
};

// Scratch chunk of a row, in pixels.
inline constexpr size_t kDisplayChunk = 512;

// The visible components of one call, in ascending order, and their
// resolved exposure colours (8-bit output only).
struct DisplayPlan {
  uint32_t count = 0;       // visible components
  uint8_t index[256];       // their indices
  uint8_t under[256][3];    // by component index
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

template <class TD, class TS, class N>
void GatherEntries(TD* __restrict out, const TS* s, N n, TS mask, const TD* const* table,
                   size_t len) {
  const size_t step = n.get();
  for (size_t i = 0; i < len; ++i) {
    const TD* e = table[s[i * step] & mask];
    out[3 * i] = e[0];
    out[3 * i + 1] = e[1];
    out[3 * i + 2] = e[2];
  }
}

// Paints the pixels whose first matching visible component (under test
// before over test) is exposed.
template <bool kUnder, bool kOver, class TS, class N>
void MarkExposure(uint8_t* d, const TS* s, N n, TS mask, const DisplayPlan& plan, size_t len) {
  const size_t step = n.get();
  for (size_t i = 0; i < len; ++i, s += step) {
    for (uint32_t j = 0; j < plan.count; ++j) {
      const uint32_t c = plan.index[j];
      const TS v = static_cast<TS>(s[c] & mask);
      const uint8_t* colour = (kUnder && v == 0) ? plan.under[c]
                              : (kOver && v == mask) ? plan.over[c] : nullptr;
      if (colour) {
        std::memcpy(d + 3 * i, colour, 3);
        break;
      }
    }
  }
}

// tables[c] is component c's array of 2^bits entry pointers; visible holds
// bit c of word c / 64 for each shown component (n = 1 shows its component
// whatever the words say). over and under are 4-byte exposure records or
// null, read only for 8-bit output. Returns 0, or -4 for more than 255
// components or rows that overlap.
template <class Fold, class TS, class N>
int DisplayKernel(typename Fold::Value* dst, uint32_t dstRowBytes, const TS* src, uint32_t bits,
                  uint32_t srcRowBytes, N n,
                  const typename Fold::Value* const* const* tables, const uint64_t* visible,
                  const uint8_t* over, const uint8_t* under, uint32_t width,
                  uint32_t pixelCount) {
  using TD = typename Fold::Value;
  const uint32_t comps = n.get();
  if (width == 0 || pixelCount / width == 0 || comps == 0) return KV_OK;
  if (comps > 255) return KV_ERR_ARGUMENT;
  const TS mask = SampleMask<TS>(bits);
  const Fold fold{mask};

  DisplayPlan plan;
  for (uint32_t c = 0; c < comps; ++c)
    if (comps == 1 || ((visible[c >> 6] >> (c & 63)) & 1)) plan.index[plan.count++] = uint8_t(c);
  if constexpr (sizeof(TD) == 1) {
    for (uint32_t j = 0; j < plan.count; ++j) {
      const uint32_t c = plan.index[j];
      if (under) ResolveExposure(plan.under[c], under, tables[c][mask]);
      if (over) ResolveExposure(plan.over[c], over, tables[c][mask]);
    }
  } else {
    over = under = nullptr;
  }

  return ForEachRow(
      width, pixelCount,
      [&](TD* d, const TS* s) {
        TD scratch[3 * kDisplayChunk];
        for (size_t x0 = 0; x0 < width; x0 += kDisplayChunk) {
          const size_t len = width - x0 < kDisplayChunk ? width - x0 : kDisplayChunk;
          TD* out = d + 3 * x0;
          const TS* in = s + x0 * comps;
          if (plan.count == 0) std::memset(out, 0, 3 * len * sizeof(TD));
          for (uint32_t j = 0; j < plan.count; ++j) {
            const uint32_t c = plan.index[j];
            GatherEntries(j == 0 ? out : scratch, in + c, n, mask, tables[c], len);
            if (j > 0) fold.Row(out, scratch, 3 * len);
          }
          if constexpr (sizeof(TD) == 1) {
            if (over && under) MarkExposure<true, true>(out, in, n, mask, plan, len);
            else if (over) MarkExposure<false, true>(out, in, n, mask, plan, len);
            else if (under) MarkExposure<true, false>(out, in, n, mask, plan, len);
          }
        }
      },
      MakeRows(dst, dstRowBytes, size_t{3} * width),
      MakeRows(src, srcRowBytes, size_t{comps} * width));
}

}  // namespace kv::detail
