// Fluorescent probes: construction and the excitation and emission wavelengths.

#include "metadata/fluorescent_probe.h"

#include <cmath>

#include "base/result_codes.h"
#include "metadata/spectral_colors.h"

namespace {

// The peak, else a single point's wavelength, else the value-weighted mean
// wavelength rounded to whole nm.
double CharacteristicWavelength(const CKvOpticalFilterSpectrum& s) {
  double peak = 0.0;
  // Low and high are not wanted, so null is passed for both.
  if (s.GetPeakWavelength(&peak, nullptr, nullptr) == KV_OK) return peak;
  if (s.GetCount() == 0) return 0.0;
  if (s.GetCount() == 1) return s.GetPoint(0)->dWavelength;
  double weights = 0.0, weighted = 0.0;
  for (uint32_t i = 0; i < s.GetCount(); ++i) {
    weights += s.GetPoint(i)->dTValue;
    weighted += s.GetPoint(i)->dTValue * s.GetPoint(i)->dWavelength;
  }
  // Adding 0.5 and truncating rounds half up for positive means. Points at 500 and 521 with equal
  // weights give 510.5, which becomes 511. A total weight of 0 gives 0.0.
  return weights > 0 ? std::trunc(weighted / weights + 0.5) : 0.0;
}

uint32_t EmissionColor(uint32_t emission) {
  uint32_t color = 0xFFFFFF;
  // When the wavelength has no colour, the probe stays white.
  if (KV_WavelengthToRGB(&color, double(emission)) != KV_OK) color = 0xFFFFFF;
  return color;
}

}  // namespace

CKvFluorescentProbe::CKvFluorescentProbe() : m_uiColor(0xFFFFFF) {}

CKvFluorescentProbe::CKvFluorescentProbe(const CKvStringW& name, uint32_t color,
                                         const CKvOpticalFilterSpectrum& excitation,
                                         const CKvOpticalFilterSpectrum& emission)
    : m_sName(name),
      m_uiColor(color),
      m_ExcitationSpectrum(excitation),
      m_EmissionSpectrum(emission) {}

CKvFluorescentProbe::CKvFluorescentProbe(const CKvStringW& name, uint32_t color,
                                         uint32_t excitation, uint32_t emission)
    : m_sName(name),
      m_uiColor(color),
      m_ExcitationSpectrum(KV_OFSP_LINE, double(excitation)),
      m_EmissionSpectrum(KV_OFSP_LINE, double(emission)) {}

// The emission colour is computed and then passed to the constructor that builds line spectra.
CKvFluorescentProbe::CKvFluorescentProbe(const CKvStringW& name, uint32_t excitation,
                                         uint32_t emission)
    : CKvFluorescentProbe(name, EmissionColor(emission), excitation, emission) {}

void CKvFluorescentProbe::ClearEmissionSpectrum() {
  // Points are removed from the end until none are left.
  while (m_EmissionSpectrum.GetCount() > 0)
    m_EmissionSpectrum.RemovePoint(m_EmissionSpectrum.GetCount() - 1);
}

int CKvFluorescentProbe::GetExcitationPeak(double* peak, double* low, double* high) const {
  // The spectrum's result code is passed on unchanged.
  return m_ExcitationSpectrum.GetPeakWavelength(peak, low, high);
}

int CKvFluorescentProbe::GetEmissionPeak(double* peak, double* low, double* high) const {
  return m_EmissionSpectrum.GetPeakWavelength(peak, low, high);
}

double CKvFluorescentProbe::GetExcitationWavelength() const {
  return CharacteristicWavelength(m_ExcitationSpectrum);
}

double CKvFluorescentProbe::GetEmissionWavelength() const {
  return CharacteristicWavelength(m_EmissionSpectrum);
}

int32_t CKvFluorescentProbe::FindBestExcitation(const double* wavelengths, int32_t count) const {
  if (!wavelengths || count < 1) return -1;
  int32_t best = -1;
  double bestValue = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t nearest = 0;
    // Candidates for which FindNearestPoint fails are skipped and cannot be chosen.
    if (m_ExcitationSpectrum.FindNearestPoint(wavelengths[i], &nearest) != KV_OK) continue;
    const double v = m_ExcitationSpectrum.GetPoint(nearest)->dTValue;
    // The first candidate located is taken even if its value is 0. The strict comparison keeps the
    // earliest of equal values, so values 0.2, 0.8 and 0.8 give index 1.
    if (v > bestValue || best < 0) {
      best = i;
      bestValue = v;
    }
  }
  return best;
}
