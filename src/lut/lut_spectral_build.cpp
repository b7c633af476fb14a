/*
 * Turns spectral display parameters into the per-component records of a LUT, each holding an
 * offset, gain, gamma and colour. Every builder first fills a CompMix per component and then
 * writes them all at once with WriteRecords, which stores the offsets negated. The three class
 * builders re-create the LUT with 8-bit RGB output and give ordinary channels a half share through
 * FillOrdinaryChannels. They then mark every component visible. KV_LutBuildSpectral instead works
 * from SKvLutParam while holding the spectral data's lock, and it keeps the LUT's existing
 * visibility mask.
 */
#include "lut/lut_spectral_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_spectral_rules.h"

using kv::detail::GainOrNoRange;
using kv::detail::kWhite;
using kv::detail::ScaleDivisor;

namespace {

// uiSrcComp is stored as a uint8_t, so no more than 255 components are accepted.
constexpr uint32_t kMaxLutComponents = 255;

// Offset (before negation), scale and colour of one component.
struct CompMix {
  double offset = 0.0;
  double gain = 0.0;
  uint32_t colour = 0;
};
using MixList = std::vector<CompMix>;

// Replaces every entry with a zero mix. An allocation failure is reported as false rather than
// thrown.
bool Resize(MixList& mix, uint32_t count) {
  try {
    mix.assign(count, CompMix{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Records are written only for components that both exist as sources and have an allocated record.
uint32_t RecordCount(const SKvLut& lut) {
  return std::min<uint32_t>(lut.uiSrcComp, lut.m_uiCompParamCount);
}

// One record per source component, every record of the LUT written.
void WriteRecords(SKvLut& lut, const MixList& mix, double gamma) {
  const uint32_t count = RecordCount(lut);
  for (uint32_t i = 0; i < count; ++i) {
    // Records beyond the mix list get a zero offset, zero gain and colour 0.
    const CompMix m = i < mix.size() ? mix[i] : CompMix{};
    lut.pCompParam[i] = SKvParam{0.0 - m.offset, m.gain, gamma, m.colour};
  }
}

// Re-creates the LUT for a class's picture (8-bit RGB output), with a
// record for every source component.
int PrepareClassLut(SKvLut& lut, uint32_t bpc, uint32_t comps, bool shared) {
  // The shared variant is used for true colour with a palette gradient of 1..255.
  const int rc = shared ? KV_LutRecreateShared(&lut, bpc, comps, 8, 3)
                        : KV_LutRecreate(&lut, bpc, comps, 8, 3);
  if (rc != KV_OK) return rc;
  // Records are allocated only when they are absent or fewer than the source components.
  if (!(lut.pCompParam && lut.m_uiCompParamCount >= lut.uiSrcComp) && !KV_LutAllocCompParam(&lut))
    return KV_ERR_NO_MEMORY;
  return KV_OK;
}

int ShowAll(SKvLut& lut, uint32_t comps) {
  if (lut.aCompMask.SetSize(comps) != KV_OK) return KV_ERR_NO_MEMORY;
  return lut.aCompMask.SetAll();
}

// The spectral components of a class: the component-table sum over its
// spectral channels, never past its component count.
template <class P>
uint32_t SpectralCount(const P& p) {
  return std::min(p.GetSpectralComponentCount(), p.m_uiComponentCount);
}

// The ordinary channels of a spectral class share half of the mix: each of
// their comps - S components gets its channel's entry (firstEntry + j for
// the j-th ordinary channel) x 0.5 / (comps - S) / scale, colour white.
template <class P>
void FillOrdinaryChannels(MixList& mix, const P& p, uint32_t firstEntry, uint32_t s,
                          double divisor) {
  // Example: 10 components with S = 6 give the 4 ordinary components a share of 0.5 / 4 / divisor
  // each.
  const auto comps = static_cast<uint32_t>(mix.size());
  // With no ordinary components, or no component table, those mix entries keep whatever they
  // already held.
  if (s >= comps || !p.puiComp) return;
  const double share = 0.5 / (comps - s) / divisor;
  uint32_t c = s;
  for (uint32_t ch = p.m_uiSpectralChannelCount, j = 0; ch < p.m_uiChannelCount; ++ch, ++j) {
    const CompMix m{p.GetOffset(firstEntry + j) * share, p.GetGain(firstEntry + j) * share, kWhite};
    // Each ordinary channel spans puiComp[ch] components. Filling stops at the mix size even when
    // the table asks for more.
    for (uint32_t k = 0; k < p.puiComp[ch] && c < comps; ++k) mix[c++] = m;
  }
}

// Grouped mode: the gains of each group whose first component is visible
// are weighted by v / (group size x G), v the visible spectral components.
void WeightVisibleGroups(SKvLUTDataSpectral& spectral, const CKvRangeMask& visible, uint32_t n,
                         double* gains) {
  // ends receives the last component index of each group from UpdateGroups.
  const uint32_t described = std::min(n, KV_LUT_MAX_COMPONENTS);
  if (described == 0) return;
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> ends{};
  const uint32_t groups = std::min(spectral.UpdateGroups(ends.data(), true), described);
  const uint32_t upTo = std::min(visible.GetSize(), n);
  uint32_t shown = 0;
  // Counts visible components among the first n only.
  for (uint32_t c = 0; c < upTo; ++c) shown += visible.IsSet(c) ? 1 : 0;
  uint32_t s = 0;
  for (uint32_t g = 0; g < groups && s < described; ++g) {
    const uint32_t e = std::min(ends[g], described - 1);
    if (s <= e && visible.IsSet(s)) {
      // Example: n = 6 with groups ending at 2 and 5 and only components 0..2 visible gives shown
      // = 3. Group 0 is weighted 3 / (3 x 2) = 0.5, and group 1 keeps its gains because component
      // 3 is hidden.
      const double weight = shown / ((e - s + 1.0) * groups);
      for (uint32_t c = s; c <= e; ++c) gains[c] *= weight;
    }
    // Never moves backwards, so an end index at or before s cannot revisit components.
    s = std::max(s, e + 1);
  }
}

// A transmitted component's own window at the LUT's source depth.
CompMix TransmittedWindow(const SKvLutParam& p, uint32_t c, uint32_t bpc) {
  // Takes the gap between the component's source and destination minimum at the LUT's depth. The
  // gain is halved because transmitted components share the mix with the spectral ones.
  const double offset = static_cast<double>(p.GetCompMinSrcAtBpc(c, bpc)) -
                        static_cast<double>(p.GetCompMinDstAtBpc(c, bpc));
  return CompMix{offset, GainOrNoRange(p.GetCompMaxDst(c), p.GetCompMaxSrc(c)) * 0.5, 0};
}

}  // namespace

// The first n components are spectral, and they get the spectral data's per-component offset and
// gain. The rest use their own window from param. colours must hold a value for each component
// written.
int KV_LutBuildSpectral(SKvLut* lut, SKvLutParam* param, const uint32_t* colours, uint32_t n,
                        uint32_t comps, double scale) {
  if (!lut || !param || !colours) return KV_ERR_INVALID_DATA;
  // A LUT without records takes its source component count from comps, which must then be 1..255.
  if (!lut->pCompParam) {
    if (comps == 0 || comps > kMaxLutComponents) return KV_ERR_INVALID_DATA;
    lut->uiSrcComp = static_cast<uint8_t>(comps);
    if (!KV_LutAllocCompParam(lut)) return KV_ERR_NO_MEMORY;
  }
  MixList mix;
  if (!Resize(mix, RecordCount(*lut))) return KV_ERR_NO_MEMORY;

  SKvLUTDataSpectral& spectral = param->sLutDataSpectral;
  std::lock_guard<RecursivePthreadMutex> guard(spectral.m_csLock);
  const uint32_t mode = spectral.GetSpectralColorMode();
  // Only gray-scale mode passes a gradient below 256 through. Every other case gets -1.
  lut->m_iGradient = mode == KV_SPECTRAL_GRAY_SCALE && param->uiGradient < 256
                         ? static_cast<int32_t>(param->uiGradient)
                         : -1;
  // Stores n in the spectral data, and the variant writer later reads it to decide how many
  // components to write.
  spectral.m_uiLutNonTransmittedComponentCount = n;
  std::array<double, KV_LUT_MAX_COMPONENTS> offsets{}, gains{};
  gains.fill(1.0);
  spectral.GetComponentGainOffset(offsets.data(), gains.data());
  if (mode == KV_SPECTRAL_GROUPED_COLORS)
    WeightVisibleGroups(spectral, lut->aCompMask, n, gains.data());

  // Spectral gains are halved only when transmitted components also take part. For example, n = 4
  // of 6 gives 0.5 / ScaleDivisor(scale).
  const double spectralShare = (n < comps ? 0.5 : 1.0) / ScaleDivisor(scale);
  for (uint32_t c = 0; c < mix.size() && c < comps; ++c) {
    if (c < n) {
      // Components past KV_LUT_MAX_COMPONENTS have no stored gain or offset, so they use offset 0
      // and gain 1.
      const bool described = c < KV_LUT_MAX_COMPONENTS;
      mix[c].offset = described ? offsets[c] : 0.0;
      mix[c].gain = (described ? gains[c] : 1.0) * spectralShare;
    } else {
      mix[c] = TransmittedWindow(*param, c, lut->uiSrcBpc);
    }
    mix[c].colour = colours[c];
  }
  WriteRecords(*lut, mix, param->dGammaSrc);
  return KV_OK;
}

int KV_LutBuildFromLutParamSpectralGrouped(SKvLut* lut, const CKvLutParamSpectralGrouped* param,
                                           double scale) {
  if (!lut || !param) return KV_ERR_INVALID_DATA;
  const uint32_t comps = param->m_uiComponentCount;
  if (const int rc = PrepareClassLut(*lut, param->m_uiBpc, comps, false); rc != KV_OK) return rc;
  // This check follows PrepareClassLut, so the LUT is already re-created when it fails.
  if (!param->puiGroupSize) return KV_ERR_INVALID_DATA;
  MixList mix;
  if (!Resize(mix, comps)) return KV_ERR_NO_MEMORY;

  const uint32_t s = SpectralCount(*param);
  const uint32_t groups = param->m_uiGroupCount;
  const double divisor = ScaleDivisor(scale);
  uint32_t c = 0;
  for (uint32_t g = 0; g < groups && c < s; ++g) {
    const uint32_t size = param->puiGroupSize[g];
    if (size == 0) continue;
    // Example: S = 6 with groups of 4 and 2 gives weights of 6 / (4 x 2) = 0.75 and 6 / (2 x 2) =
    // 1.5. Empty groups are skipped.
    const CompMix m{param->GetOffset(g),
                    param->GetGain(g) * s / (static_cast<double>(size) * groups) / divisor,
                    param->GetGroupColor(g)};
    for (uint32_t k = 0; k < size && c < s; ++k) mix[c++] = m;
  }
  // Ordinary-channel entries follow the groups' entries, starting at index groups.
  FillOrdinaryChannels(mix, *param, groups, s, divisor);
  WriteRecords(*lut, mix, param->dGamma);
  return ShowAll(*lut, comps);
}

int KV_LutBuildFromLutParamSpectralCustomColor(SKvLut* lut,
                                               const CKvLutParamSpectralCustomColor* param,
                                               double scale) {
  if (!lut || !param) return KV_ERR_INVALID_DATA;
  const uint32_t comps = param->m_uiComponentCount;
  if (const int rc = PrepareClassLut(*lut, param->m_uiBpc, comps, false); rc != KV_OK) return rc;
  MixList mix;
  std::vector<uint32_t> colours;
  try {
    mix.assign(comps, CompMix{});
    colours.assign(comps, kWhite);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }

  const uint32_t s = SpectralCount(*param);
  const uint32_t nodes = param->m_uiNodeCount;
  const double divisor = ScaleDivisor(scale);
  auto node = [&](uint32_t k) {
    return CompMix{param->GetOffset(k), param->GetGain(k) / divisor, 0};
  };
  if (s > 0 && nodes < 2) {
    // With no nodes, every spectral component gets offset 0 and gain 1 / divisor.
    const CompMix m = nodes == 1 ? node(0) : CompMix{0.0, 1.0 / divisor, 0};
    std::fill_n(mix.begin(), s, m);
  } else if (s > 0) {
    // Node k sits at component k x (S - 1) / (M - 1); values between two
    // nodes are interpolated linearly, the last component takes the last node.
    auto at = [&](uint32_t k) {
      // Example: S = 10 and 4 nodes place the nodes at 0, 3, 6 and 9. Components 1 and 2 then take
      // t = 1/3 and 2/3 between node 0 and node 1.
      return static_cast<uint32_t>(uint64_t{k} * (s - 1) / (nodes - 1));
    };
    for (uint32_t k = 0; k + 1 < nodes; ++k) {
      const uint32_t p0 = at(k), p1 = at(k + 1);
      const CompMix a = node(k), b = node(k + 1);
      // Nodes that land on the same component (when S - 1 < M - 1) add no interpolated steps.
      for (uint32_t j = 0; j < p1 - p0; ++j) {
        const double t = static_cast<double>(j) / (p1 - p0);
        mix[p0 + j] =
            CompMix{t * (b.offset - a.offset) + a.offset, t * (b.gain - a.gain) + a.gain, 0};
      }
    }
    mix[s - 1] = node(nodes - 1);
  }
  FillOrdinaryChannels(mix, *param, nodes, s, divisor);
  // Colours come from the palette spread, and the ordinary components stay white.
  param->GetComponentColors(colours.data());
  for (uint32_t c = 0; c < comps; ++c) mix[c].colour = colours[c];
  WriteRecords(*lut, mix, param->dGamma);
  return ShowAll(*lut, comps);
}

int KV_LutBuildFromLutParamSpectralTrueColor(SKvLut* lut, const CKvLutParamSpectralTrueColor* param,
                                             const uint32_t* colours, double scale) {
  if (!lut || !param || !colours) return KV_ERR_INVALID_DATA;
  const uint32_t comps = param->m_uiComponentCount;
  const int32_t palette = param->m_iGradient;
  // A palette gradient of 1..255 builds a shared LUT. A gradient of 0 or a negative one does not.
  const bool shared = palette >= 1 && palette <= 255;
  if (const int rc = PrepareClassLut(*lut, param->m_uiBpc, comps, shared); rc != KV_OK) return rc;
  // Negative gradients mean no palette. Otherwise the low 8 bits are kept.
  lut->m_iGradient = palette < 0 ? -1 : (palette & 0xFF);
  MixList mix;
  if (!Resize(mix, comps)) return KV_ERR_NO_MEMORY;

  const uint32_t s = SpectralCount(*param);
  const double divisor = ScaleDivisor(scale);
  const bool ordinary = param->m_uiChannelCount > param->m_uiSpectralChannelCount;
  // Every spectral component uses entry 0. Its gain is halved when ordinary channels share the
  // mix.
  std::fill_n(
      mix.begin(), s,
      CompMix{param->GetOffset(0), param->GetGain(0) / divisor * (ordinary ? 0.5 : 1.0), 0});
  // Ordinary-channel entries start at index 1, after the single spectral entry.
  FillOrdinaryChannels(mix, *param, 1, s, divisor);
  // Colours come from the caller, who must supply at least comps of them.
  for (uint32_t c = 0; c < comps; ++c) mix[c].colour = colours[c];
  WriteRecords(*lut, mix, param->dGamma);
  return ShowAll(*lut, comps);
}
