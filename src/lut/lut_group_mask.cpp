/*
 * Translates between a per-component visibility mask and a per-group visibility mask, using each
 * spectral component's uiGroup in the SKvLutParam. Both directions first require non-null masks
 * and parameters and the custom-colour or grouped spectral mode, then clear and size the output
 * mask before setting any bit. The group count is capped at KV_LUT_MAX_COMPONENTS, and the
 * components from the non-transmitted count up to comps share one extra group index equal to that
 * group count.
 */
#include "lut/lut_group_mask.h"

#include <algorithm>

#include "base/result_codes.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"

namespace {

bool GroupModeFits(const void* out, const void* in, const SKvLutParam* param) {
  if (!out || !in || !param) return false;
  const uint32_t mode = param->sLutDataSpectral.GetSpectralColorMode();
  return mode == KV_SPECTRAL_CUSTOM_COLORS || mode == KV_SPECTRAL_GROUPED_COLORS;
}

uint32_t GroupCount(const SKvLutParam& param) {
  return std::min(param.sLutDataSpectral.m_uiGroupCount, KV_LUT_MAX_COMPONENTS);
}

// Components described by a group: the spectral ones with an entry.
uint32_t SpectralCount(const SKvLutParam& param, uint32_t comps) {
  // Taking the smallest of three keeps reads of sCompLutParam inside its array; e.g. a count of
  // 200 with comps 150 reads 150 entries.
  return std::min({param.sLutDataSpectral.m_uiLutNonTransmittedComponentCount, comps,
                   KV_LUT_MAX_COMPONENTS});
}

// Clear runs before SetSize, and any SetSize failure is reported as KV_ERR_NO_MEMORY.
int Reset(CKvRangeMask& mask, uint32_t size) {
  mask.Clear();
  return mask.SetSize(size) == KV_OK ? KV_OK : KV_ERR_NO_MEMORY;
}

}  // namespace

int KV_LutGroupMaskToCompMask(CKvRangeMask* compMask, const CKvRangeMask* groupMask,
                              const SKvLutParam* param, uint32_t comps) {
  if (!GroupModeFits(compMask, groupMask, param)) return KV_ERR_INVALID_DATA;
  if (const int rc = Reset(*compMask, comps); rc != KV_OK) return rc;
  const uint32_t groups = GroupCount(*param);
  const uint32_t spectral = SpectralCount(*param, comps);
  for (uint32_t c = 0; c < spectral; ++c) {
    const uint32_t g = param->sCompLutParam[c].uiGroup;
    if (g < groups && groupMask->IsSet(g)) compMask->Set(c, true);
  }
  const uint32_t transmitted = param->sLutDataSpectral.m_uiLutNonTransmittedComponentCount;
  // The extra index exists only when the group mask is larger than the group count; if the
  // non-transmitted count is at least comps, the loop sets nothing.
  if (groupMask->GetSize() > groups && groupMask->IsSet(groups))
    for (uint32_t c = transmitted; c < comps; ++c) compMask->Set(c, true);
  return KV_OK;
}

int KV_LutCompMaskToGroupMask(CKvRangeMask* groupMask, const CKvRangeMask* compMask,
                              const SKvLutParam* param, uint32_t comps) {
  if (!GroupModeFits(groupMask, compMask, param)) return KV_ERR_INVALID_DATA;
  const uint32_t groups = GroupCount(*param);
  const bool transmitted = param->sLutDataSpectral.m_uiLutNonTransmittedComponentCount < comps;
  if (const int rc = Reset(*groupMask, groups + (transmitted ? 1 : 0)); rc != KV_OK) return rc;
  const uint32_t spectral = SpectralCount(*param, comps);
  for (uint32_t c = 0; c < spectral; ++c) {
    const uint32_t g = param->sCompLutParam[c].uiGroup;
    if (g < groups && compMask->IsSet(c)) groupMask->Set(g, true);
  }
  // The pseudo-group's bit copies only the last component, comps - 1; comps is above zero here
  // because transmitted requires a count below it.
  if (transmitted) groupMask->Set(groups, compMask->IsSet(comps - 1));
  return KV_OK;
}
