// The lite-variant forms of the plane list and of a plane.

#include "base/failure.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "metadata/optical_filter_lite_codec.h"
#include "metadata/picture_planes.h"
#include "metadata/record_codec.h"

using kv::detail::EntryName;
using kv::detail::PrintFailure;

namespace {

// A nested record in a level of its own; the writer's result, or -1 when
// the level could not be opened (nothing written then).
template <class Write>
int WriteLevel(CKvLiteVariantW* out, const wchar_t* name, Write write) {
  // KV_ERR_FAIL is reserved here for "level not opened", so callers can tell it from the writer's
  // own results; EndLevel is called only for a level that was started.
  if (out->StartLevel(name) != KV_OK) return KV_ERR_FAIL;
  const int result = write();
  out->EndLevel();
  return result;
}

int WriteProbeAndPath(CKvLiteVariantW* out, const SKvPicturePlaneDesc& plane) {
  int result = KV_OK;
  const int probe = WriteLevel(out, L"pFluorescentProbe", [&] {
    return KV_FluorescentProbeToLiteVariant(*out, plane.pFluorescentProbe);
  });
  // A level that could not be opened keeps the earlier result, and a path result replaces a probe
  // result; when neither level opens, the result stays KV_OK.
  if (probe != KV_ERR_FAIL) result = probe;
  const int path = WriteLevel(out, L"pFilterPath", [&] {
    return KV_OpticalFilterPathToLiteVariant(*out, plane.pFilterPath);
  });
  if (path != KV_ERR_FAIL) result = path;
  return result;
}

void WriteChip(CKvLiteVariantW* out, const SKvPicturePlaneDesc& plane) {
  out->AddDouble(plane.dObjCalibration1to1, L"dObjCalibration1to1");
  out->AddInt32(plane.sizeObjFullChip.cx, L"sizeObjFullChip.cx");
  out->AddInt32(plane.sizeObjFullChip.cy, L"sizeObjFullChip.cy");
}

// A nested record read from its level when the level is there. The read
// position ends past the level, where the next field usually is.
template <class Read>
void ReadLevel(CKvLiteVariantR* in, const wchar_t* name, Read read) {
  // When the level is missing, the record keeps the values it had and the read position does not
  // move.
  if (in->EnterLevelByName(name, nullptr) != KV_OK) return;
  // A failed nested read is only reported; the caller goes on reading the other fields.
  if (read() != KV_OK) PrintFailure();
  in->LeaveLevel();
  in->SkipItem();
}

}  // namespace

int KV_LiteVariantFromPicturePlaneDesc(CKvLiteVariantW* out, const SKvPicturePlaneDesc* in) {
  // The results of the Add calls are not checked; only the probe and path result is returned.
  if (!out || !in) return KV_ERR_ARGUMENT;
  out->AddUInt32(in->uiCompCount, L"uiCompCount");
  out->AddUInt32(in->uiSampleIndex, L"uiSampleIndex");
  out->AddUInt64(in->uiModalityMask, L"uiModalityMask");
  const int result = WriteProbeAndPath(out, *in);
  out->AddDouble(in->dLampVoltage, L"dLampVoltage");
  out->AddDouble(in->dFadingCorr, L"dFadingCorr");
  out->AddUInt32(in->uiColor, L"uiColor");
  out->AddString(in->sDescription.GetString(), L"sDescription");
  out->AddDouble(in->dAcqTime, L"dAcqTime");
  out->AddDouble(in->dPinholeDiameter, L"dPinholeDiameter");
  out->AddInt32(in->iChannelSeriesIndex, L"iChannelSeriesIndex");
  WriteChip(out, *in);
  return result;
}

