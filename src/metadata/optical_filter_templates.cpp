// The record templates of spectrum points, spectra, filters, filter paths
// and probes.

#include "metadata/optical_filter_templates.h"

#include "base/variant.h"

namespace {

// Each helper makes a named sample member whose value fixes the member's type: a zero uint32, 0.0,
// false, an empty wide string or an empty list.
CKvVariant U32(const wchar_t* name) {
  return CKvVariant(kv_uint32{0}, name);
}
CKvVariant F64(const wchar_t* name) {
  return CKvVariant(0.0, name);
}
CKvVariant Bool(const wchar_t* name) {
  return CKvVariant(false, name);
}
CKvVariant Text(const wchar_t* name) {
  return CKvVariant(CKvStringW(), name);
}
CKvVariant List(const wchar_t* name) {
  return CKvVariant(CKvListVariant(), name);
}
// Nests the spectrum template by its run type, which is why RKvOpticalFilterSpectrum is registered
// before the filter and probe templates that use this helper.
CKvVariant Spectrum(const wchar_t* name) {
  return CKvVariant(CKvRunType(KV_RUNTYPE_OPTICALFILTERSPECTRUM), name);
}

}  // namespace

namespace kv::detail {

void RegisterOpticalFilterTemplates() {
  // uiWavelength is carried next to dWavelength; the point reader in the codec falls back to it
  // only when dWavelength reads exactly 0, and no writer sets it, so it keeps its zero default.
  CKvVariant::RegisterRunType(CKvVariant::MakeList(L"RKvOFSpectrumPoint", U32(L"eType"),
                                                   U32(L"uiWavelength"), F64(L"dWavelength"),
                                                   F64(L"dTValue")));
  CKvVariant::RegisterRunType(CKvVariant::MakeList(L"RKvOpticalFilterSpectrum", U32(L"uiCount"),
                                                   List(L"pPoint"), Bool(L"bPoints")));
  // There is no m_sUserName member here; KV_OpticalFilterToVariant appends one to each filter
  // record it writes and then restores the record's run type.
  CKvVariant::RegisterRunType(CKvVariant::MakeList(
      L"RKvOpticalFilter", Text(L"m_sName"), U32(L"m_ePlacement"), U32(L"m_eNature"),
      U32(L"m_eSpctType"), U32(L"m_uiColor"), Spectrum(L"m_ExcitationSpectrum"),
      Spectrum(L"m_EmissionSpectrum"), Spectrum(L"m_MirrorSpectrum"), Text(L"m_wcZelName")));
  CKvVariant::RegisterRunType(CKvVariant::MakeList(L"RKvOpticalFilterPath", Text(L"m_sDescr"),
                                                   U32(L"m_uiCount"), List(L"m_pFilter")));
  CKvVariant::RegisterRunType(
      CKvVariant::MakeList(L"RKvFluorescentProbe", Text(L"m_sName"), U32(L"m_uiColor"),
                           Spectrum(L"m_ExcitationSpectrum"), Spectrum(L"m_EmissionSpectrum")));
}

}  // namespace kv::detail
