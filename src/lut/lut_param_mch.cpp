/*
 * Holds per-channel minimum, maximum and gamma for a multichannel picture, with levels at depth
 * m_uiBpc, together with a component table and the palette and outside modes. Create and Assign
 * build every new array before touching the object, then adopt them all together. When shaping
 * fails with no memory, Create leaves the object as it was. Channel getters return 0, the depth's
 * maximum or 1.0 for an unknown channel or when no array exists. Setters refuse such a channel
 * with KV_ERR_INVALID_DATA.
 */
#include "lut/lut_param_class_core.h"
#include "lut/lut_param_classes.h"

using namespace kv::detail;

CKvLutParamMCH::CKvLutParamMCH()
    : m_uiBpc(0),
      m_uiChannelCount(0),
      m_uiComponentCount(0),
      puiComp(nullptr),
      puiMin(nullptr),
      puiMax(nullptr),
      pdGamma(nullptr),
      m_uiOutside(0),
      m_uiGradient(0) {}

// Delegating to the default constructor nulls the pointers first, because Assign calls Release.
CKvLutParamMCH::CKvLutParamMCH(const CKvLutParamMCH& other) : CKvLutParamMCH() {
  *this = other;
}

CKvLutParamMCH::~CKvLutParamMCH() {
  Release();
}

void CKvLutParamMCH::Release() {
  DeleteArray(puiComp);
  DeleteArray(puiMin);
  DeleteArray(puiMax);
  DeleteArray(pdGamma);
  m_uiChannelCount = 0;
  m_uiComponentCount = 0;
}

CKvLutParamMCH& CKvLutParamMCH::operator=(const CKvLutParamMCH& other) {
  if (this != &other) Assign(other);
  return *this;
}

// Allocation failure leaves the object released, with zero counts but with other's depth and
// modes; operator= drops the false result.
bool CKvLutParamMCH::Assign(const CKvLutParamMCH& other) {
  const uint32_t n = other.m_uiChannelCount;
  bool ok = true;
  auto comp = CopiedArray(other.puiComp, n, &ok);
  auto mins = CopiedArray(other.puiMin, n, &ok);
  auto maxs = CopiedArray(other.puiMax, n, &ok);
  auto gammas = CopiedArray(other.pdGamma, n, &ok);
  Release();
  m_uiBpc = other.m_uiBpc;
  m_uiOutside = other.m_uiOutside;
  m_uiGradient = other.m_uiGradient;
  if (!ok) return false;
  Adopt(puiComp, std::move(comp));
  Adopt(puiMin, std::move(mins));
  Adopt(puiMax, std::move(maxs));
  Adopt(pdGamma, std::move(gammas));
  m_uiChannelCount = n;
  m_uiComponentCount = other.m_uiComponentCount;
  return true;
}

int CKvLutParamMCH::Create(uint32_t channels, uint32_t components, const uint32_t* compTable,
                           uint32_t bpc) {
  if (!ParamBpcFits(bpc) || !TableFits(channels, components, compTable)) return KV_ERR_INVALID_DATA;
  const bool countsStay = channels == m_uiChannelCount && components == m_uiComponentCount;
  bool ok = true;
  auto table = StagedTable(puiComp, countsStay, channels, compTable, &ok);
  auto mins = FilledArray<uint32_t>(channels, 0, &ok);
  auto maxs = FilledArray<uint32_t>(channels, ParamMax(bpc), &ok);
  auto gammas = FilledArray<double>(channels, 1.0, &ok);
  // Running out of memory returns before any member changes.
  if (!ok) return KV_ERR_NO_MEMORY;
  // Only channels present in both shapes carry over, rescaled from the old depth to the new one.
  // For example, going from 4 channels at 8 bits to 6 channels keeps channels 0 to 3 and gives
  // channels 4 and 5 the defaults.
  const uint32_t kept = channels < m_uiChannelCount ? channels : m_uiChannelCount;
  // Before the first Create the arrays are null and nothing is carried over.
  for (uint32_t ch = 0; ch < kept && puiMin && puiMax && pdGamma; ++ch) {
    mins[ch] = RescaleLevel(puiMin[ch], m_uiBpc, bpc);
    maxs[ch] = RescaleLevel(puiMax[ch], m_uiBpc, bpc);
    gammas[ch] = pdGamma[ch];
  }
  Adopt(puiComp, std::move(table));
  Adopt(puiMin, std::move(mins));
  Adopt(puiMax, std::move(maxs));
  Adopt(pdGamma, std::move(gammas));
  m_uiBpc = bpc;
  m_uiChannelCount = channels;
  m_uiComponentCount = components;
  return KV_OK;
}

