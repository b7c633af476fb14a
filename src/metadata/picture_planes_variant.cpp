// The variant forms of the plane list and of a plane.

#include "base/failure.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/optical_filter_variant_codec.h"
#include "metadata/picture_planes.h"
#include "metadata/record_codec.h"

using kv::detail::BeginRecord;
using kv::detail::EntryName;
using kv::detail::HasRunType;
using kv::detail::PrintFailure;

// Results are compared with 0 here: the value comparisons of variant.h make
// `int != KV_OK` ambiguous.

namespace {

constexpr const char* kPlanesRunType = "RKvPicturePlanes";
constexpr const char* kPlaneDescRunType = "RKvPicturePlaneDesc";
constexpr const char* kPlaneDescV1_1RunType = "RKvPicturePlaneDescV1_1";
constexpr const char* kPlaneDescV1_2RunType = "RKvPicturePlaneDescV1_2";

void ReadProbeAndPath(SKvPicturePlaneDesc* out, const CKvVariant& in) {
  // Failures are only reported, so a bad probe or filter path does not stop the rest of the plane
  // from being read.
  if (KV_FluorescentProbeFromVariant(out->pFluorescentProbe, in.GetItem(L"pFluorescentProbe")) != 0)
    PrintFailure();
  if (KV_OpticalFilterPathFromVariant(out->pFilterPath, in.GetItem(L"pFilterPath")) != 0)
    PrintFailure();
}

void WriteProbeAndPath(CKvVariant* out, const SKvPicturePlaneDesc& plane) {
  if (KV_FluorescentProbeToVariant(out->GetItem(L"pFluorescentProbe"), plane.pFluorescentProbe) !=
      0)
    PrintFailure();
  if (KV_OpticalFilterPathToVariant(out->GetItem(L"pFilterPath"), plane.pFilterPath) != 0)
    PrintFailure();
}

// The older forms: a modality code, no sample index, pinhole or series.
void ReadOlderPlane(SKvPicturePlaneDesc* out, const CKvVariant& in, bool v1_1) {
  // Every older-form plane gets uiSampleIndex 0, so it points to the first sample setting.
  out->uiCompCount = in.GetItem(L"uiCompCount").GetUInt32();
  out->uiModalityMask = KV_ModalityMaskFromCode(in.GetItem(L"eModality").GetUInt32());
  ReadProbeAndPath(out, in);
  out->dLampVoltage = in.GetItem(L"dLampVoltage").GetDouble();
  out->dFadingCorr = in.GetItem(L"dFadingCorr").GetDouble();
  out->uiColor = in.GetItem(L"uiColor").GetUInt32();
  out->sDescription = in.GetItem(L"sDescription").GetString();
  if (v1_1) {
    out->dAcqTime = in.GetItem(L"dAcqTime").GetDouble();
    out->dObjCalibration1to1 = in.GetItem(L"dObjCalibration1to1").GetDouble();
    out->sizeObjFullChip.cx = in.GetItem(L"sizeObjFullChip.cx").GetInt32();
    out->sizeObjFullChip.cy = in.GetItem(L"sizeObjFullChip.cy").GetInt32();
  } else {
    // The unversioned form has no acquisition time or chip items, so the time is set to -1 and the
    // chip fields are left as they were.
    out->dAcqTime = -1.0;
  }
  out->dPinholeDiameter = -1.0;
  out->iChannelSeriesIndex = -1;
  out->uiSampleIndex = 0;
}

void ReadCurrentPlane(SKvPicturePlaneDesc* out, const CKvVariant& in) {
  out->uiCompCount = in.GetItem(L"uiCompCount").GetUInt32();
  out->uiSampleIndex = in.GetItem(L"uiSampleIndex").GetUInt32();
  // As in the lite reader, the stored mask is checked against the component count.
  out->uiModalityMask =
      KV_CheckModalityMask(in.GetItem(L"uiModalityMask").GetUInt64(), out->uiCompCount);
  ReadProbeAndPath(out, in);
  out->dLampVoltage = in.GetItem(L"dLampVoltage").GetDouble();
  out->dFadingCorr = in.GetItem(L"dFadingCorr").GetDouble();
  out->uiColor = in.GetItem(L"uiColor").GetUInt32();
  out->sDescription = in.GetItem(L"sDescription").GetString();
  out->dAcqTime = in.GetItem(L"dAcqTime").GetDouble();
  out->dPinholeDiameter = in.GetItem(L"dPinholeDiameter").GetDouble();
  out->iChannelSeriesIndex = in.GetItem(L"iChannelSeriesIndex").GetInt32();
  // Members of their own beyond the template: a document read through the
  // template-based XML reader no longer holds them, and then the fields stay.
  if (const CKvVariant* v = in.FindItem(L"dObjCalibration1to1"))
    out->dObjCalibration1to1 = v->GetDouble();
  if (const CKvVariant* v = in.FindItem(L"sizeObjFullChip.cx"))
    out->sizeObjFullChip.cx = v->GetInt32();
  if (const CKvVariant* v = in.FindItem(L"sizeObjFullChip.cy"))
    out->sizeObjFullChip.cy = v->GetInt32();
}

// The planes list entry for plane i: the child named a<i>, else the child at
// position i.
const CKvVariant& PlaneEntry(const CKvVariant& list, int index) {
  const CKvVariant& atIndex = list.GetItemAt(index);
  const CKvStringW name = EntryName(static_cast<uint32_t>(index));
  // The child at the position is used directly when its name matches; otherwise the list is
  // searched by name, and the positional child is returned if no child has that name.
  if (atIndex.GetName() == name) return atIndex;
  const CKvVariant* named = list.FindItem(name.GetString());
  return named ? *named : atIndex;
}

}  // namespace

