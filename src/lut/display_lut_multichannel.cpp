// Display LUTs of one or many components, from the LUT parameters record or
// from the multichannel parameter class.

#include "base/result_codes.h"
#include "lut/display_lut_build.h"
#include "lut/display_lut_curves.h"
#include "lut/lut_fill.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_tables.h"
#include "lut/range_mask.h"

using namespace kv::detail;

namespace {

// Palette entries in the shared shape: spectral grey-scale mode with a
// palette, when the caller asks for it.
bool SpectralPalette(const SKvLutParam* param, bool usePalette) {
  return usePalette && param && IsPalette(param->uiGradient) &&
         param->sLutDataSpectral.GetSpectralColorMode() == KV_SPECTRAL_GRAY_SCALE;
}

// A target without a mask shows all n components; a single palette
// component is made visible unless the caller keeps the mask.
void MarkVisible(SKvLut* target, uint32_t n, bool palette, bool keepMask) {
  if (target->aCompMask.GetSize() == 0) {
    target->aCompMask.SetSize(n);
    target->aCompMask.SetAll();
  }
  if (!keepMask && n == 1 && palette) target->aCompMask.Set(0, true);
}

// Re-makes target in the source's own shape (when its component counts
// differ) and copies the source into it.
int CopySource(SKvLut* target, const SKvLut* source) {
  const SKvLut::Shape& s = source->m_shape;
  const int rc =
      s.uiLayout == kLutShared
          ? KV_LutRecreateShared(target, s.uiSrcBpc, s.uiSrcComp, s.uiDstBpc, s.uiDstComp)
          : KV_LutRecreate(target, s.uiSrcBpc, s.uiSrcComp, s.uiDstBpc, s.uiDstComp);
  return rc != KV_OK ? rc : KV_LutCopy(target, source);
}

// No parameters: the source's tables coloured, or copied when they cannot
// be coloured but have the target's depth; colour ramps without a source.
int BuildFromSource(SKvLut* target, const std::vector<uint32_t>& colours, uint32_t n,
                    const SKvLut* source) {
  if (!source || !source->pLut) return KV_LutFillFromColors(target, colours.data(), n);
  const int rc = KV_LutColorize(target, colours.data(), n, source, false, 0, false, 0);
  if (rc != KV_OK && source->uiDstComp != target->uiSrcComp && source->uiSrcBpc == target->uiSrcBpc)
    return CopySource(target, source);
  return rc;
}

CurveValues EffectiveValues(const SKvLutParam& p, uint32_t c, uint32_t bpc) {
  return {p.GetEffMinSrcAtBpc(c, bpc), p.GetEffMinDstAtBpc(c, bpc), p.GetEffMaxSrcAtBpc(c, bpc),
          p.GetEffMaxDstAtBpc(c, bpc), p.GetEffGamma(c)};
}

// Several components: one curve per distinct setting, then entries from
// the palette or each component's colour.
int BuildShared(SKvLut* target, uint32_t n, const std::vector<uint32_t>& colours,
                const SharedCurves& curves, int32_t palette, bool spectralPalette) {
  if (spectralPalette) {
    if (curves.AllShare()) return KV_LutFillPaletteTables(target, curves.TableOf(0).pLut, palette);
    for (uint32_t c = 0; c < n; ++c)
      if (int rc = KV_LutFillPaletteComp(target, c, curves.TableOf(c).pLut, palette)) return rc;
    return KV_OK;
  }
  for (uint32_t c = 0; c < n; ++c) {
    if (IsPalette(static_cast<uint32_t>(palette))) {
      PutPaletteEntries(target, c, curves.TableOf(c), palette);
    } else {
      PutColourEntries(target, c, curves.TableOf(c), colours[c]);
    }
  }
  if (!IsPalette(static_cast<uint32_t>(palette))) NoteLinearRamps(target, curves, colours);
  return KV_OK;
}

// One component: the curve (window curve for outside mode 1) coloured with
// the colour, or the palette over it (outside mode 2: the palette over
// [low, high] mapped into the window, grey outside).
struct SingleCurve {
  CurveValues values;
  uint32_t outside, gradient;
  uint32_t paletteLow, paletteHigh;  // the range given the palette in outside mode 2
};

int BuildSingle(SKvLut* target, uint32_t bpc, uint32_t colour, const SingleCurve& s) {
  SKvLut table;
  if (int rc = MakeCurveTable(&table, bpc, s.values, s.outside == 1)) return rc;
  if (!IsPalette(s.gradient)) return KV_LutColorizeOne(target, colour, &table, false, 0, false, 0);
  const int32_t palette = static_cast<int32_t>(s.gradient);
  if (s.outside == 2)
    return KV_LutFillPaletteRange8(target, &table, palette, s.paletteLow, s.paletteHigh,
                                   s.values.srcLow, s.values.srcHigh);
  return KV_LutFillPalette8(target, &table, palette);
}

// The target in the shape of n components; the shared one for a spectral
// palette whose components all use one curve.
int Reshape(SKvLut* target, uint32_t bpc, uint32_t n, bool shared) {
  target->m_linearRamps.clear();
  return shared ? KV_LutRecreateShared(target, bpc, n, 8, 3) : KV_LutRecreate(target, bpc, n, 8, 3);
}

// Channel of each component: channel 0 owns the first table entries, and so
// on; components past the table have none (UINT32_MAX), which reads as the
// neutral window. Without a table component c is channel c.
std::vector<uint32_t> ChannelOfComponents(const CKvLutParamMCH& p, uint32_t n) {
  std::vector<uint32_t> channel(n, UINT32_MAX);
  const uint32_t* table = nullptr;
  p.GetCompTable(&table);
  if (!table)
    for (uint32_t c = 0; c < n; ++c) channel[c] = c;
  uint32_t c = 0;
  for (uint32_t ch = 0; table && ch < p.GetChannelCount() && c < n; ++ch)
    for (uint32_t k = 0; k < table[ch] && c < n; ++k) channel[c++] = ch;
  return channel;
}

}  // namespace

