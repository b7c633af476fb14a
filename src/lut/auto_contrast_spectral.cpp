// Auto-contrast of spectral pictures shown by colour mixing: the gains and
// offsets of the LUT parameters' spectral data that bring the brightest mix
// of the visible spectral components to 255, and the windows of the
// transmitted components after them. One algorithm over two mixers: integer
// pictures give the largest mixed value, float pictures the levels of the
// mix's colour histograms.

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"
#include "lut/auto_contrast_mix.h"
#include "lut/color_mix_entries.h"
#include "lut/histo_shape.h"
#include "lut/lut.h"
#include "lut/lut_group_mask.h"
#include "lut/lut_param.h"
#include "lut/lut_spectral_build.h"
#include "lut/range_mask.h"

using namespace kv::detail;

namespace {

// When the first transmitted component's minimum is above this share of its maximum, the minimum
// is scaled by it.
constexpr double kTransmittedLowShare = 0.875;

// What one mixing pass gives: the gain that brings the mix to 255 and the
// offset that goes with it.
struct PassResult {
  // The defaults are those of a mix that never rises above 0.
  double gain = kSpectralGainWithoutMix;
  double offset = 0.0;
};

// Integer pictures: the largest value of the mix; offsets stay 0.
class IntegerMixer {
 public:
  // Keeps a reference, so the picture must outlive the mixer.
  explicit IntegerMixer(const SKvPicBuf& pic) : m_pic(pic) {}
  uint32_t Components() const { return m_pic.uiComp; }
  // The picture's depth becomes the source depth of the LUT for the joint pass.
  uint8_t LutDepth() const { return static_cast<uint8_t>(m_pic.uiBpc); }

  // Turns the per-component flags into the 0xFFFF / 0 selection the kernel reads; integer mixes
  // always give offset 0.
  int Pass(const uint8_t* colourBytes, const std::vector<bool>& selected, double scale,
           PassResult* out) const {
    std::vector<uint16_t> selection;
    try {
      selection.resize(selected.size());
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    for (size_t c = 0; c < selected.size(); ++c) selection[c] = selected[c] ? 0xFFFF : 0;
    double m = 0.0;
    if (const int rc = SpectralMixMaximum(m_pic, colourBytes, selection.data(), scale, &m))
      return rc;
    *out = PassResult{SpectralGainFor(m), 0.0};
    return KV_OK;
  }

  // Mixes through the prepared LUT instead of colours and a selection.
  int JointPass(const SKvLut& lut, PassResult* out) const {
    double m = 0.0;
    if (const int rc = SpectralMixMaximumWithLut(m_pic, lut, &m)) return rc;
    *out = PassResult{SpectralGainFor(m), 0.0};
    return KV_OK;
  }

 private:
  const SKvPicBuf& m_pic;
};

// Float pictures: the levels of the mix over the picture's value range,
// clipped at the asked-for percentages; offsets take the low level.
class FloatMixer {
 public:
  // min and max are the value range the levels are taken over; a percentage of -1 means no
  // clipping on that side, as set by KV_AutoContrastSpectralFloat.
  FloatMixer(const SKvFloatPicBuf& pic, float min, float max, double lowPercent,
             double highPercent)
      : m_pic(pic), m_min(min), m_max(max), m_low(lowPercent), m_high(highPercent) {}
  uint32_t Components() const { return m_pic.uiComp; }
  // Float pictures use a 32-bit source depth for the joint pass's LUT.
  uint8_t LutDepth() const { return 32; }