void CKvLutParamMCH::Reset() {
  // Reset keeps the shape, depth and component table; only the values go back to the Create
  // defaults.
  for (uint32_t ch = 0; ch < m_uiChannelCount && puiMin; ++ch) {
    puiMin[ch] = 0;
    puiMax[ch] = ParamMax(m_uiBpc);
    pdGamma[ch] = 1.0;
  }
}

bool CKvLutParamMCH::IsDefault() const {
  if (!puiMin) return true;
  for (uint32_t ch = 0; ch < m_uiChannelCount; ++ch)
    if (puiMin[ch] != 0 || puiMax[ch] != ParamMax(m_uiBpc) || pdGamma[ch] != 1.0) return false;
  return true;
}

bool CKvLutParamMCH::operator==(const CKvLutParamMCH& other) const {
  const uint32_t n = m_uiChannelCount;
  return n == other.m_uiChannelCount && m_uiBpc == other.m_uiBpc &&
         m_uiComponentCount == other.m_uiComponentCount && m_uiGradient == other.m_uiGradient &&
         m_uiOutside == other.m_uiOutside && SameArray(puiMin, other.puiMin, n) &&
         SameArray(puiMax, other.puiMax, n) && SameArray(pdGamma, other.pdGamma, n) &&
         SameTable(puiComp, other.puiComp, n);
}

int CKvLutParamMCH::GetCompTable(const uint32_t** table) const {
  if (!table) return KV_ERR_INVALID_DATA;
  *table = puiComp;
  return KV_OK;
}

uint32_t CKvLutParamMCH::GetMin(uint32_t ch) const {
  return ch < m_uiChannelCount && puiMin ? puiMin[ch] : 0;
}

uint32_t CKvLutParamMCH::GetMax(uint32_t ch) const {
  return ch < m_uiChannelCount && puiMax ? puiMax[ch] : ParamMax(m_uiBpc);
}

double CKvLutParamMCH::GetGamma(uint32_t ch) const {
  return ch < m_uiChannelCount && pdGamma ? pdGamma[ch] : 1.0;
}

int CKvLutParamMCH::SetMin(uint32_t ch, uint32_t v) {
  if (ch >= m_uiChannelCount || !puiMin) return KV_ERR_INVALID_DATA;
  const uint32_t max = ParamMax(m_uiBpc);
  // Values are clamped to the maximum at the current depth. The minimum is not checked against the
  // maximum.
  puiMin[ch] = v < max ? v : max;
  return KV_OK;
}

int CKvLutParamMCH::SetMax(uint32_t ch, uint32_t v) {
  if (ch >= m_uiChannelCount || !puiMax) return KV_ERR_INVALID_DATA;
  const uint32_t max = ParamMax(m_uiBpc);
  puiMax[ch] = v < max ? v : max;
  return KV_OK;
}

int CKvLutParamMCH::SetGamma(uint32_t ch, double g) {
  if (ch >= m_uiChannelCount || !pdGamma) return KV_ERR_INVALID_DATA;
  pdGamma[ch] = g;
  return KV_OK;
}

int CKvLutParamMCH::SetOutside(uint32_t outside) {
  m_uiOutside = outside;
  return KV_OK;
}

int CKvLutParamMCH::SetGradient(uint32_t gradient) {
  m_uiGradient = gradient;
  return KV_OK;
}