int KV_LutBuildMultichannel(SKvLut* target, const SKvLutParam* param, uint32_t bpc, uint32_t comps,
                            const uint32_t* colours, bool usePalette, bool keepMask,
                            const SKvLut* source) {
  if (!target || !BuildBpcFits(bpc)) return KV_ERR_INVALID_DATA;
  const uint32_t n = comps ? comps : 1;
  const std::vector<uint32_t> colourList = ColourList(colours, comps, n);
  const bool spectralPalette = SpectralPalette(param, usePalette);
  SharedCurves curves;
  if (param && n >= 2) {
    std::vector<CurveValues> values(n);
    for (uint32_t c = 0; c < n; ++c) values[c] = EffectiveValues(*param, c, bpc);
    if (int rc = curves.Build(values, bpc)) return rc;
  }
  // Only one curve fits the shared shape; components with their own curves
  // keep tables of their own.
  if (int rc = Reshape(target, bpc, n, spectralPalette && (n == 1 || curves.AllShare()))) return rc;
  int rc = KV_OK;
  if (!param) {
    rc = BuildFromSource(target, colourList, n, source);
  } else if (n >= 2) {
    const int32_t palette =
        IsPalette(param->uiGradient) ? static_cast<int32_t>(param->uiGradient) : 0;
    rc = BuildShared(target, n, colourList, curves, palette, spectralPalette);
  } else {
    const CurveValues global{param->GetMinSrcAtBpc(bpc), param->GetMinDstAtBpc(bpc),
                             param->GetMaxSrcAtBpc(bpc), param->GetMaxDstAtBpc(bpc),
                             param->dGammaSrc};
    const SingleCurve single{global, static_cast<uint32_t>(param->uiOutside), param->uiGradient,
                             global.dstLow, global.dstHigh};
    rc = BuildSingle(target, bpc, colourList[0], single);
  }
  if (rc != KV_OK) return rc;
  MarkVisible(target, n, param && IsPalette(param->uiGradient), keepMask);
  return KV_OK;
}

int KV_LutBuildMono(SKvLut* target, const SKvLutParam* param, uint32_t bpc, const uint32_t* colour,
                    const SKvLut* source) {
  const uint32_t white = kWhiteColour;
  return KV_LutBuildMultichannel(target, param, bpc, 1, colour ? colour : &white, false, false,
                                 source);
}

int KV_LutBuildFromLutParamMCH(SKvLut* target, const CKvLutParamMCH* param,
                               const uint32_t* colours) {
  if (!target || !param) return KV_ERR_INVALID_DATA;
  const uint32_t bpc = param->GetBpc();
  const uint32_t comps = param->GetComponentCount();
  const uint32_t n = comps ? comps : 1;
  const uint32_t* table = nullptr;
  param->GetCompTable(&table);
  if (bpc < 8 || bpc > kBuildMaxBpc || (n >= 2 && !table)) return KV_ERR_INVALID_DATA;
  const std::vector<uint32_t> colourList = ColourList(colours, comps, n);
  const std::vector<uint32_t> channel = ChannelOfComponents(*param, n);
  const uint32_t max = (1u << bpc) - 1;
  std::vector<CurveValues> values(n);
  for (uint32_t c = 0; c < n; ++c) {
    const uint32_t ch = channel[c];
    values[c] = {param->GetMin(ch), 0, param->GetMax(ch), max, param->GetGamma(ch)};
  }
  if (int rc = KV_LutRecreate(target, bpc, n, 8, 3)) return rc;
  int rc = KV_OK;
  if (n >= 2) {
    SharedCurves curves;
    rc = curves.Build(values, bpc);
    if (rc == KV_OK) rc = BuildShared(target, n, colourList, curves, 0, false);
  } else {
    const SingleCurve single{values[0], param->GetOutside(), param->GetGradient(), 0, max};
    rc = BuildSingle(target, bpc, colourList[0], single);
  }
  if (rc != KV_OK) return rc;
  MarkVisible(target, n, IsPalette(param->GetGradient()), false);
  return KV_OK;
}
