// Spectrum points, spectra, probes, filters and filter paths in the variant
// form.

#include "metadata/optical_filter_variant_codec.h"

#include <vector>

#include "base/failure.h"
#include "base/result_codes.h"

namespace {

// Makes dst an instance of the record's template (a copy of its members);
// -4 when the template is not registered.
int BeginRecord(CKvVariant& dst, const char* runType) {
  const bool typeChange = dst.EnableTypeChange(true);
  const int rc = dst.SetRunType(CKvRunType(runType));
  dst.EnableTypeChange(typeChange);
  return rc == KV_OK ? KV_OK : KV_ERR_ARGUMENT;
}

bool IsRecord(const CKvVariant& src, const char* runType) {
  return src.GetRunType() == CKvRunType(runType);
}

// Empties a list member, making it a plain list.
CKvVariant& EmptyList(CKvVariant& member) {
  const bool typeChange = member.EnableTypeChange(true);
  member.MakeEmptyList();
  member.EnableTypeChange(typeChange);
  return member;
}

// Reads a nested record member; a failure is reported as a consistency
// failure and the record keeps its value.
template <typename Record, typename Reader>
void ReadMember(Record& record, const CKvVariant& src, const wchar_t* name, Reader read) {
  if (read(record, src.GetItem(name)) < 0) kv::detail::PrintFailure();
}

void ReadSpectrum(CKvOpticalFilterSpectrum& s, const CKvVariant& src, const wchar_t* name) {
  ReadMember(s, src, name, KV_OpticalFilterSpectrumFromVariant);
}

}  // namespace

int KV_OFSpectrumPointToVariant(CKvVariant& dst, const SKvOFSpectrumPoint& point) {
  if (int rc = BeginRecord(dst, KV_RUNTYPE_OFSPECTRUMPOINT); rc < 0) return rc;
  dst.GetItem(L"eType").SetUInt32(point.eType);
  dst.GetItem(L"dWavelength").SetDouble(point.dWavelength);
  dst.GetItem(L"dTValue").SetDouble(point.dTValue);
  return KV_OK;
}

int KV_OpticalFilterSpectrumToVariant(CKvVariant& dst, const CKvOpticalFilterSpectrum& spectrum) {
  if (int rc = BeginRecord(dst, KV_RUNTYPE_OPTICALFILTERSPECTRUM); rc < 0) return rc;
  dst.GetItem(L"uiCount").SetUInt32(spectrum.uiCount);
  CKvVariant& list = EmptyList(dst.GetItem(L"pPoint"));
  // A spectrum without points is stored with one zero point.
  const uint32_t stored = spectrum.uiCount > 0 ? spectrum.uiCount : 1;
  CKvStringW name;
  for (uint32_t i = 0; i < stored; ++i) {
    CKvVariant item;
    name.Format(L"Point%u", i);
    item.SetName(name);
    KV_OFSpectrumPointToVariant(item, *spectrum.GetPoint(i));
    list.AddItem(item);
  }
  dst.GetItem(L"bPoints").SetBool(spectrum.bPoints);
  return KV_OK;
}

int KV_FluorescentProbeToVariant(CKvVariant& dst, const CKvFluorescentProbe& probe) {
  if (int rc = BeginRecord(dst, KV_RUNTYPE_FLUORESCENTPROBE); rc < 0) return rc;
  dst.GetItem(L"m_sName").SetString(probe.m_sName);
  dst.GetItem(L"m_uiColor").SetUInt32(probe.m_uiColor);
  KV_OpticalFilterSpectrumToVariant(dst.GetItem(L"m_ExcitationSpectrum"),
                                    probe.m_ExcitationSpectrum);
  KV_OpticalFilterSpectrumToVariant(dst.GetItem(L"m_EmissionSpectrum"), probe.m_EmissionSpectrum);
  return KV_OK;
}

int KV_OpticalFilterToVariant(CKvVariant& dst, const CKvOpticalFilter& filter) {
  if (int rc = BeginRecord(dst, KV_RUNTYPE_OPTICALFILTER); rc < 0) return rc;
  dst.GetItem(L"m_sName").SetString(filter.m_sName);
  dst.GetItem(L"m_ePlacement").SetUInt32(filter.m_ePlacement);
  dst.GetItem(L"m_eNature").SetUInt32(filter.m_eNature);
  dst.GetItem(L"m_eSpctType").SetUInt32(filter.m_eSpctType);
  dst.GetItem(L"m_uiColor").SetUInt32(filter.m_uiColor);
  KV_OpticalFilterSpectrumToVariant(dst.GetItem(L"m_ExcitationSpectrum"),
                                    filter.m_ExcitationSpectrum);
  KV_OpticalFilterSpectrumToVariant(dst.GetItem(L"m_EmissionSpectrum"), filter.m_EmissionSpectrum);
  KV_OpticalFilterSpectrumToVariant(dst.GetItem(L"m_MirrorSpectrum"), filter.m_MirrorSpectrum);
  if (CKvVariant* userName = dst.FindItem(L"m_sUserName")) {
    userName->SetString(filter.m_sUserName);
  } else {
    // The template has no member for the user's name: it is appended. A
    // record given an extra member turns into a plain list, which no reader
    // would take for a filter; it keeps the filter's run type instead.
    dst.AddItem(CKvVariant(filter.m_sUserName, L"m_sUserName"));
    if (CKvVariantData* data = dst.GetData())
      data->SetRunType(CKvRunType(KV_RUNTYPE_OPTICALFILTER));
  }
  return KV_OK;
}

