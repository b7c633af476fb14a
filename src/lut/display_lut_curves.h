#pragma once

// The parts the display LUT builders share: contrast curves in temporary
// one-component tables, the sharing of one curve among components with
// equal settings, and the writing of coloured or palette entries from a
// curve.

#include <cstdint>
#include <memory>
#include <vector>

#include "lut/lut.h"

namespace kv::detail {

constexpr uint32_t kBuildMaxBpc = 16;

// Depths the display tables can be built for.
constexpr bool BuildBpcFits(uint32_t bpc) {
  return bpc >= 1 && bpc <= kBuildMaxBpc;
}
constexpr uint32_t kWhiteColour = 0xFFFFFF;

struct CurveValues {
  uint32_t srcLow, dstLow, srcHigh, dstHigh;
  double gamma;
  // Gammas compare exactly.
  bool operator==(const CurveValues&) const = default;
};

inline bool IsPalette(uint32_t gradient) {
  return gradient >= 1 && gradient <= 255;
}

// The gamma curve (the window curve with window set) into component or
// value comp of lut; a window without width becomes a threshold.
int FillCurve(SKvLut* lut, uint32_t comp, const CurveValues& v, bool window);
// A fresh (bpc, 1, bpc, 1) table holding the curve.
int MakeCurveTable(SKvLut* table, uint32_t bpc, const CurveValues& v, bool window);
// A hidden component: zeros over the whole table.
int FillZero(SKvLut* lut, uint32_t comp, uint32_t bpc);

// Value v of a flat table.
uint32_t TableValue(const SKvLut& table, uint32_t v);

// Components with equal curve values share the table of the first of them.
class SharedCurves {
 public:
  // values[c] is component c's curve. 0, -3, or the fill's code.
  int Build(const std::vector<CurveValues>& values, uint32_t bpc);
  const SKvLut& TableOf(uint32_t c) const { return m_tables[m_owner[c]]; }
  const CurveValues& ValuesOf(uint32_t c) const { return m_values[c]; }
  uint32_t Count() const { return static_cast<uint32_t>(m_values.size()); }
  // The table of component 0 serves every component.
  bool AllShare() const { return m_users.empty() || m_users[0] == m_owner.size(); }

 private:
  std::unique_ptr<SKvLut[]> m_tables;
  std::vector<uint32_t> m_owner;  // index of the component whose table c uses
  std::vector<uint32_t> m_users;  // components using c's table (c included)
  std::vector<CurveValues> m_values;
};

// Component c's entries from its curve: colour bytes (blue, green, red) x
// t / (2^bpc - 1), or the palette colour of t.
void PutColourEntries(SKvLut* target, uint32_t c, const SKvLut& curve, uint32_t colour);
void PutPaletteEntries(SKvLut* target, uint32_t c, const SKvLut& curve, int32_t palette);
// Records in the target which components' coloured entries come from a
// straight ramp (gamma 1), so the display kernels may compute them.
void NoteLinearRamps(SKvLut* target, const SharedCurves& curves,
                     const std::vector<uint32_t>& colours);

// The given colours, or white for all n when there are none.
std::vector<uint32_t> ColourList(const uint32_t* colours, uint32_t comps, uint32_t n);

}  // namespace kv::detail
