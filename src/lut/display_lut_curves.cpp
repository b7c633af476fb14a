/*
 * Builds the contrast curves behind the display LUTs and writes them into target entries. A curve
 * is filled into a one-component table at the source depth; SharedCurves makes one such table per
 * distinct curve setting and maps every component to the first component that has its setting.
 * PutColourEntries and PutPaletteEntries then read a component's table and write three-byte
 * entries into the target. NoteLinearRamps runs after the entries are written and marks which
 * components use a gamma-1 curve.
 */
#include "lut/display_lut_curves.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "lut/lut_fill.h"
#include "lut/lut_fill_core.h"
#include "lut/palette.h"

namespace kv::detail {

int FillCurve(SKvLut* lut, uint32_t comp, const CurveValues& v, bool window) {
  // A window with no width is widened to one value, so the fill becomes a threshold: srcLow 100,
  // srcHigh 100 gives high 101.
  const uint32_t high = v.srcHigh > v.srcLow ? v.srcHigh : v.srcLow + 1;
  return window ? KV_LutFillGammaWindow(lut, comp, v.srcLow, v.dstLow, high, v.dstHigh, v.gamma)
                : KV_LutFillGamma(lut, comp, v.srcLow, v.dstLow, high, v.dstHigh, v.gamma);
}

int MakeCurveTable(SKvLut* table, uint32_t bpc, const CurveValues& v, bool window) {
  if (int rc = KV_LutAllocMono(table, bpc, bpc)) return rc;
  return FillCurve(table, 0, v, window);
}

int FillZero(SKvLut* lut, uint32_t comp, uint32_t bpc) {
  // Maps the whole range 0..2^bpc-1 to destination 0, so bpc 8 gives 256 zeros.
  return KV_LutFillLinear(lut, comp, 0, 0, (1u << bpc) - 1, 0);
}

int SharedCurves::Build(const std::vector<CurveValues>& values, uint32_t bpc) {
  const size_t n = values.size();
  m_values = values;
  m_tables.reset(new (std::nothrow) SKvLut[n]);
  if (!m_tables) return KV_ERR_NO_MEMORY;
  constexpr uint32_t kNone = UINT32_MAX;
  m_owner.assign(n, kNone);
  m_users.assign(n, 0);
  for (uint32_t c = 0; c < n; ++c) {
    // Skips components already assigned to an earlier equal setting. Only owner slots get a table,
    // so other slots must be read through m_owner, as TableOf does.
    if (m_owner[c] != kNone) continue;
    for (uint32_t d = c + 1; d < n; ++d) {
      if (m_owner[d] == kNone && values[d] == values[c]) {
        m_owner[d] = c;
        ++m_users[c];
      }
    }
    // If this fill fails, later components keep kNone as their owner. For values {A, A, B} a full
    // run gives owners {0, 0, 2} and users {2, 0, 1}.
    if (int rc = MakeCurveTable(&m_tables[c], bpc, values[c], false)) return rc;
    m_owner[c] = c;
    ++m_users[c];
  }
  return KV_OK;
}

uint32_t TableValue(const SKvLut& table, uint32_t v) {
  return table.m_shape.uiDstBpc <= 8 ? *EntryOf<uint8_t>(table, 0, v)
                                     : *EntryOf<uint16_t>(table, 0, v);
}

namespace {

// Calls put(entry, t) for every value v of component c with its curve value
// t; the entries of one component lie 3 bytes apart in every layout.
template <class Put>
void ForEachEntry(SKvLut* target, uint32_t c, const SKvLut& curve, Put put) {
  const uint32_t n = 1u << target->m_shape.uiSrcBpc;
  uint8_t* entry = EntryOf<uint8_t>(*target, c, 0);
  const auto run = [&](const auto* values) {
    for (uint32_t v = 0; v < n; ++v, entry += 3) put(entry, values[v]);
  };
  if (curve.m_shape.uiDstBpc <= 8) {
    run(EntryOf<uint8_t>(curve, 0, 0));
  } else {
    run(EntryOf<uint16_t>(curve, 0, 0));
  }
}

}  // namespace

void PutColourEntries(SKvLut* target, uint32_t c, const SKvLut& curve, uint32_t colour) {
  const uint32_t max = (1u << target->m_shape.uiSrcBpc) - 1;
  const uint32_t b = Blue(colour), g = Green(colour), r = Red(colour);
  ForEachEntry(target, c, curve, [&](uint8_t* entry, uint32_t t) {
    // Clamps to the source maximum. With bpc 8, a colour byte of 255 and t 128, the entry is 255 x
    // 128 / 255 = 128.
    if (t > max) t = max;
    PutColour(entry, b * t / max, g * t / max, r * t / max);
  });
}

void NoteLinearRamps(SKvLut* target, const SharedCurves& curves,
                     const std::vector<uint32_t>& colours) {
  // Only components that have both a curve and a colour are recorded. Components whose gamma is
  // not 1 keep the default (unset) ramp.
  const uint32_t n = std::min<uint32_t>(curves.Count(), static_cast<uint32_t>(colours.size()));
  target->m_linearRamps.assign(n, SKvLut::LinearRamp{});
  for (uint32_t c = 0; c < n; ++c) {
    const CurveValues& v = curves.ValuesOf(c);
    if (v.gamma != 1.0) continue;
    // The curve fills give a window without width the width 1.
    const uint32_t high = v.srcHigh > v.srcLow ? v.srcHigh : v.srcLow + 1;
    target->m_linearRamps[c] = {v.srcLow, v.dstLow, high, v.dstHigh, colours[c], true};
  }
}

void PutPaletteEntries(SKvLut* target, uint32_t c, const SKvLut& curve, int32_t palette) {
  const uint32_t n = 1u << target->m_shape.uiSrcBpc;
  ForEachEntry(target, c, curve, [&](uint8_t* entry, uint32_t t) {
    const uint32_t p = KV_PaletteColor8(palette, t, n);
    // Bits 0-7 of the palette colour go to the blue byte, 8-15 to green and 16-23 to red.
    PutColour(entry, p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF);
  });
}

std::vector<uint32_t> ColourList(const uint32_t* colours, uint32_t comps, uint32_t n) {
  if (!colours || comps == 0) return std::vector<uint32_t>(n, kWhiteColour);
  // Copies n colours, so the caller's array must hold at least n entries.
  return std::vector<uint32_t>(colours, colours + n);
}

}  // namespace kv::detail