int KV_PicturePlaneDescFromVariant(SKvPicturePlaneDesc* out, const CKvVariant* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // The run types are tested from the newest down. A record of none of the three gives
  // KV_ERR_ARGUMENT and leaves out untouched.
  if (HasRunType(*in, kPlaneDescV1_2RunType)) {
    ReadCurrentPlane(out, *in);
  } else if (HasRunType(*in, kPlaneDescV1_1RunType)) {
    ReadOlderPlane(out, *in, true);
  } else if (HasRunType(*in, kPlaneDescRunType)) {
    ReadOlderPlane(out, *in, false);
  } else {
    return KV_ERR_ARGUMENT;
  }
  return KV_OK;
}

int KV_VariantFromPicturePlaneDescV1_1(CKvVariant* out, const SKvPicturePlanes* list,
                                       uint32_t plane) {
  if (!out || !list) return KV_ERR_ARGUMENT;
  if (plane >= list->uiCount || !list->sPlane) return KV_ERR_INVALID_DATA;
  // BeginRecord's failure is returned as it is, with nothing written.
  const int begun = BeginRecord(out, kPlaneDescV1_1RunType);
  if (begun != 0) return begun;
  const SKvPicturePlaneDesc& p = list->sPlane[plane];
  out->GetItem(L"uiCompCount").SetUInt32(p.uiCompCount);
  // Only the older form's items are written; sample index, pinhole, series index and chip fields
  // are left out.
  out->GetItem(L"eModality").SetUInt32(KV_ModalityCodeFromMask(p.uiModalityMask));
  out->GetItem(L"sOpticalConfigName").SetString(list->GetOpticalConfigName(plane));
  WriteProbeAndPath(out, p);
  out->GetItem(L"dLampVoltage").SetDouble(p.dLampVoltage);
  out->GetItem(L"dFadingCorr").SetDouble(p.dFadingCorr);
  out->GetItem(L"uiColor").SetUInt32(p.uiColor);
  out->GetItem(L"sDescription").SetString(p.sDescription);
  out->GetItem(L"dAcqTime").SetDouble(p.dAcqTime);
  return KV_OK;
}

int KV_VariantFromPicturePlaneDesc(CKvVariant* out, const SKvPicturePlaneDesc* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  const int begun = BeginRecord(out, kPlaneDescV1_2RunType);
  if (begun != 0) return begun;
  out->GetItem(L"uiCompCount").SetUInt32(in->uiCompCount);
  out->GetItem(L"uiSampleIndex").SetUInt32(in->uiSampleIndex);
  out->GetItem(L"uiModalityMask").SetUInt64(in->uiModalityMask);
  WriteProbeAndPath(out, *in);
  out->GetItem(L"dLampVoltage").SetDouble(in->dLampVoltage);
  out->GetItem(L"dFadingCorr").SetDouble(in->dFadingCorr);
  out->GetItem(L"uiColor").SetUInt32(in->uiColor);
  out->GetItem(L"sDescription").SetString(in->sDescription);
  out->GetItem(L"dAcqTime").SetDouble(in->dAcqTime);
  out->GetItem(L"dPinholeDiameter").SetDouble(in->dPinholeDiameter);
  out->GetItem(L"iChannelSeriesIndex").SetInt32(in->iChannelSeriesIndex);
  // These three go through SetMember, being beyond the template; the reader looks them up with
  // FindItem, so their absence leaves those fields as they were.
  kv::detail::SetMember(*out, L"dObjCalibration1to1", CKvVariant(in->dObjCalibration1to1));
  kv::detail::SetMember(*out, L"sizeObjFullChip.cx", CKvVariant(kv_int32{in->sizeObjFullChip.cx}));
  kv::detail::SetMember(*out, L"sizeObjFullChip.cy", CKvVariant(kv_int32{in->sizeObjFullChip.cy}));
  return KV_OK;
}