int KV_LiteVariantFromPicturePlaneDescV1_1(CKvLiteVariantW* out, const SKvPicturePlanes* list,
                                           uint32_t plane) {
  if (!out || !list) return KV_ERR_ARGUMENT;
  if (plane >= list->uiCount || !list->sPlane) return KV_ERR_INVALID_DATA;
  const SKvPicturePlaneDesc& p = list->sPlane[plane];
  out->AddUInt32(p.uiCompCount, L"uiCompCount");
  // GetOpticalConfigName always gives an empty string, so this item is always empty.
  out->AddString(list->GetOpticalConfigName(plane).GetString(), L"sOpticalConfigName");
  // The older form stores a modality code converted from the mask, and it has no sample index,
  // pinhole or series items.
  out->AddUInt32(KV_ModalityCodeFromMask(p.uiModalityMask), L"eModality");
  const int result = WriteProbeAndPath(out, p);
  // Only plane 0 gets an empty sCameraSetting level, and only when its sample setting exists.
  if (plane == 0 && list->GetSampleSetting(0))
    WriteLevel(out, L"sCameraSetting", [] { return KV_OK; });
  out->AddDouble(p.dLampVoltage, L"dLampVoltage");
  out->AddDouble(p.dFadingCorr, L"dFadingCorr");
  out->AddUInt32(p.uiColor, L"uiColor");
  out->AddString(p.sDescription.GetString(), L"sDescription");
  out->AddDouble(p.dAcqTime, L"dAcqTime");
  WriteChip(out, p);
  return result;
}

int KV_PicturePlaneDescFromLiteVariant(SKvPicturePlaneDesc* out, CKvLiteVariantR* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  out->uiCompCount = in->GetUInt32(L"uiCompCount", 0);
  out->uiSampleIndex = in->GetUInt32(L"uiSampleIndex", 0);
  // An eModality item (older form) takes precedence over uiModalityMask. Without either, the mask
  // defaults to widefield before KV_CheckModalityMask checks it against the component count.
  const uint64_t mask = in->HasItem(L"eModality")
                            ? KV_ModalityMaskFromCode(in->GetUInt32(L"eModality", 0))
                            : in->GetUInt64(L"uiModalityMask", KV_MODALITY_WIDEFIELD);
  out->uiModalityMask = KV_CheckModalityMask(mask, out->uiCompCount);
  ReadLevel(in, L"pFluorescentProbe",
            [&] { return KV_FluorescentProbeFromLiteVariant(out->pFluorescentProbe, *in); });
  ReadLevel(in, L"pFilterPath",
            [&] { return KV_OpticalFilterPathFromLiteVariant(out->pFilterPath, *in); });
  out->dLampVoltage = in->GetDouble(L"dLampVoltage", 0.0);
  out->dFadingCorr = in->GetDouble(L"dFadingCorr", 0.0);
  out->uiColor = in->GetUInt32(L"uiColor", 0);
  in->GetString(out->sDescription, L"sDescription", L"");
  out->dAcqTime = in->GetDouble(L"dAcqTime", 0.0);
  // Absent pinhole and series items default to -1, the same values the variant reader gives planes
  // of the older forms; the other absent numbers default to 0.
  out->dPinholeDiameter = in->GetDouble(L"dPinholeDiameter", -1.0);
  out->iChannelSeriesIndex = in->GetInt32(L"iChannelSeriesIndex", -1);
  out->dObjCalibration1to1 = in->GetDouble(L"dObjCalibration1to1", 0.0);
  out->sizeObjFullChip.cx = in->GetInt32(L"sizeObjFullChip.cx", 0);
  out->sizeObjFullChip.cy = in->GetInt32(L"sizeObjFullChip.cy", 0);
  return KV_OK;
}