int KV_OpticalFilterPathToVariant(CKvVariant& dst, const CKvOpticalFilterPath& path) {
  if (int rc = BeginRecord(dst, KV_RUNTYPE_OPTICALFILTERPATH); rc < 0) return rc;
  dst.GetItem(L"m_sDescr").SetString(path.m_sDescr);
  dst.GetItem(L"m_uiCount").SetUInt32(path.m_uiCount);
  // Emptied first: filters left from an earlier record would be read back
  // as filters of this path.
  CKvVariant& list = EmptyList(dst.GetItem(L"m_pFilter"));
  for (uint32_t i = 0; i < path.m_uiCount; ++i) {
    CKvVariant item;
    KV_OpticalFilterToVariant(item, path.m_pFilter[i]);
    list.AddItem(item);
  }
  return KV_OK;
}

int KV_OFSpectrumPointFromVariant(SKvOFSpectrumPoint& dst, const CKvVariant& src) {
  if (!IsRecord(src, KV_RUNTYPE_OFSPECTRUMPOINT)) return KV_ERR_ARGUMENT;
  dst.eType = src.GetItem(L"eType").GetUInt32();
  dst.dWavelength = src.GetItem(L"dWavelength").GetDouble();
  if (dst.dWavelength == 0.0) dst.dWavelength = double(src.GetItem(L"uiWavelength").GetUInt32());
  dst.dTValue = src.GetItem(L"dTValue").GetDouble();
  return KV_OK;
}

int KV_OpticalFilterSpectrumFromVariant(CKvOpticalFilterSpectrum& dst, const CKvVariant& src) {
  if (!IsRecord(src, KV_RUNTYPE_OPTICALFILTERSPECTRUM)) return KV_ERR_ARGUMENT;
  // The items of the list, not the stored count, tell how many points there are.
  const CKvVariant& list = src.GetItem(L"pPoint");
  const int count = src.GetItem(L"uiCount").GetUInt32() != 0 ? list.GetItemCount() : 0;
  CKvOpticalFilterSpectrum read(count > 0 ? uint32_t(count) : 0);
  for (uint32_t i = 0; i < read.GetCount(); ++i) {
    if (KV_OFSpectrumPointFromVariant(*read.GetPoint(i), list.GetItemAt(int(i))) < 0)
      kv::detail::PrintFailure();
  }
  dst = read;
  dst.bPoints = src.GetItem(L"bPoints").GetBool();
  return KV_OK;
}

int KV_FluorescentProbeFromVariant(CKvFluorescentProbe& dst, const CKvVariant& src) {
  if (!IsRecord(src, KV_RUNTYPE_FLUORESCENTPROBE)) return KV_ERR_ARGUMENT;
  dst.m_sName = src.GetItem(L"m_sName").GetString();
  dst.m_uiColor = src.GetItem(L"m_uiColor").GetUInt32();
  ReadSpectrum(dst.m_ExcitationSpectrum, src, L"m_ExcitationSpectrum");
  ReadSpectrum(dst.m_EmissionSpectrum, src, L"m_EmissionSpectrum");
  return KV_OK;
}

int KV_OpticalFilterFromVariant(CKvOpticalFilter& dst, const CKvVariant& src) {
  if (!IsRecord(src, KV_RUNTYPE_OPTICALFILTER)) return KV_ERR_ARGUMENT;
  dst.m_sUserName = src.GetItem(L"m_sUserName").GetString();
  dst.m_sName = src.GetItem(L"m_sName").GetString();
  dst.m_ePlacement = src.GetItem(L"m_ePlacement").GetUInt32();
  dst.m_eNature = src.GetItem(L"m_eNature").GetUInt32();
  dst.m_eSpctType = src.GetItem(L"m_eSpctType").GetUInt32();
  dst.m_uiColor = src.GetItem(L"m_uiColor").GetUInt32();
  ReadSpectrum(dst.m_ExcitationSpectrum, src, L"m_ExcitationSpectrum");
  ReadSpectrum(dst.m_EmissionSpectrum, src, L"m_EmissionSpectrum");
  ReadSpectrum(dst.m_MirrorSpectrum, src, L"m_MirrorSpectrum");
  return KV_OK;
}

int KV_OpticalFilterPathFromVariant(CKvOpticalFilterPath& dst, const CKvVariant& src) {
  if (!IsRecord(src, KV_RUNTYPE_OPTICALFILTERPATH)) return KV_ERR_ARGUMENT;
  // The items of the list decide the count; m_uiCount does not limit it.
  const CKvVariant& list = src.GetItem(L"m_pFilter");
  const int count = list.GetItemCount();
  std::vector<CKvOpticalFilter> filters(count > 0 ? size_t(count) : 0);
  for (size_t i = 0; i < filters.size(); ++i) {
    if (KV_OpticalFilterFromVariant(filters[i], list.GetItemAt(int(i))) < 0)
      kv::detail::PrintFailure();
  }
  CKvOpticalFilterPath read(filters.data(), uint32_t(filters.size()));
  read.m_sDescr = src.GetItem(L"m_sDescr").GetString();
  dst = read;
  return KV_OK;
}
