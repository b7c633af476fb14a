/*
 * Holds per-channel RGB display levels for three channels: source minimum, source maximum,
 * destination maximum and gamma, all tied to the bit depth in m_uiBpc. A depth of 0 marks an
 * object not yet created. The first Create fills full-range defaults, and later Creates rescale
 * the stored levels to the new depth. The setters limit values to the maximum of the current
 * depth. The getters answer a channel index past the third with neutral values instead of failing.
 */
#include "lut/lut_param_class_core.h"
#include "lut/lut_param_classes.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kChannels = 3;

// Rejects a channel index of 3 or more. Otherwise it stores v limited to ParamMax(bpc), so a value
// above the depth's maximum is stored as that maximum rather than refused.
int LimitedSet(uint32_t* field, uint32_t ch, uint32_t v, uint32_t bpc) {
  if (ch >= kChannels) return KV_ERR_INVALID_DATA;
  const uint32_t max = ParamMax(bpc);
  field[ch] = v < max ? v : max;
  return KV_OK;
}

}  // namespace

// The zero depth is what makes the first Create take its defaults path.
CKvLutParamRGB::CKvLutParamRGB() : m_uiBpc(0), uiMin{}, uiMax{}, uiMaxDst{} {
  for (double& g : dGamma) g = 1.0;
}

CKvLutParamRGB::~CKvLutParamRGB() {
  m_uiBpc = 0;
}

// The first call, with depth 0, writes defaults at the requested depth capped at kParamMaxBpc. A
// later call with a different depth rescales min, max and destination max from the old depth to
// the new one. A call with the same depth keeps the levels, and gamma is never touched after the
// first call.
int CKvLutParamRGB::Create(uint32_t bpc) {
  if (m_uiBpc == 0) {
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
      uiMin[ch] = 0;
      uiMax[ch] = uiMaxDst[ch] = ParamMax(bpc < kParamMaxBpc ? bpc : kParamMaxBpc);
      dGamma[ch] = 1.0;
    }
  }
  // The defaults above are already written when this check rejects bpc, and m_uiBpc then stays 0.
  if (!ParamBpcFits(bpc)) return KV_ERR_INVALID_DATA;
  if (m_uiBpc != 0 && m_uiBpc != bpc) {
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
      uiMin[ch] = RescaleLevel(uiMin[ch], m_uiBpc, bpc);
      uiMax[ch] = RescaleLevel(uiMax[ch], m_uiBpc, bpc);
      uiMaxDst[ch] = RescaleLevel(uiMaxDst[ch], m_uiBpc, bpc);
    }
  }
  m_uiBpc = bpc;
  return KV_OK;
}

void CKvLutParamRGB::Reset() {
  for (uint32_t ch = 0; ch < kChannels; ++ch) {
    uiMin[ch] = 0;
    uiMax[ch] = uiMaxDst[ch] = ParamMax(m_uiBpc);
    dGamma[ch] = 1.0;
  }
}

// Compares against exactly what Reset writes at the current depth.
bool CKvLutParamRGB::IsDefault() const {
  const uint32_t max = ParamMax(m_uiBpc);
  for (uint32_t ch = 0; ch < kChannels; ++ch)
    if (uiMin[ch] != 0 || uiMax[ch] != max || uiMaxDst[ch] != max || dGamma[ch] != 1.0)
      return false;
  return true;
}

bool CKvLutParamRGB::operator==(const CKvLutParamRGB& other) const {
  return m_uiBpc == other.m_uiBpc && SameArray(uiMin, other.uiMin, kChannels) &&
         SameArray(uiMax, other.uiMax, kChannels) &&
         SameArray(uiMaxDst, other.uiMaxDst, kChannels) &&
         SameArray(dGamma, other.dGamma, kChannels);
}

uint32_t CKvLutParamRGB::GetMin(uint32_t ch) const {
  return ch < kChannels ? uiMin[ch] : 0;
}

uint32_t CKvLutParamRGB::GetMax(uint32_t ch) const {
  return ch < kChannels ? uiMax[ch] : ParamMax(m_uiBpc);
}

uint32_t CKvLutParamRGB::GetMaxDst(uint32_t ch) const {
  return ch < kChannels ? uiMaxDst[ch] : ParamMax(m_uiBpc);
}

double CKvLutParamRGB::GetGamma(uint32_t ch) const {
  return ch < kChannels ? dGamma[ch] : 1.0;
}

// Keeps the ratio uiMaxDst / MaxAtBpc(own depth) at the target depth, adding 0.5 before
// truncating. Depth 0 returns 0 so that MaxAtBpc(0) is never a divisor.
uint32_t CKvLutParamRGB::GetMaxDstAtBpc(uint32_t ch, uint32_t bpc) const {
  if (ch >= kChannels) return TruncU32(MaxAtBpc(bpc));
  if (m_uiBpc == 0) return 0;
  return TruncU32(MaxAtBpc(bpc) * uiMaxDst[ch] / MaxAtBpc(m_uiBpc) + 0.5);
}

int CKvLutParamRGB::SetMin(uint32_t ch, uint32_t v) {
  return LimitedSet(uiMin, ch, v, m_uiBpc);
}

int CKvLutParamRGB::SetMax(uint32_t ch, uint32_t v) {
  return LimitedSet(uiMax, ch, v, m_uiBpc);
}

int CKvLutParamRGB::SetMaxDst(uint32_t ch, uint32_t v) {
  return LimitedSet(uiMaxDst, ch, v, m_uiBpc);
}

// Gamma has no range check, unlike the levels.
int CKvLutParamRGB::SetGamma(uint32_t ch, double g) {
  if (ch >= kChannels) return KV_ERR_INVALID_DATA;
  dGamma[ch] = g;
  return KV_OK;
}
