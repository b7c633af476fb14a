// Spectrum points, spectra, probes, filters and filter paths in the
// lite-variant form.

#include "metadata/optical_filter_lite_codec.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/result_codes.h"

namespace {

// Writes one record as a level of its own when the level can be opened.
template <typename Record, typename Writer>
void PutLevel(CKvLiteVariantW& dst, const wchar_t* name, const Record& record, Writer write) {
  // When the level cannot be opened the record is dropped and EndLevel is not called, so the
  // writer's levels stay balanced.
  if (dst.StartLevel(name) != KV_OK) return;
  write(dst, record);
  dst.EndLevel();
}

// Reads one record from the level of that name when there is one; the
// record keeps its value otherwise.
template <typename Record, typename Reader>
void GetLevel(CKvLiteVariantR& src, const wchar_t* name, Record& record, Reader read) {
  // LeaveLevel runs only after a successful entry; an absent level leaves the record exactly as
  // the caller passed it in.
  if (src.EnterLevelByName(name, nullptr) != KV_OK) return;
  read(record, src);
  src.LeaveLevel();
}

void PutSpectra(
    CKvLiteVariantW& dst,
    std::initializer_list<std::pair<const wchar_t*, const CKvOpticalFilterSpectrum*>> spectra) {
  // Each spectrum goes under its own named level, in the order of the list.
  for (const auto& [name, spectrum] : spectra)
    PutLevel(dst, name, *spectrum, KV_OpticalFilterSpectrumToLiteVariant);
}

void GetSpectra(
    CKvLiteVariantR& src,
    std::initializer_list<std::pair<const wchar_t*, CKvOpticalFilterSpectrum*>> spectra) {
  for (const auto& [name, spectrum] : spectra)
    GetLevel(src, name, *spectrum, KV_OpticalFilterSpectrumFromLiteVariant);
}

// Reads records from the entered level's items by position, at most as many
// as the level holds, so that a stored count cannot make us allocate more
// than the data describes. readItem reads the item at the read position.
template <typename Record, typename ReadItem>
std::vector<Record> ReadItems(uint32_t storedCount, uint32_t itemsInLevel, ReadItem readItem) {
  // A stored count of 1000 over a level of 3 items gives 3 records; each record is
  // default-constructed before readItem fills it.
  std::vector<Record> records(std::min(storedCount, itemsInLevel));
  for (Record& record : records) readItem(record);
  return records;
}

}  // namespace

int KV_OFSpectrumPointToLiteVariant(CKvLiteVariantW& dst, const SKvOFSpectrumPoint& point) {
  dst.AddUInt32(point.eType, L"eType");
  dst.AddDouble(point.dWavelength, L"dWavelength");
  dst.AddDouble(point.dTValue, L"dTValue");
  return KV_OK;
}

int KV_OpticalFilterSpectrumToLiteVariant(CKvLiteVariantW& dst,
                                          const CKvOpticalFilterSpectrum& spectrum) {
  // uiCount is written ahead of the points so that a reader can compare it with the number of
  // items it finds.
  dst.AddUInt32(spectrum.uiCount, L"uiCount");
  if (dst.StartLevel(L"pPoint") == KV_OK) {
    CKvStringW name;
    for (uint32_t i = 0; i < spectrum.uiCount; ++i) {
      name.Format(L"Point%u", i);
      // Each point becomes a level named Point0, Point1 and so on; the reader goes by item
      // position, not by these names.
      PutLevel(dst, name.GetString(), spectrum.pPoint[i], KV_OFSpectrumPointToLiteVariant);
    }
    dst.EndLevel();
  }
  // bPoints is written after the points level, at the spectrum's own level.
  dst.AddBool(spectrum.bPoints, L"bPoints");
  return KV_OK;
}

int KV_FluorescentProbeToLiteVariant(CKvLiteVariantW& dst, const CKvFluorescentProbe& probe) {
  dst.AddString(probe.m_sName.GetString(), L"m_sName");
  dst.AddUInt32(probe.m_uiColor, L"m_uiColor");
  PutSpectra(dst, {{L"m_ExcitationSpectrum", &probe.m_ExcitationSpectrum},
                   {L"m_EmissionSpectrum", &probe.m_EmissionSpectrum}});
  return KV_OK;
}

int KV_OpticalFilterNamesToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilter& filter) {
  dst.AddString(filter.m_sUserName.GetString(), L"m_sUserName");
  dst.AddString(filter.m_sName.GetString(), L"m_sName");
  return KV_OK;
}

int KV_OpticalFilterToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilter& filter) {
  // The names come from the same function as the names-only form, so both forms use the same keys.
  KV_OpticalFilterNamesToLiteVariant(dst, filter);
  dst.AddUInt32(filter.m_ePlacement, L"m_ePlacement");
  dst.AddUInt32(filter.m_eNature, L"m_eNature");
  dst.AddUInt32(filter.m_eSpctType, L"m_eSpctType");
  dst.AddUInt32(filter.m_uiColor, L"m_uiColor");
  PutSpectra(dst, {{L"m_ExcitationSpectrum", &filter.m_ExcitationSpectrum},
                   {L"m_EmissionSpectrum", &filter.m_EmissionSpectrum},
                   {L"m_MirrorSpectrum", &filter.m_MirrorSpectrum}});
  return KV_OK;
}

