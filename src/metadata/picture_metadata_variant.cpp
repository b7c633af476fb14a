// The variant form "RKvPictureMetadata" of the frame metadata.

#include <cstdint>

#include "base/failure.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/picture_metadata.h"
#include "metadata/picture_metadata_fields.h"
#include "metadata/record_codec.h"

using kv::detail::PictureDoubleField;
using kv::detail::PrintFailure;

// Results are compared with 0 here: the value comparisons of variant.h make
// `int != KV_OK` ambiguous.

namespace {

// kRecord is the run type checked on reading and begun on writing.
constexpr const char* kRecord = "RKvPictureMetadata";
// Each quantity item is begun as a record of this type.
constexpr const char* kQuantity = "RKvPictureMetadata.RKvPictureMetadata";

template <size_t N>
void WriteDoubles(CKvVariant* out, const SKvPictureMetadata& in,
                  const PictureDoubleField (&members)[N]) {
  for (const PictureDoubleField& m : members) out->GetItem(m.name).SetDouble(in.*m.field);
}

template <size_t N>
void ReadDoubles(SKvPictureMetadata* out, const CKvVariant& in,
                 const PictureDoubleField (&members)[N]) {
  // There is no fallback value here; KV_PictureMetadataFromVariant restores only the two time
  // fields when they are absent.
  for (const PictureDoubleField& m : members) out->*m.field = in.GetItem(m.name).GetDouble();
}

void ReadQuantities(SKvPictureMetadata* out, const CKvVariant& in) {
  const CKvVariant& stored = in.GetItem(L"pPhysicalVar");
  // Only what is stored is allocated: a list's child count, else nothing.
  const int children = stored.GetItemCount();
  // A child count of 0 or below allocates nothing. The stored uiPhysicalVarCount is only compared,
  // never used for the size.
  const uint32_t count = children > 0 ? static_cast<uint32_t>(children) : 0;
  // For example, two children with uiPhysicalVarCount 3 allocate two and report the mismatch.
  if (in.GetItem(L"uiPhysicalVarCount").GetUInt32() != count) PrintFailure();
  // On allocation failure the record keeps no quantities, and the caller still returns KV_OK.
  if (out->AllocPhysicalVars(count) != 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    const CKvVariant& item = stored.GetItemAt(static_cast<int>(i));
    out->pPhysicalVar[i].wsName = item.GetItem(L"wsName").GetString();
    out->pPhysicalVar[i].uiIntepretation = item.GetItem(L"uiIntepretation").GetUInt32();
    out->pPhysicalVar[i].dValue = item.GetItem(L"dValue").GetDouble();
  }
}

void WriteQuantities(CKvVariant* out, const SKvPictureMetadata& in) {
  // A null array is written as count 0.
  const uint32_t count = in.pPhysicalVar ? in.uiPhysicalVarCount : 0;
  out->GetItem(L"uiPhysicalVarCount").SetUInt32(count);
  CKvVariant& list = out->GetItem(L"pPhysicalVar");
  // A variant written before keeps no quantities of its own.
  const bool previous = list.EnableTypeChange(true);
  list.MakeEmptyList();
  list.EnableTypeChange(previous);
  for (uint32_t i = 0; i < count; ++i) {
    CKvVariant item;
    // If a quantity record cannot be begun, the list stops early with fewer items than the count
    // written above, and the reader reports the mismatch.
    if (kv::detail::BeginRecord(&item, kQuantity) != 0) return;
    CKvStringW name;
    // Items are named by index with five digits, so i = 7 gives item_00007.
    name.Format(L"item_%05u", i);
    item.SetName(name);
    item.GetItem(L"wsName").SetString(in.pPhysicalVar[i].wsName);
    item.GetItem(L"uiIntepretation").SetUInt32(in.pPhysicalVar[i].uiIntepretation);
    item.GetItem(L"dValue").SetDouble(in.pPhysicalVar[i].dValue);
    list.AddItem(item);
  }
}

}  // namespace

