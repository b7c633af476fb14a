// Optical filters: construction, placement and the spectra each placement uses.

#include "metadata/optical_filter.h"

#include "base/result_codes.h"

namespace {

// Placements whose filter has an excitation spectrum: a mirror and a block use it as well as the
// excitation-side placements.
bool UsesExcitation(uint32_t placement) {
  return placement == KV_OF_PLACEMENT_EXCITATION || placement == KV_OF_PLACEMENT_MIRROR ||
         placement == KV_OF_PLACEMENT_EXCITATION_SIDE || placement == KV_OF_PLACEMENT_BLOCK;
}

// Placements with an emission spectrum; an excitation-side element (4) has none.
bool UsesEmission(uint32_t placement) {
  return placement == KV_OF_PLACEMENT_EMISSION || placement == KV_OF_PLACEMENT_MIRROR ||
         placement == KV_OF_PLACEMENT_BLOCK;
}

}  // namespace

CKvOpticalFilter::CKvOpticalFilter()
    : m_ePlacement(KV_OF_PLACEMENT_EXCITATION), m_eNature(0), m_eSpctType(7), m_uiColor(0) {}

CKvOpticalFilter::CKvOpticalFilter(const CKvStringW& name, uint32_t placement, uint32_t nature,
                                   uint32_t spctType, uint32_t color,
                                   const CKvOpticalFilterSpectrum& excitation,
                                   const CKvOpticalFilterSpectrum& emission,
                                   const CKvOpticalFilterSpectrum& mirror)
    : m_sName(name),
      m_sUserName(name),
      m_ePlacement(placement),
      m_eNature(nature),
      m_eSpctType(spctType),
      m_uiColor(color),
      m_ExcitationSpectrum(excitation),
      m_EmissionSpectrum(emission),
      m_MirrorSpectrum(mirror) {}

// Only m_sName changes; m_sUserName keeps the name given at construction.
int CKvOpticalFilter::SetName(const wchar_t* name) {
  m_sName = name;
  return KV_OK;
}

int CKvOpticalFilter::SetPlacement(uint32_t placement) {
  // The spectrum in use is copied into the other slot because the getters hide the unused one: an
  // excitation filter with three points, moved to emission, then returns those three points from
  // GetEmissionSpectrum.
  if (m_ePlacement == KV_OF_PLACEMENT_EXCITATION && placement == KV_OF_PLACEMENT_EMISSION) {
    m_EmissionSpectrum = m_ExcitationSpectrum;
  } else if (m_ePlacement == KV_OF_PLACEMENT_EMISSION && placement == KV_OF_PLACEMENT_EXCITATION) {
    m_ExcitationSpectrum = m_EmissionSpectrum;
  } else {
    // Every other change is refused, including setting the current placement again or moving a
    // mirror or block, and then neither spectrum nor placement is touched.
    return KV_ERR_ARGUMENT;
  }
  m_ePlacement = placement;
  return KV_OK;
}

CKvOpticalFilterSpectrum* CKvOpticalFilter::GetExcitationSpectrum() {
  return UsesExcitation(m_ePlacement) ? &m_ExcitationSpectrum : nullptr;
}

const CKvOpticalFilterSpectrum* CKvOpticalFilter::GetExcitationSpectrum() const {
  return UsesExcitation(m_ePlacement) ? &m_ExcitationSpectrum : nullptr;
}

CKvOpticalFilterSpectrum* CKvOpticalFilter::GetEmissionSpectrum() {
  return UsesEmission(m_ePlacement) ? &m_EmissionSpectrum : nullptr;
}

const CKvOpticalFilterSpectrum* CKvOpticalFilter::GetEmissionSpectrum() const {
  return UsesEmission(m_ePlacement) ? &m_EmissionSpectrum : nullptr;
}

CKvOpticalFilterSpectrum* CKvOpticalFilter::GetMirrorSpectrum() {
  // Only a mirror exposes this spectrum; a block (6) returns null here even though it has both
  // excitation and emission spectra.
  return m_ePlacement == KV_OF_PLACEMENT_MIRROR ? &m_MirrorSpectrum : nullptr;
}

const CKvOpticalFilterSpectrum* CKvOpticalFilter::GetMirrorSpectrum() const {
  return m_ePlacement == KV_OF_PLACEMENT_MIRROR ? &m_MirrorSpectrum : nullptr;
}
