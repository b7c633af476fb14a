/*
 * Converts the LUT parameters into the parameter object of one kind of picture: RGB, multichannel,
 * or one of three spectral kinds. Each conversion checks its pointers and calls the object's
 * Create first. A failing code from Create is returned at once, before any setter runs. The
 * spectral conversions work on a copy of the parameters, so regrouping in ReadGroups never reaches
 * the caller's data. Spectral entries come first, then the ordinary channels follow, each reading
 * the component at which its run in the component table starts.
 */
#include "lut/lut_param_convert.h"

#include <algorithm>
#include <array>

#include "base/result_codes.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_spectral_rules.h"

using kv::detail::GainOrNoRange;
using kv::detail::kWhite;

namespace {

// First component of each channel: the running sum of the component table,
// or one component a channel without a table.
class ChannelStarts {
 public:
  // The table may be null; then each channel is its own component.
  explicit ChannelStarts(const uint32_t* table) : m_table(table) {}
  // Moves to channel ch (channels are visited in increasing order).
  uint32_t At(uint32_t ch) {
    if (!m_table) return ch;
    // The running sum only moves forward, so channels must be asked in increasing order. A smaller
    // ch returns the earlier sum unchanged. For example, table {3,1,2} gives At(0)=0, At(1)=3 and
    // At(2)=4.
    for (; m_ch < ch; ++m_ch) m_sum += m_table[m_ch];
    // The sum is kept in 64 bits so that adding many entries cannot wrap. A start at or past
    // UINT32_MAX saturates, and Comp then reads it as the neutral component.
    return m_sum < UINT32_MAX ? static_cast<uint32_t>(m_sum) : UINT32_MAX;
  }

 private:
  const uint32_t* m_table;
  // This is the first channel whose table entry is not yet in m_sum.
  uint32_t m_ch = 0;
  uint64_t m_sum = 0;
};

// The spectral groups of the parameters: count and the size of each.
struct Groups {
  // This is at most the number of described components.
  uint32_t count = 0;
  // Entries at or past count stay 0.
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> sizes{};
};

// Sizes from the last component of each group (the first group counting
// from component 0); the parameters' copy is regrouped when its runs
// changed. No spectral component: no group.
Groups ReadGroups(SKvLutParam& work) {
  Groups groups;
  SKvLUTDataSpectral& spectral = work.sLutDataSpectral;
  // Only non-transmitted components are described, and they are capped at the array's capacity.
  const uint32_t described =
      std::min(spectral.m_uiLutNonTransmittedComponentCount, KV_LUT_MAX_COMPONENTS);
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> ends{};
  // UpdateGroups fills ends with the last component index of each group and regroups the copy's
  // spectral data.
  const uint32_t count = spectral.UpdateGroups(ends.data(), true);
  if (described == 0) return groups;
  // Groups past the described components are dropped.
  groups.count = std::min(count, described);
  int64_t previous = -1;
  for (uint32_t g = 0; g < groups.count; ++g) {
    // A group end is clamped to the last described component.
    const int64_t end = std::min(ends[g], described - 1);
    // The size is the distance from the previous end, or 0 when the end does not pass it. With
    // ends {4,2,6}, the sizes are 5, 0 and 2.
    groups.sizes[g] = end > previous ? static_cast<uint32_t>(end - previous) : 0;
    // previous only grows, so an end that goes backwards cannot enlarge the next group.
    previous = std::max(previous, end);
  }
  return groups;
}

uint32_t GroupColour(const uint32_t* colours, const SKvLUTDataSpectral& spectral, uint32_t g) {
  // With no colour array, or with g past the allocated groups, the colour is kWhite.
  return colours && g < spectral.m_uiGroupAlloc ? colours[g] : kWhite;
}

// Entries firstEntry + j of the ordinary channels spectralChannels + j.
template <class P>
void SetOrdinaryEntries(P& object, const SKvLutParam& p, uint32_t spectralChannels,
                        uint32_t channels, const uint32_t* table, uint32_t firstEntry,
                        uint32_t bits) {
  // The first At call sums the table entries of all spectral channels, so ordinary channel ch
  // reads its own first component.
  ChannelStarts starts(table);
  for (uint32_t ch = spectralChannels, j = 0; ch < channels; ++ch, ++j) {
    const uint32_t c = starts.At(ch);
    object.SetOffset(firstEntry + j, p.GetEffMinSrcAtBpc(c, bits));
    object.SetGain(firstEntry + j,
                   GainOrNoRange(p.GetEffMaxDstAtBpc(c, bits), p.GetEffMaxSrcAtBpc(c, bits)));
  }
}

// Ordinary channels exist only when channels > spectralChannels, and only then is a table
// required.
bool SpectralArgumentsFit(const void* object, const SKvLutParam* param, uint32_t spectralChannels,
                          uint32_t channels, const uint32_t* table) {
  return object && param && (table || channels <= spectralChannels);
}

}  // namespace

int KV_LutParamToRGB(CKvLutParamRGB* object, const SKvLutParam* param, uint32_t bits) {
  if (!object || !param) return KV_ERR_INVALID_DATA;
  if (const int rc = object->Create(bits); rc != KV_OK) return rc;
  // The three channels use components 0 to 2 directly; no component table applies.
  for (uint32_t k = 0; k < 3; ++k) {
    object->SetMin(k, param->GetEffMinSrcAtBpc(k, bits));
    object->SetMax(k, param->GetEffMaxSrcAtBpc(k, bits));
    object->SetMaxDst(k, param->GetEffMaxDstAtBpc(k, bits));
    object->SetGamma(k, param->GetEffGamma(k));
  }
  return KV_OK;
}

