// Auto-contrast of the spectral parameter classes: gains that bring the
// brightest mix of the spectral components to 255, and offsets and gains of
// the ordinary channels after them from histogram cuts.

#include <algorithm>
#include <new>
#include <vector>

#include "lut/auto_contrast.h"
#include "lut/auto_contrast_mix.h"
#include "lut/histo_shape.h"
#include "lut/lut.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_spectral_build.h"

using namespace kv::detail;

namespace {

constexpr double kGainWithoutHigh = 100000.0;
constexpr double kOffsetShare = 0.875;
// The picture must be the class's: its depth (8..16 bits here) and
// component count, with its rows inside its block.
template <class Cls>
int CheckPicture(const Cls* param, const SKvPicBuf* pic) {
  if (!param || !pic || !param->puiComp) return KV_ERR_INVALID_DATA;
  if (pic->uiBpc != param->GetBpc() || pic->uiComp != param->GetComponentCount() ||
      !HistoPictureFits(pic))
    return KV_ERR_INVALID_DATA;
  return pic->uiBpc > 16 ? KV_ERR_NOT_SUPPORTED : KV_OK;
}

// Offsets and gains of the channels after the spectral ones, entries from
// firstEntry on, each from a cut over the channel's components. Every
// component is counted once, so each cut falls at the asked percentage.
template <class Cls>
int OrdinaryChannels(Cls* param, const SKvPicBuf& pic, uint32_t firstEntry, bool autoOffset,
                     bool autoGain, double lowPercent, double highPercent) {
  const uint32_t spectral = param->GetSpectralChannelCount();
  const uint32_t channels = param->GetChannelCount();
  if (channels <= spectral) return KV_OK;
  ScopedHisto h;
  const uint64_t pixels = uint64_t{pic.uiWidth} * pic.uiHeight;
  int rc = pixels > 0xFFFFFFFEull ? KV_HistoAlloc64(&h, &pic) : KV_HistoAlloc32(&h, &pic);
  if (rc != KV_OK) return rc;
  KV_HistoClear(&h);
  rc = KV_HistoFillComps(h.ppHistoComps, h.uiElemSize, pic.pData, pic.uiWidthBytes, pic.uiComp,
                         pic.uiBpc, pic.uiWidth, pixels);
  if (rc != KV_OK) return rc;
  const double maxval = static_cast<double>((1u << pic.uiBpc) - 1);
  uint64_t first = 0;
  for (uint32_t ch = 0; ch < spectral; ++ch) first += param->puiComp[ch];
  for (uint32_t ch = spectral; ch < channels; ++ch) {
    const uint64_t end = first + param->puiComp[ch];
    uint32_t low = 0, high = 0;
    if (end > UINT32_MAX ||
        KV_HistoPercentileCut(&h, static_cast<uint32_t>(first), static_cast<uint32_t>(end),
                              autoOffset ? &low : nullptr, autoGain ? &high : nullptr, nullptr,
                              nullptr, nullptr, lowPercent, highPercent) != KV_OK)
      return KV_ERR_INVALID_DATA;
    double offset = autoOffset ? low / maxval : 0.0;
    const double top = high / maxval;
    if (autoGain && top > 0.0 && offset / top > kOffsetShare) offset *= kOffsetShare;
    const uint32_t entry = firstEntry + (ch - spectral);
    param->SetOffset(entry, offset * maxval);
    param->SetGain(entry, high != 0 ? maxval / high : kGainWithoutHigh);
    first = end;
  }
  return KV_OK;
}

// 255 over the largest colour the mix of the selected components reaches
// (50 when it is 0): components first .. end - 1 of the spectral ones.
int SpectralGain(const SKvPicBuf& pic, const uint32_t* colours, uint32_t first, uint32_t end,
                 double* gain) {
  const uint32_t comps = pic.uiComp;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> selection;
  try {
    selection.resize(comps);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  if (!SpectralColourBytes(colours, comps, &bytes)) return KV_ERR_NO_MEMORY;
  for (uint32_t c = 0; c < comps; ++c) selection[c] = c >= first && c < end ? 0xFFFF : 0;
  const uint32_t n = end > first ? end - first : 0;
  double m = 0.0;
  if (const int rc =
          SpectralMixMaximum(pic, bytes.data(), selection.data(), n ? 1.0 / n : 1.0, &m))
    return rc;
  *gain = SpectralGainFor(m);
  return KV_OK;
}

}  // namespace

int KV_AutoContrastLutParamSpectralCustomColor(CKvLutParamSpectralCustomColor* param,
                                               const SKvPicBuf* pic, bool autoOffset, bool autoGain,
                                               double lowPercent, double highPercent) {
  if (const int rc = CheckPicture(param, pic)) return rc;
  const uint32_t nodes = param->GetNodeCount();
  if (const int rc =
          OrdinaryChannels(param, *pic, nodes, autoOffset, autoGain, lowPercent, highPercent))
    return rc;
  std::vector<uint32_t> colours;
  try {
    colours.resize(param->GetComponentCount());
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  if (param->GetComponentColors(colours.data()) != KV_OK) return KV_ERR_INVALID_DATA;
  double gain;
  if (const int rc =
          SpectralGain(*pic, colours.data(), 0, param->GetSpectralComponentCount(), &gain))
    return rc;
  for (uint32_t i = 0; i < nodes; ++i) {
    param->SetOffset(i, 0.0);
    param->SetGain(i, gain);
  }
  return KV_OK;
}

int KV_AutoContrastLutParamSpectralTrueColor(CKvLutParamSpectralTrueColor* param,
                                             const uint32_t* colours, const SKvPicBuf* pic,
                                             bool autoOffset, bool autoGain, double lowPercent,
                                             double highPercent) {
  if (!colours) return KV_ERR_INVALID_DATA;
  if (const int rc = CheckPicture(param, pic)) return rc;
  if (const int rc =
          OrdinaryChannels(param, *pic, 1, autoOffset, autoGain, lowPercent, highPercent))
    return rc;
  double gain;
  if (const int rc = SpectralGain(*pic, colours, 0, param->GetSpectralComponentCount(), &gain))
    return rc;
  param->SetOffset(0, 0.0);
  param->SetGain(0, gain);
  return KV_OK;
}

int KV_AutoContrastLutParamSpectralGrouped(CKvLutParamSpectralGrouped* param, const SKvPicBuf* pic,
                                           bool autoOffset, bool autoGain, double lowPercent,
                                           double highPercent) {
  if (const int rc = CheckPicture(param, pic)) return rc;
  const uint32_t groups = param->GetGroupCount();
  if (groups > 0 && !param->puiGroupSize) return KV_ERR_INVALID_DATA;
  if (const int rc =
          OrdinaryChannels(param, *pic, groups, autoOffset, autoGain, lowPercent, highPercent))
    return rc;
  // Each component takes its group's colour; the groups run one after the
  // other over the spectral components.
  const uint32_t spectral = std::min(param->GetSpectralComponentCount(), pic->uiComp);
  std::vector<uint32_t> colours, groupColours;
  try {
    colours.assign(pic->uiComp, 0);
    groupColours.resize(groups);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  for (uint32_t g = 0; g < groups; ++g) groupColours[g] = param->GetGroupColor(g);
  uint32_t first = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t end = std::min<uint64_t>(uint64_t{first} + param->puiGroupSize[g], spectral);
    for (uint32_t c = first; c < end; ++c) colours[c] = groupColours[g];
    double gain;
    if (const int rc = SpectralGain(*pic, colours.data(), first, end, &gain)) return rc;
    param->SetOffset(g, 0.0);
    param->SetGain(g, gain * groups);
    first = end;
  }
  if (SpectralColoursDisjoint(groupColours)) return KV_OK;
  // Overlapping colours add up in the mix: one more pass over the mix of
  // every group, through the gains just set, scales them all together.
  SKvLut lut;
  if (const int rc = KV_LutBuildFromLutParamSpectralGrouped(&lut, param, 1.0)) return rc;
  double m = 0.0;
  if (const int rc = SpectralMixMaximumWithLut(*pic, lut, &m)) return rc;
  const double k = SpectralGainFor(m);
  for (uint32_t g = 0; g < groups; ++g) {
    param->SetOffset(g, 0.0);
    param->SetGain(g, param->GetGain(g) * k);
  }
  return KV_OK;
}