int KV_VariantFromPicturePlanes(CKvVariant* out, const SKvPicturePlanes* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  const int begun = BeginRecord(out, kPlanesRunType);
  if (begun != 0) return begun;
  // As in the other writers, a null plane array is written as uiCount 0 with no entries.
  const uint32_t count = in->sPlane ? in->uiCount : 0;
  out->GetItem(L"uiCount").SetUInt32(count);
  out->GetItem(L"uiCompCount").SetUInt32(in->uiCompCount);

  CKvVariant& older = out->GetItem(L"sPlane");
  CKvVariant& current = out->GetItem(L"sPlaneNew");
  CKvVariant& samples = out->GetItem(L"sSampleSetting");
  for (CKvVariant* list : {&older, &current, &samples}) {
    // Type change is enabled only while the item is made an empty list, then set back to its
    // previous setting.
    const bool previous = list->EnableTypeChange(true);
    list->MakeEmptyList();
    list->EnableTypeChange(previous);
  }
  // Both forms of each plane go under the same entry name; a failure is reported and the loop goes
  // on.
  for (uint32_t i = 0; i < count; ++i) {
    CKvVariant entry;
    entry.SetName(EntryName(i));
    if (KV_VariantFromPicturePlaneDescV1_1(older.AddItem(entry), in, i) != 0) PrintFailure();
    if (KV_VariantFromPicturePlaneDesc(current.AddItem(entry), &in->sPlane[i]) != 0) PrintFailure();
  }
  const uint32_t sampleCount = in->sSampleSetting ? in->uiSampleCount : 0;
  out->GetItem(L"uiSampleCount").SetUInt32(sampleCount);
  // Sample settings carry no data, so each one is an empty named entry.
  for (uint32_t i = 0; i < sampleCount; ++i) {
    CKvVariant entry;
    entry.SetName(EntryName(i));
    samples.AddItem(entry);
  }
  out->GetItem(L"sDescription").SetString(in->sDescription);
  out->GetItem(L"eRepresentation").SetUInt32(static_cast<kv_uint32>(in->eRepresentation));
  return KV_OK;
}

int KV_PicturePlanesFromVariant(SKvPicturePlanes* out, const CKvVariant* in,
                                uint32_t maxPlanes) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  if (!HasRunType(*in, kPlanesRunType)) return KV_ERR_ARGUMENT;
  const uint32_t compCount = in->GetItem(L"uiCompCount").GetUInt32();
  const uint32_t count = in->GetItem(L"uiCount").GetUInt32();
  const CKvVariant& older = in->GetItem(L"sPlane");
  const CKvVariant& current = in->GetItem(L"sPlaneNew");
  // A negative item count is taken as 0.
  const int olderCount = older.GetItemCount() > 0 ? older.GetItemCount() : 0;
  const int currentCount = current.GetItemCount() > 0 ? current.GetItemCount() : 0;
  // The form with more stored entries is read; on a tie the current form sPlaneNew is used.
  const CKvVariant& stored = currentCount >= olderCount ? current : older;
  const uint32_t n = static_cast<uint32_t>(currentCount >= olderCount ? currentCount : olderCount);

  out->Clear();
  // A mismatch between uiCount and the stored entries, a zero count or more than maxPlanes leaves
  // the list without planes, checked before Create so nothing is allocated.
  if (count == n && n > 0 && n <= maxPlanes) {
    if (out->Create(n, 0) != 0) return KV_ERR_NO_MEMORY;
    for (uint32_t i = 0; i < n; ++i) {
      // Each entry is read by its own run type, so current and older entries can be mixed in one
      // list; an entry of another type is reported and left as constructed.
      if (KV_PicturePlaneDescFromVariant(&out->sPlane[i],
                                         &PlaneEntry(stored, static_cast<int>(i))) != 0)
        PrintFailure();
    }
    // The stored count replaces the one Create left; CheckPlaneComponentCount then replaces it
    // with the planes' sum when the two disagree.
    out->uiCompCount = compCount;
  }
  kv::detail::CheckPlaneComponentCount(out);
  out->sDescription = in->GetItem(L"sDescription").GetString();
  const CKvVariant* representation = in->FindItem(L"eRepresentation");
  // eRepresentation changes only when the item exists and holds data; otherwise the list keeps its
  // own value, which Clear leaves alone.
  if (representation && representation->GetData())
    out->eRepresentation = static_cast<int32_t>(representation->GetUInt32());
  return KV_OK;
}