  int Pass(const uint8_t* colourBytes, const std::vector<bool>& selected, double scale,
           PassResult* out) const {
    std::vector<uint32_t> flags;
    try {
      flags.resize(selected.size());
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    // The masked kernel takes 32-bit all-ones flags for selected components.
    for (size_t c = 0; c < selected.size(); ++c) flags[c] = selected[c] ? 0xFFFFFFFFu : 0;
    double low[3], high[3];
    if (const int rc = KV_ColorMixGetLevelsMasked(low, high, m_pic.pData, m_pic.uiWidthBytes,
                                                  m_pic.uiComp, m_pic.uiWidth, Pixels(),
                                                  colourBytes, flags.data(), m_min, m_max, scale,
                                                  m_low, m_high))
      return rc;
    *out = FromLevels(low, high);
    return KV_OK;
  }

  int JointPass(const SKvLut& lut, PassResult* out) const {
    double low[3], high[3];
    if (const int rc =
            KV_ColorMixGetLevels(low, high, m_pic.pData, m_pic.uiWidthBytes, m_pic.uiComp,
                                 m_pic.uiWidth, Pixels(), &lut, m_min, m_max, m_low, m_high))
      return rc;
    *out = FromLevels(low, high);
    return KV_OK;
  }

 private:
  // A 32-bit product; KV_AutoContrastSpectralFloat rejects pictures whose pixel count passes
  // UINT32_MAX.
  uint32_t Pixels() const { return m_pic.uiWidth * m_pic.uiHeight; }
  static PassResult FromLevels(const double low[3], const double high[3]) {
    // The gain comes from the highest of the three high levels and the offset is the highest low
    // level: highs 100, 200 and 50 give gain 1.275.
    return PassResult{SpectralGainFor(std::max({high[0], high[1], high[2]})),
                      std::max({low[0], low[1], low[2]})};
  }

  const SKvFloatPicBuf& m_pic;
  const float m_min, m_max;
  const double m_low, m_high;
};

// The arguments every form shares.
struct SpectralRequest {
  SKvLutParam* param;
  const CKvRangeMask* visible;
  uint32_t channel;
  const uint32_t* colours;
  const SKvHisto* histo;
  bool autoLow, autoHigh;
  double lowPercent, highPercent;
};

// Windows of the transmitted components from the histogram.
void TransmittedContrast(const SpectralRequest& r, uint32_t n, uint32_t comps) {
  // Does nothing without a histogram or without components after the spectral ones. A failing cut
  // is not reported to the caller.
  if (!r.histo || comps <= n) return;
  if (KV_AutoContrastComps(r.param, n, comps, r.histo, r.autoLow, r.autoHigh, false, r.lowPercent,
                           r.highPercent) != KV_OK)
    return;
  // Only the first transmitted component is checked. Min 0.9 and max 1.0 give 0.9 > 0.875, so the
  // min becomes 0.7875; a zero maximum is skipped to avoid dividing by it.
  const double min = r.param->GetCompMinSrc(n), max = r.param->GetCompMaxSrc(n);
  if (max != 0.0 && min / max > kTransmittedLowShare)
    r.param->SetCompMinSrc(n, min * kTransmittedLowShare);
}

// A selection of no component, sized for the picture.
bool NoneSelected(uint32_t comps, std::vector<bool>* selected) {
  // assign both resizes and clears, so a vector reused across groups starts empty of selections
  // each time.
  try {
    selected->assign(comps, false);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// All channels in grouped mode: every visible group on its own, then, when
// their colours overlap, one pass over their joint mix scales them all.
template <class Mixer>
int AllGroups(const Mixer& mixer, const SpectralRequest& r, const uint8_t* colourBytes,
              uint32_t n) {
  SKvLutParam& p = *r.param;
  SKvLUTDataSpectral& spectral = p.sLutDataSpectral;
  const uint32_t comps = mixer.Components();
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> ends{};
  // The group count is capped at the array's size, so ends[g] stays in bounds below.
  const uint32_t groups = std::min(spectral.UpdateGroups(ends.data(), true), KV_LUT_MAX_COMPONENTS);
  CKvRangeMask visibleGroups;
  // Group visibility is derived from the visible components.
  if (const int rc = KV_LutCompMaskToGroupMask(&visibleGroups, r.visible, &p, comps)) return rc;

  std::vector<uint32_t> shownColours, shownGroups;
  std::vector<bool> selected;
  try {
    for (uint32_t g = 0; g < groups; ++g)
      if (visibleGroups.IsSet(g)) {
        shownGroups.push_back(g);
        // Each shown group is represented by the colour of the component at ends[g]; 0 when that
        // index is past the picture, so such a group overlaps nothing.
        shownColours.push_back(ends[g] < comps ? r.colours[ends[g]] : 0);
      }
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // Each shown group mixes only its own spectral components (c < n) scaled by 1 / their number; a
  // group with no members uses scale 1.
  for (uint32_t g : shownGroups) {
    if (!NoneSelected(comps, &selected)) return KV_ERR_NO_MEMORY;
    uint32_t members = 0;
    for (uint32_t c = 0; c < n && c < KV_LUT_MAX_COMPONENTS; ++c)
      if (p.sCompLutParam[c].uiGroup == g) {
        selected[c] = true;
        ++members;
      }
    PassResult pass;
    if (const int rc = mixer.Pass(colourBytes, selected, members ? 1.0 / members : 1.0, &pass))
      return rc;
    // The group count multiplies the gain: 3 groups and a pass gain of 2 give 6.
    spectral.SetGain(g, pass.gain * groups);
    spectral.SetOffset(g, pass.offset);
  }

  // The joint pass runs only when at least two groups are shown and some pair of their colours
  // overlaps.
  if (shownGroups.size() >= 2 && !SpectralColoursDisjoint(shownColours)) {
    // The LUT takes the visible mask, the mixer's depth and an 8-bit, 3-component output. It is
    // built from the gains just stored, with scale 1, so the joint mix reflects them.
    SKvLut lut;
    lut.aCompMask = *r.visible;
    lut.uiSrcBpc = mixer.LutDepth();
    lut.uiDstBpc = 8;
    lut.uiDstComp = 3;
    if (const int rc = KV_LutBuildSpectral(&lut, &p, r.colours, n, r.visible->GetSize(), 1.0))
      return rc;
    PassResult joint;
    if (const int rc = mixer.JointPass(lut, &joint)) return rc;
    // Rescales every shown group by the joint gain and replaces its offset with the joint one:
    // gain 6 and joint 0.5 give 3.
    for (uint32_t g : shownGroups) {
      spectral.SetGain(g, spectral.GetGain(g) * joint.gain);
      spectral.SetOffset(g, joint.offset);
    }
  }
  // Transmitted windows are set after the spectral gains; in the other path they come before the
  // pass.
  TransmittedContrast(r, n, comps);
  return KV_OK;
}

template <class Mixer>
int RunSpectral(const Mixer& mixer, const SpectralRequest& r) {
  SKvLutParam& p = *r.param;
  SKvLUTDataSpectral& spectral = p.sLutDataSpectral;
  // The gains and groups are read and written as one step.
  const std::lock_guard<RecursivePthreadMutex> hold(spectral.m_csLock);
  const uint32_t comps = mixer.Components();
  // Spectral components are the first n, capped at the picture's component count.
  const uint32_t n = std::min(spectral.m_uiLutNonTransmittedComponentCount, comps);
  const uint32_t mode = spectral.GetSpectralColorMode();
  std::vector<uint8_t> colourBytes;
  if (!SpectralColourBytes(r.colours, comps, &colourBytes)) return KV_ERR_NO_MEMORY;
  const bool all = r.channel == KV_AUTO_CONTRAST_ALL_CHANNELS;
  // Every group in grouped mode takes its own path, and the rest of this function is skipped.
  if (all && mode == KV_SPECTRAL_GROUPED_COLORS) return AllGroups(mixer, r, colourBytes.data(), n);

  CKvRangeMask working;
  if (!all && mode == KV_SPECTRAL_GROUPED_COLORS) {
    std::array<uint32_t, KV_LUT_MAX_COMPONENTS> ends{};
    CKvRangeMask oneGroup;
    // Builds a group mask one larger than the group count with only this channel set, then expands
    // it to components. A failure of either step gives -9.
    if (oneGroup.SetSize(spectral.UpdateGroups(ends.data(), true) + 1) != KV_OK ||
        oneGroup.Set(r.channel, true) != KV_OK)
      return KV_ERR_INVALID_DATA;
    if (const int rc = KV_LutGroupMaskToCompMask(&working, &oneGroup, &p, comps)) return rc;
  } else {
    // Without a single group, every component is a candidate, limited below by visibility.
    if (working.SetSize(comps) != KV_OK || working.SetAll() != KV_OK) return KV_ERR_NO_MEMORY;
  }
  std::vector<bool> selected;
  if (!NoneSelected(comps, &selected)) return KV_ERR_NO_MEMORY;
  uint32_t k = 0;
  // Selects spectral components that are both visible and in the working mask; k of them give
  // scale 1 / k, or 1 when none are selected.
  for (uint32_t c = 0; c < n; ++c)
    if (r.visible->IsSet(c) && working.IsSet(c)) {
      selected[c] = true;
      ++k;
    }
  // Runs before the pass, so a failing pass still leaves the transmitted windows updated.
  TransmittedContrast(r, n, comps);
  PassResult pass;
  if (const int rc = mixer.Pass(colourBytes.data(), selected, k ? 1.0 / k : 1.0, &pass)) return rc;
  // True colour and grey keep one gain at index 0; grouped mode with one channel writes that
  // group; any other mode writes every group 0 .. m_uiGroupCount - 1.
  if (mode == KV_SPECTRAL_TRUE_COLOR || mode == KV_SPECTRAL_GRAY_SCALE) {
    spectral.SetGain(0, pass.gain);
    spectral.SetOffset(0, pass.offset);
  } else if (mode == KV_SPECTRAL_GROUPED_COLORS) {
    spectral.SetGain(r.channel, pass.gain);
    spectral.SetOffset(r.channel, pass.offset);
  } else {
    for (uint32_t g = 0; g < spectral.m_uiGroupCount; ++g) {
      spectral.SetGain(g, pass.gain);
      spectral.SetOffset(g, pass.offset);
    }
  }
  return KV_OK;
}

// The histogram is optional and not checked here.
bool RequestUsable(const SpectralRequest& r) {
  return r.param && r.visible && r.colours;
}

}  // namespace

int KV_AutoContrastSpectral(SKvLutParam* param, const SKvPicBuf* pic, const CKvRangeMask* visible,
                            uint32_t channel, const uint32_t* colours, const SKvHisto* histo,
                            bool autoLow, bool autoHigh, double lowPercent, double highPercent) {
  const SpectralRequest r{param,   visible,  channel,    colours,    histo,
                          autoLow, autoHigh, lowPercent, highPercent};
  if (!pic || !pic->pData || !RequestUsable(r)) return KV_ERR_INVALID_DATA;
  // Deeper pictures give -2 before the zero-depth, zero-component and fit checks give -9.
  if (pic->uiBpc > 16) return KV_ERR_NOT_SUPPORTED;
  if (pic->uiBpc == 0 || pic->uiComp == 0 || !HistoPictureFits(pic)) return KV_ERR_INVALID_DATA;
  return RunSpectral(IntegerMixer(*pic), r);
}

int KV_AutoContrastSpectralFloat(SKvLutParam* param, const SKvFloatPicBuf* pic,
                                 const CKvRangeMask* visible, uint32_t channel,
                                 const uint32_t* colours, const SKvHisto* histo, bool autoLow,
                                 bool autoHigh, double lowPercent, double highPercent) {
  const SpectralRequest r{param,   visible,  channel,    colours,    histo,
                          autoLow, autoHigh, lowPercent, highPercent};
  if (!pic || !pic->pData || !RequestUsable(r)) return KV_ERR_INVALID_DATA;
  // Every row must lie within uiSize bytes, and the pixel count must fit the 32-bit count the
  // mixer passes on.
  if (pic->uiComp == 0 || uint64_t{pic->uiWidthBytes} * pic->uiHeight > pic->uiSize ||
      uint64_t{pic->uiWidth} * pic->uiHeight > UINT32_MAX)
    return KV_ERR_INVALID_DATA;
  float min = pic->fMin, max = pic->fMax;
  // A range of 0 .. 0 counts as unset and is measured from the picture.
  if (min == 0.0f && max == 0.0f && KV_FloatPicBufGetMinMax(pic, &min, &max) != KV_OK)
    return KV_ERR_INVALID_DATA;
  // A side that is not asked for gets -1, so the levels are not clipped there.
  const FloatMixer mixer(*pic, min, max, autoLow ? lowPercent : -1.0,
                         autoHigh ? highPercent : -1.0);
  return RunSpectral(mixer, r);
}
