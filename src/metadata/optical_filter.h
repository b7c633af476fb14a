#pragma once

// One optical filter of a light path: an excitation or emission filter, a
// dichroic mirror or a complete filter block, with its spectra.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/optical_filter_spectrum.h"

// Where a filter sits in the light path (m_ePlacement).
enum : uint32_t {
  KV_OF_PLACEMENT_EXCITATION = 1,
  KV_OF_PLACEMENT_EMISSION = 2,
  KV_OF_PLACEMENT_MIRROR = 3,           // dichroic mirror
  KV_OF_PLACEMENT_EXCITATION_SIDE = 4,  // further excitation-side element
  KV_OF_PLACEMENT_BLOCK = 6,            // complete filter block
};

class CKvOpticalFilter {
 public:
  // Empty names, excitation placement, nature 0, spectrum type 7, colour 0.
  CKvOpticalFilter();
  // Both names set to name.
  CKvOpticalFilter(const CKvStringW& name, uint32_t placement, uint32_t nature, uint32_t spctType,
                   uint32_t color, const CKvOpticalFilterSpectrum& excitation,
                   const CKvOpticalFilterSpectrum& emission,
                   const CKvOpticalFilterSpectrum& mirror);
  CKvOpticalFilter(const CKvOpticalFilter&) = default;
  CKvOpticalFilter& operator=(const CKvOpticalFilter&) = default;
  virtual ~CKvOpticalFilter() = default;

  int SetName(const wchar_t* name);
  uint32_t GetPlacement() const { return m_ePlacement; }
  // Switches between excitation (1) and emission (2) filter, carrying the
  // spectrum over; -4 for any other change.
  int SetPlacement(uint32_t placement);

  // The spectra that the placement uses; null for the others.
  CKvOpticalFilterSpectrum* GetExcitationSpectrum();
  const CKvOpticalFilterSpectrum* GetExcitationSpectrum() const;
  CKvOpticalFilterSpectrum* GetEmissionSpectrum();
  const CKvOpticalFilterSpectrum* GetEmissionSpectrum() const;
  CKvOpticalFilterSpectrum* GetMirrorSpectrum();
  const CKvOpticalFilterSpectrum* GetMirrorSpectrum() const;

  CKvStringW m_sName;
  CKvStringW m_sUserName;
  uint32_t m_ePlacement;
  uint32_t m_eNature;    // as recorded by the acquisition; not interpreted
  uint32_t m_eSpctType;  // as recorded by the acquisition; not interpreted
  uint32_t m_uiColor;    // 0x00BBGGRR
  CKvOpticalFilterSpectrum m_ExcitationSpectrum;
  CKvOpticalFilterSpectrum m_EmissionSpectrum;
  CKvOpticalFilterSpectrum m_MirrorSpectrum;
};
