#pragma once

// The fluorescent probe (dye) of a channel: its name, display colour and
// excitation and emission spectra.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/optical_filter_spectrum.h"

class CKvFluorescentProbe {
 public:
  // Empty name, white, no spectra.
  CKvFluorescentProbe();
  CKvFluorescentProbe(const CKvStringW& name, uint32_t color,
                      const CKvOpticalFilterSpectrum& excitation,
                      const CKvOpticalFilterSpectrum& emission);
  // Each spectrum a single line at the given wavelength in nm.
  CKvFluorescentProbe(const CKvStringW& name, uint32_t color, uint32_t excitation,
                      uint32_t emission);
  // As above, coloured by the emission wavelength.
  CKvFluorescentProbe(const CKvStringW& name, uint32_t excitation, uint32_t emission);
  CKvFluorescentProbe(const CKvFluorescentProbe&) = default;
  CKvFluorescentProbe& operator=(const CKvFluorescentProbe&) = default;
  virtual ~CKvFluorescentProbe() = default;

  CKvOpticalFilterSpectrum* GetEmissionSpectrum() { return &m_EmissionSpectrum; }
  const CKvOpticalFilterSpectrum* GetEmissionSpectrum() const { return &m_EmissionSpectrum; }
  bool HasEmissionSpectrum() const { return m_EmissionSpectrum.GetCount() > 0; }
  void ClearEmissionSpectrum();

  int GetExcitationPeak(double* peak, double* low, double* high) const;
  int GetEmissionPeak(double* peak, double* low, double* high) const;
  // The peak, a single point's wavelength or the weighted mean wavelength
  // rounded to whole nm; 0.0 for an empty spectrum.
  double GetExcitationWavelength() const;
  double GetEmissionWavelength() const;
  // The candidate wavelength (e.g. a laser line) that excites the probe best,
  // judged by the excitation spectrum's nearest point; -1 when none lies
  // within the spectrum, the array is null or count < 1.
  int32_t FindBestExcitation(const double* wavelengths, int32_t count) const;

  CKvStringW m_sName;
  uint32_t m_uiColor;  // 0x00BBGGRR
  CKvOpticalFilterSpectrum m_ExcitationSpectrum;
  CKvOpticalFilterSpectrum m_EmissionSpectrum;
};