int KV_VariantFromPictureMetadata(CKvVariant* out, const SKvPictureMetadata* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // A BeginRecord failure is returned as is, before any field is written.
  const int begun = kv::detail::BeginRecord(out, kRecord);
  if (begun != 0) return begun;
  WriteDoubles(out, *in, kv::detail::kPictureTimeAndStage);
  out->GetItem(L"uiRow").SetUInt32(in->uiRow);
  out->GetItem(L"uiCol").SetUInt32(in->uiCol);
  out->GetItem(L"dZPos").SetDouble(in->dZPos);
  out->GetItem(L"bZPosAbsolute").SetBool(in->bZPosAbsolute);
  out->GetItem(L"dAngle").SetDouble(in->dAngle);
  // A plane failure is only reported, and the remaining fields are still written.
  if (KV_VariantFromPicturePlanes(&out->GetItem(L"sPicturePlanes"), &in->sPicturePlanes) != 0)
    PrintFailure();
  WriteDoubles(out, *in, kv::detail::kPictureCalibration);
  out->GetItem(L"bCalibrated").SetBool(in->bCalibrated);
  out->GetItem(L"wsObjectiveName").SetString(in->wsObjectiveName);
  WriteDoubles(out, *in, kv::detail::kPictureObjective);
  WriteQuantities(out, *in);
  out->GetItem(L"wsCustomData").SetString(in->wsCustomData);
  out->GetItem(L"ePictureXAxis").SetInt32(in->ePictureXAxis);
  out->GetItem(L"ePictureYAxis").SetInt32(in->ePictureYAxis);
  WriteDoubles(out, *in, kv::detail::kPictureAxes);
  return KV_OK;
}

int KV_PictureMetadataFromVariant(SKvPictureMetadata* out, const CKvVariant* in,
                                  uint32_t maxPlanes) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // The run type is checked before anything is written, so a wrong type leaves *out untouched.
  if (!kv::detail::HasRunType(*in, kRecord)) return KV_ERR_ARGUMENT;
  // The times are read only when present: an absent time is not time zero.
  const double timeAbsolute = out->dTimeAbsolute;
  const double timeRelative = out->dTimeMSec;
  ReadDoubles(out, *in, kv::detail::kPictureTimeAndStage);
  // For example, a stored form with dTimeMSec but no dTimeAbsolute takes the relative time and
  // keeps the caller's absolute time.
  if (!in->FindItem(L"dTimeAbsolute")) out->dTimeAbsolute = timeAbsolute;
  if (!in->FindItem(L"dTimeMSec")) out->dTimeMSec = timeRelative;
  out->uiRow = in->GetItem(L"uiRow").GetUInt32();
  out->uiCol = in->GetItem(L"uiCol").GetUInt32();
  out->dZPos = in->GetItem(L"dZPos").GetDouble();
  out->bZPosAbsolute = in->GetItem(L"bZPosAbsolute").GetBool();
  out->dAngle = in->GetItem(L"dAngle").GetDouble();
  ReadDoubles(out, *in, kv::detail::kPictureCalibration);
  out->bCalibrated = in->GetItem(L"bCalibrated").GetBool();
  out->wsObjectiveName = in->GetItem(L"wsObjectiveName").GetString();
  ReadDoubles(out, *in, kv::detail::kPictureObjective);
  out->wsCustomData = in->GetItem(L"wsCustomData").GetString();
  out->ePictureXAxis = in->GetItem(L"ePictureXAxis").GetInt32();
  out->ePictureYAxis = in->GetItem(L"ePictureYAxis").GetInt32();
  ReadDoubles(out, *in, kv::detail::kPictureAxes);

  // Planes are cleared and then read after the scalar fields, with maxPlanes bounding the list. A
  // read failure is only reported.
  out->sPicturePlanes.Clear();
  if (KV_PicturePlanesFromVariant(&out->sPicturePlanes, &in->GetItem(L"sPicturePlanes"),
                                  maxPlanes) != 0)
    PrintFailure();
  const CKvVariant* pinhole = in->FindItem(L"dPinholeRadius");
  const double radius = pinhole ? pinhole->GetDouble() : 0.0;
  // The pinhole applies only when the radius is positive, and only after the planes exist: 12.5
  // gives each plane a diameter of 25.0. An absent, zero or negative radius leaves the diameters
  // as read.
  if (radius > 0.0) {
    for (uint32_t i = 0; out->sPicturePlanes.sPlane && i < out->sPicturePlanes.uiCount; ++i)
      out->sPicturePlanes.sPlane[i].dPinholeDiameter = 2.0 * radius;
  }
  // Quantities come last, and even a failed allocation here ends in KV_OK.
  ReadQuantities(out, *in);
  return KV_OK;
}