int KV_OpticalFilterPathToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilterPath& path) {
  dst.AddString(path.m_sDescr.GetString(), L"m_sDescr");
  dst.AddUInt32(path.m_uiCount, L"m_uiCount");
  // With no filters, or when the level cannot be opened, only the count is stored; a reader then
  // finds no m_pFilter level and reads an empty path.
  if (path.m_uiCount == 0 || dst.StartLevel(L"m_pFilter") != KV_OK) return KV_OK;
  for (uint32_t i = 0; i < path.m_uiCount; ++i)
    PutLevel(dst, L"", path.m_pFilter[i], KV_OpticalFilterToLiteVariant);
  dst.EndLevel();
  return KV_OK;
}

int KV_OFSpectrumPointFromLiteVariant(SKvOFSpectrumPoint& dst, CKvLiteVariantR& src) {
  dst.eType = src.GetUInt32(L"eType", 0);
  dst.dWavelength = src.GetDouble(L"dWavelength", 0.0);
  // A zero or absent dWavelength falls back to the integer uiWavelength key: a record holding only
  // uiWavelength 488 reads as 488.0.
  if (dst.dWavelength == 0.0) dst.dWavelength = double(src.GetInt32(L"uiWavelength", 0));
  dst.dTValue = src.GetDouble(L"dTValue", 0.0);
  return KV_OK;
}

int KV_OpticalFilterSpectrumFromLiteVariant(CKvOpticalFilterSpectrum& dst, CKvLiteVariantR& src) {
  const uint32_t count = src.GetUInt32(L"uiCount", 0);
  uint32_t items = 0;
  std::vector<SKvOFSpectrumPoint> points;
  // A count of 0 skips the pPoint level entirely and yields an empty spectrum.
  if (count > 0 && src.EnterLevelByName(L"pPoint", &items) == KV_OK) {
    // An item that is no level leaves its point zero and is tried again for
    // the next point.
    points = ReadItems<SKvOFSpectrumPoint>(count, items, [&src](SKvOFSpectrumPoint& point) {
      // The point is reset first so that an item that cannot be entered reads as a zero point.
      point = SKvOFSpectrumPoint{};
      if (src.EnterLevel(nullptr) != KV_OK) return;
      KV_OFSpectrumPointFromLiteVariant(point, src);
      src.LeaveLevel();
      // SkipItem moves the read position on to the next item after a point was read.
      src.SkipItem();
    });
    src.LeaveLevel();
  }
  // The points are gathered first and then copied into a spectrum of exactly that size; if that
  // allocation fails the count is 0 and dst becomes empty.
  CKvOpticalFilterSpectrum read(uint32_t(points.size()));
  for (uint32_t i = 0; i < read.GetCount(); ++i) *read.GetPoint(i) = points[i];
  dst = read;
  // Read after the assignment because assigning copies read's bPoints, which is false, and would
  // overwrite it.
  dst.bPoints = src.GetBool(L"bPoints", false);
  return KV_OK;
}

int KV_FluorescentProbeFromLiteVariant(CKvFluorescentProbe& dst, CKvLiteVariantR& src) {
  src.GetString(dst.m_sName, L"m_sName", L"");
  dst.m_uiColor = src.GetUInt32(L"m_uiColor", 0);
  GetSpectra(src, {{L"m_ExcitationSpectrum", &dst.m_ExcitationSpectrum},
                   {L"m_EmissionSpectrum", &dst.m_EmissionSpectrum}});
  return KV_OK;
}

int KV_OpticalFilterNamesFromLiteVariant(CKvOpticalFilter& dst, CKvLiteVariantR& src) {
  src.GetString(dst.m_sUserName, L"m_sUserName", L"");
  src.GetString(dst.m_sName, L"m_sName", L"");
  return KV_OK;
}

int KV_OpticalFilterFromLiteVariant(CKvOpticalFilter& dst, CKvLiteVariantR& src) {
  KV_OpticalFilterNamesFromLiteVariant(dst, src);
  // An absent placement reads as 0, which matches no placement, so all three spectrum getters of
  // such a filter return null.
  dst.m_ePlacement = src.GetUInt32(L"m_ePlacement", 0);
  dst.m_eNature = src.GetUInt32(L"m_eNature", 0);
  dst.m_eSpctType = src.GetUInt32(L"m_eSpctType", 0);
  dst.m_uiColor = src.GetUInt32(L"m_uiColor", 0);
  // A spectrum whose level is absent keeps the value it had in dst before the call.
  GetSpectra(src, {{L"m_ExcitationSpectrum", &dst.m_ExcitationSpectrum},
                   {L"m_EmissionSpectrum", &dst.m_EmissionSpectrum},
                   {L"m_MirrorSpectrum", &dst.m_MirrorSpectrum}});
  return KV_OK;
}

int KV_OpticalFilterPathFromLiteVariant(CKvOpticalFilterPath& dst, CKvLiteVariantR& src) {
  CKvStringW descr;
  src.GetString(descr, L"m_sDescr", L"");
  const uint32_t count = src.GetUInt32(L"m_uiCount", 0);
  uint32_t items = 0;
  std::vector<CKvOpticalFilter> filters;
  if (count > 0 && src.EnterLevelByName(L"m_pFilter", &items) == KV_OK) {
    // Each item is used up, whether or not it could be read as a filter.
    filters = ReadItems<CKvOpticalFilter>(count, items, [&src](CKvOpticalFilter& filter) {
      if (src.EnterLevel(nullptr) == KV_OK) {
        KV_OpticalFilterFromLiteVariant(filter, src);
        src.LeaveLevel();
      }
      src.SkipItem();
    });
    src.LeaveLevel();
  }
  // The description is set on the new path before the assignment, because operator= copies
  // m_sDescr along with the filters.
  CKvOpticalFilterPath read(filters.data(), uint32_t(filters.size()));
  read.m_sDescr = descr;
  dst = read;
  return KV_OK;
}
