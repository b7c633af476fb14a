// Palette fills: three-value entries coloured from a named palette, indexed
// by a grey table, a raw table or the source value itself.

#include "base/result_codes.h"
#include "lut/lut_fill.h"
#include "lut/lut_fill_core.h"
#include "lut/palette.h"

using namespace kv::detail;

namespace {

// The target of the grey-table fills: one source, three values of exactly 8
// bits (or 9..16 when wide is allowed), and a flat grey table of the same
// source depth.
bool GreyFillFits(SKvLut* target, const SKvLut* grey, bool wide, FillShape* f, FillShape* g) {
  if (!ShapeOf(target, f) || f->srcComp != 1 || f->dstComp != 3) return false;
  if (f->dstBpc != 8 && !(wide && f->dstBpc > 8)) return false;
  return ShapeOf(grey, g) && g->layout == kLutFlat && g->srcBpc == f->srcBpc;
}

uint32_t GreyAt(const SKvLut& grey, const FillShape& g, uint32_t v) {
  return g.dstBpc <= 8 ? *EntryOf<uint8_t>(grey, 0, v) : *EntryOf<uint16_t>(grey, 0, v);
}

// Entry v of component c gets the palette colour of `level` (a level of the
// source depth), in the target's value width.
template <class V>
void PutPaletteColour(V* entry, const FillShape& f, int32_t palette, uint32_t level) {
  if (sizeof(V) == 1) {
    const uint32_t c = KV_PaletteColor8(palette, level, f.n);
    PutColour(entry, c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
  } else {
    const uint64_t c = KV_PaletteColor16(palette, level, f.n, 1u << f.dstBpc);
    PutColour(entry, static_cast<uint32_t>(c & 0xFFFF), static_cast<uint32_t>(c >> 16 & 0xFFFF),
              static_cast<uint32_t>(c >> 32 & 0xFFFF));
  }
}

// Inside [low, high] the palette colour of the mapped grey level, outside
// the grey (v x (D + 1)) / N in all three values.
struct RangeMap {
  uint32_t low, high, dstLow, dstHigh;
};

void FillFromGrey(SKvLut* target, const SKvLut* grey, int32_t palette, const RangeMap* range,
                  bool wide) {
  FillShape f, g;
  if (!GreyFillFits(target, grey, wide, &f, &g)) return;
  WithValueType(f, [&](auto* type) {
    using V = std::remove_pointer_t<decltype(type)>;
    for (uint32_t v = 0; v < f.n; ++v) {
      V* entry = EntryOf<V>(*target, 0, v);
      const uint32_t t = GreyAt(*grey, g, v);
      if (!range) {
        PutPaletteColour(entry, f, palette, t);
      } else if (v >= range->low && v <= range->high) {
        const double mapped =
            t * (static_cast<double>(range->dstHigh) - range->dstLow) / f.n + range->dstLow + 0.5;
        PutPaletteColour(entry, f, palette, HoldTrunc(mapped, f.s()));
      } else {
        const uint32_t level = static_cast<uint32_t>((uint64_t{v} << f.dstBpc) / f.n);
        PutColour(entry, level, level, level);
      }
    }
  });
}

// Three 8-bit values an entry, any number of source components.
bool PaletteTargetFits(SKvLut* target, FillShape* f) {
  return ShapeOf(target, f) && f->dstComp == 3 && f->dstBpc == 8;
}

// Entry v of components [first, end) = palette entry (index(v) x 256) / N.
template <class Index>
void FillComponents(SKvLut* target, const FillShape& f, uint32_t first, uint32_t end,
                    int32_t palette, Index index) {
  for (uint32_t v = 0; v < f.n; ++v) {
    const uint32_t c = KV_PaletteColor8(palette, index(v), f.n);
    for (uint32_t comp = first; comp < end; ++comp)
      PutColour(EntryOf<uint8_t>(*target, comp, v), c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
  }
}

int FillFromTable(SKvLut* target, uint32_t first, uint32_t end, const void* table,
                  int32_t palette) {
  FillShape f;
  if (!PaletteTargetFits(target, &f)) return KV_ERR_ARGUMENT;
  if (!table || first >= f.srcComp) return KV_ERR_INVALID_DATA;
  if (f.tables == 1) first = 0, end = 1;
  if (end > f.tables) end = f.tables;
  if (f.srcBpc > 8) {
    const auto* t = static_cast<const uint16_t*>(table);
    FillComponents(target, f, first, end, palette, [t](uint32_t v) { return t[v]; });
  } else {
    const auto* t = static_cast<const uint8_t*>(table);
    FillComponents(target, f, first, end, palette, [t](uint32_t v) { return t[v]; });
  }
  return KV_OK;
}

}  // namespace

void KV_LutFillPalette(SKvLut* target, const SKvLut* grey, int32_t palette) {
  FillFromGrey(target, grey, palette, nullptr, true);
}

void KV_LutFillPaletteRange(SKvLut* target, const SKvLut* grey, int32_t palette, uint32_t low,
                            uint32_t high, uint32_t dstLow, uint32_t dstHigh) {
  const RangeMap range{low, high, dstLow, dstHigh};
  FillFromGrey(target, grey, palette, &range, true);
}

int KV_LutFillPalette8(SKvLut* target, const SKvLut* grey, int32_t palette) {
  FillShape f, g;
  if (ShapeOf(target, &f) && f.dstBpc != 8) return KV_OK;
  if (!GreyFillFits(target, grey, false, &f, &g)) return KV_ERR_ARGUMENT;
  FillFromGrey(target, grey, palette, nullptr, false);
  return KV_OK;
}

int KV_LutFillPaletteRange8(SKvLut* target, const SKvLut* grey, int32_t palette, uint32_t low,
                            uint32_t high, uint32_t dstLow, uint32_t dstHigh) {
  FillShape f, g;
  if (ShapeOf(target, &f) && f.dstBpc != 8) return KV_OK;
  if (!GreyFillFits(target, grey, false, &f, &g)) return KV_ERR_ARGUMENT;
  const RangeMap range{low, high, dstLow, dstHigh};
  FillFromGrey(target, grey, palette, &range, false);
  return KV_OK;
}

int KV_LutFillPaletteDirect(SKvLut* target, int32_t palette) {
  FillShape f;
  if (!PaletteTargetFits(target, &f)) return KV_ERR_ARGUMENT;
  if (!KV_PaletteTable(palette)) return KV_ERR_INVALID_DATA;
  FillComponents(target, f, 0, f.tables, palette, [](uint32_t v) { return v; });
  return KV_OK;
}

int KV_LutFillPaletteTables(SKvLut* target, const void* table, int32_t palette) {
  return FillFromTable(target, 0, UINT32_MAX, table, palette);
}

int KV_LutFillPaletteComp(SKvLut* target, uint32_t comp, const void* table, int32_t palette) {
  comp &= 0xFF;
  return FillFromTable(target, comp, comp + 1, table, palette);
}