int KV_LutParamToMCH(CKvLutParamMCH* object, const SKvLutParam* param, uint32_t channels,
                     uint32_t comps, const uint32_t* compTable, uint32_t bits) {
  if (!object || !param) return KV_ERR_INVALID_DATA;
  if (const int rc = object->Create(channels, comps, compTable, bits); rc != KV_OK) return rc;
  // A single-component picture uses the global window and gamma for entry 0. The other channels
  // keep what Create left.
  if (comps < 2) {
    object->SetMin(0, param->GetMinSrcAtBpc(bits));
    object->SetMax(0, param->GetMaxSrcAtBpc(bits));
    object->SetGamma(0, param->dGammaSrc);
    object->SetGradient(param->uiGradient);
    object->SetOutside(static_cast<uint32_t>(param->uiOutside));
    return KV_OK;
  }
  ChannelStarts starts(compTable);
  for (uint32_t ch = 0; ch < channels; ++ch) {
    const uint32_t c = starts.At(ch);
    object->SetMin(ch, param->GetEffMinSrcAtBpc(c, bits));
    object->SetMax(ch, param->GetEffMaxSrcAtBpc(c, bits));
    object->SetGamma(ch, param->GetEffGamma(c));
  }
  return KV_OK;
}

int KV_LutParamToSpectralGrouped(CKvLutParamSpectralGrouped* object, const SKvLutParam* param,
                                 uint32_t spectralChannels, uint32_t channels, uint32_t comps,
                                 const uint32_t* compTable, uint32_t bits) {
  if (!SpectralArgumentsFit(object, param, spectralChannels, channels, compTable))
    return KV_ERR_INVALID_DATA;
  // The copy absorbs ReadGroups' regrouping, so the caller's parameters stay as given.
  SKvLutParam work(*param);
  const Groups groups = ReadGroups(work);
  // With no group, Create is not called and the object keeps its shape; only the gamma is written.
  if (groups.count == 0) return object->SetGamma(param->dGammaSrc);
  if (const int rc = object->Create(groups.count, groups.sizes.data(), spectralChannels, channels,
                                    comps, compTable, bits);
      rc != KV_OK)
    return rc;
  // Create keeps the sizes of an object that already had this many groups;
  // the parameters' sizes are the ones that hold now.
  const uint32_t count = object->m_uiGroupCount;
  for (uint32_t g = 0; g < count; ++g) object->puiGroupSize[g] = groups.sizes[g];
  // Ordinary entries start after the count group entries.
  SetOrdinaryEntries(*object, work, spectralChannels, channels, compTable, count, bits);
  SKvLUTDataSpectral& spectral = work.sLutDataSpectral;
  for (uint32_t g = 0; g < count; ++g) {
    object->SetOffset(g, spectral.GetOffset(g));
    object->SetGain(g, spectral.GetGain(g));
    object->SetGroupColor(g, GroupColour(spectral.m_pGroupedColors, spectral, g));
  }
  return object->SetGamma(param->dGammaSrc);
}

int KV_LutParamToSpectralCustomColor(CKvLutParamSpectralCustomColor* object,
                                     const SKvLutParam* param, uint32_t spectralChannels,
                                     uint32_t channels, uint32_t comps, const uint32_t* compTable,
                                     uint32_t bits) {
  if (!SpectralArgumentsFit(object, param, spectralChannels, channels, compTable))
    return KV_ERR_INVALID_DATA;
  SKvLutParam work(*param);
  const Groups groups = ReadGroups(work);
  if (const int rc =
          object->Create(groups.count, spectralChannels, channels, comps, compTable, bits);
      rc != KV_OK)
    return rc;
  // The node count comes from the object as Create set it, not from groups.count.
  const uint32_t count = object->m_uiNodeCount;
  SetOrdinaryEntries(*object, work, spectralChannels, channels, compTable, count, bits);
  SKvLUTDataSpectral& spectral = work.sLutDataSpectral;
  for (uint32_t k = 0; k < count; ++k) {
    object->SetOffset(k, spectral.GetOffset(k));
    object->SetGain(k, spectral.GetGain(k));
    object->SetNodeColor(k, GroupColour(spectral.m_pCustomColors, spectral, k));
  }
  return object->SetGamma(param->dGammaSrc);
}

int KV_LutParamToSpectralTrueColor(CKvLutParamSpectralTrueColor* object, const SKvLutParam* param,
                                   uint32_t spectralChannels, uint32_t channels, uint32_t comps,
                                   const uint32_t* compTable, uint32_t bits) {
  if (!SpectralArgumentsFit(object, param, spectralChannels, channels, compTable))
    return KV_ERR_INVALID_DATA;
  SKvLutParam work(*param);
  const Groups groups = ReadGroups(work);
  if (const int rc = object->Create(spectralChannels, channels, comps, compTable, bits);
      rc != KV_OK)
    return rc;
  // Ordinary entries start at 1, after the single spectral entry 0.
  SetOrdinaryEntries(*object, work, spectralChannels, channels, compTable, 1, bits);
  // With no group, entry 0 keeps the offset and gain that Create gave it.
  if (groups.count > 0) {
    object->SetOffset(0, work.sLutDataSpectral.GetOffset(0));
    object->SetGain(0, work.sLutDataSpectral.GetGain(0));
  }
  object->SetGradient(static_cast<int32_t>(param->uiGradient));
  return object->SetGamma(param->dGammaSrc);
}