int KV_LiteVariantFromPicturePlanes(CKvLiteVariantW* out, const SKvPicturePlanes* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // As in Copy, a null plane array is written as uiCount 0 with no entries.
  const uint32_t count = in->sPlane ? in->uiCount : 0;
  out->AddUInt32(count, L"uiCount");
  out->AddUInt32(in->uiCompCount, L"uiCompCount");
  // Every plane is written twice, the current form under sPlaneNew and the older form under
  // sPlane, with the same entry names in both.
  WriteLevel(out, L"sPlaneNew", [&] {
    for (uint32_t i = 0; i < count; ++i) {
      const int written = WriteLevel(out, EntryName(i).GetString(), [&] {
        return KV_LiteVariantFromPicturePlaneDesc(out, &in->sPlane[i]);
      });
      // A failed plane is reported and the loop goes on; an entry level that could not be opened
      // (KV_ERR_FAIL) is not reported.
      if (written != KV_OK && written != KV_ERR_FAIL) PrintFailure();
    }
    return KV_OK;
  });
  WriteLevel(out, L"sPlane", [&] {
    for (uint32_t i = 0; i < count; ++i) {
      const int written = WriteLevel(out, EntryName(i).GetString(), [&] {
        return KV_LiteVariantFromPicturePlaneDescV1_1(out, in, i);
      });
      if (written != KV_OK && written != KV_ERR_FAIL) PrintFailure();
    }
    return KV_OK;
  });
  const uint32_t sampleCount = in->sSampleSetting ? in->uiSampleCount : 0;
  out->AddUInt32(sampleCount, L"uiSampleCount");
  WriteLevel(out, L"sSampleSetting", [&] {
    for (uint32_t i = 0; i < sampleCount; ++i)
      WriteLevel(out, EntryName(i).GetString(), [] { return KV_OK; });
    return KV_OK;
  });
  out->AddString(in->sDescription.GetString(), L"sDescription");
  out->AddUInt32(static_cast<uint32_t>(in->eRepresentation), L"eRepresentation");
  return KV_OK;
}

int KV_PicturePlanesFromLiteVariant(SKvPicturePlanes* out, CKvLiteVariantR* in,
                                    uint32_t maxPlanes) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // Both counts are read before Clear zeroes uiCompCount. A missing uiCompCount keeps the list's
  // value, and a missing uiCount defaults to that component count.
  const uint32_t compCount = in->GetUInt32(L"uiCompCount", out->uiCompCount);
  const uint32_t count = in->GetUInt32(L"uiCount", compCount);
  // The list's own representation is saved as the default for a missing eRepresentation item.
  const int32_t representation = out->eRepresentation;
  out->Clear();

  uint32_t levelCount = 0;
  // sPlaneNew is preferred; sPlane is entered only when sPlaneNew is absent. A count over
  // maxPlanes enters neither, so nothing is allocated.
  if (count <= maxPlanes && (in->EnterLevelByName(L"sPlaneNew", &levelCount) == KV_OK ||
                             in->EnterLevelByName(L"sPlane", &levelCount) == KV_OK)) {
    // Planes are allocated for the items really stored, not for the count
    // the level claims.
    const uint32_t n = kv::detail::CountStoredItems(*in, levelCount);
    // A stored-item count other than uiCount, or zero, leaves the list without planes. With
    // uiCompCount still 0 from Clear, CheckPlaneComponentCount then leaves it so.
    if (count == n && n > 0) {
      if (out->Create(n, 0) != KV_OK) {
        // The entered level is left before returning, keeping the reader's levels paired.
        in->LeaveLevel();
        return KV_ERR_NO_MEMORY;
      }
      for (uint32_t i = 0; i < n; ++i) {
        SKvPicturePlaneDesc* plane = &out->sPlane[i];
        const auto read = [&] { KV_PicturePlaneDescFromLiteVariant(plane, in); };
        // An entry named by EntryName(i) is read inside its level. Otherwise ReadCurrentLevel is
        // tried with the same reader, and only its failure is reported.
        if (in->EnterLevelByName(EntryName(i).GetString(), nullptr) == KV_OK) {
          read();
          in->LeaveLevel();
          in->SkipItem();
        } else if (!kv::detail::ReadCurrentLevel(*in, read)) {
          PrintFailure();
        }
      }
      // The stored count replaces the one Create left; CheckPlaneComponentCount below replaces it
      // again with the planes' sum when the two disagree.
      out->uiCompCount = compCount;
    }
    in->LeaveLevel();
  }
  kv::detail::CheckPlaneComponentCount(out);
  in->GetString(out->sDescription, L"sDescription", L"");
  out->eRepresentation = static_cast<int32_t>(
      in->GetUInt32(L"eRepresentation", static_cast<uint32_t>(representation)));
  return KV_OK;
}
