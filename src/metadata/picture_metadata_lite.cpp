// The lite-variant form "SKvPictureMetadata" of the frame metadata.

#include "base/failure.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "metadata/picture_metadata.h"
#include "metadata/picture_metadata_fields.h"
#include "metadata/record_codec.h"

using kv::detail::PictureDoubleField;
using kv::detail::PrintFailure;

namespace {

// Stored version 3 files carry this key for the column, byte for byte.
constexpr const wchar_t* kColumnKey = L"uiCon20(L";

template <size_t N>
void WriteDoubles(CKvLiteVariantW* out, const SKvPictureMetadata& in,
                  const PictureDoubleField (&items)[N]) {
  // Every item is written under its table name and in table order, so this writer and the reader
  // share one listing.
  for (const PictureDoubleField& item : items) out->AddDouble(in.*item.field, item.name);
}

template <size_t N>
void ReadDoubles(SKvPictureMetadata* out, CKvLiteVariantR* in,
                 const PictureDoubleField (&items)[N]) {
  // The current value is passed as the default, so an item absent from the stored form leaves its
  // field unchanged.
  for (const PictureDoubleField& item : items)
    out->*item.field = in->GetDouble(item.name, out->*item.field);
}

void WriteQuantities(CKvLiteVariantW* out, const SKvPictureMetadata& in) {
  // A null array is written as count 0, whatever uiPhysicalVarCount says.
  const uint32_t count = in.pPhysicalVar ? in.uiPhysicalVarCount : 0;
  out->AddUInt32(count, L"uiPhysicalVarCount");
  if (out->StartLevel(L"pPhysicalVar") != KV_OK) return;
  for (uint32_t i = 0; i < count; ++i) {
    // An item whose sublevel cannot start is skipped, so the level can hold fewer items than the
    // count written above.
    if (out->StartLevel(L"") != KV_OK) continue;
    out->AddString(in.pPhysicalVar[i].wsName.GetString(), L"wsName");
    out->AddUInt32(in.pPhysicalVar[i].uiIntepretation, L"uiIntepretation");
    out->AddDouble(in.pPhysicalVar[i].dValue, L"dValue");
    out->EndLevel();
  }
  out->EndLevel();
}

void ReadQuantities(SKvPictureMetadata* out, CKvLiteVariantR* in) {
  const uint32_t storedCount = in->GetUInt32(L"uiPhysicalVarCount", out->uiPhysicalVarCount);
  // Quantities are dropped before the level is looked up, so a stored form without pPhysicalVar
  // leaves the record with none.
  out->FreePhysicalVars();
  uint32_t levelCount = 0;
  if (in->EnterLevelByName(L"pPhysicalVar", &levelCount) != KV_OK) return;
  // Quantities are allocated for the items really stored.
  const uint32_t count = kv::detail::CountStoredItems(*in, levelCount);
  // The allocation follows the items actually found. For example, uiPhysicalVarCount 3 with two
  // stored items allocates two and reports the mismatch through PrintFailure.
  if (count != storedCount) PrintFailure();
  // If the allocation fails, no items are read, but LeaveLevel below still runs so the reader
  // leaves the level it entered.
  if (out->AllocPhysicalVars(count) == KV_OK) {
    for (uint32_t i = 0; i < count; ++i) {
      SKvPmPhysicalQuantity& q = out->pPhysicalVar[i];
      // The defaults are the fresh item's own values, so a missing wsName, uiIntepretation or
      // dValue keeps them.
      kv::detail::ReadCurrentLevel(*in, [&] {
        in->GetString(q.wsName, L"wsName", q.wsName.GetString());
        q.uiIntepretation = in->GetUInt32(L"uiIntepretation", q.uiIntepretation);
        q.dValue = in->GetDouble(L"dValue", q.dValue);
      });
    }
  }
  in->LeaveLevel();
}

}  // namespace

int KV_LiteVariantFromPictureMetadata(CKvLiteVariantW* out, const SKvPictureMetadata* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // If the top level cannot be started, nothing is written and the call still returns KV_OK.
  if (out->StartLevel(L"SKvPictureMetadata") != KV_OK) return KV_OK;
  WriteDoubles(out, *in, kv::detail::kPictureTimeAndStage);
  out->AddUInt32(in->uiRow, L"uiRow");
  // The column goes under kColumnKey rather than "uiCol", and the reader looks it up under the
  // same key.
  out->AddUInt32(in->uiCol, kColumnKey);
  out->AddDouble(in->dZPos, L"dZPos");
  out->AddBool(in->bZPosAbsolute, L"bZPosAbsolute");
  out->AddDouble(in->dAngle, L"dAngle");
  if (out->StartLevel(L"sPicturePlanes") == KV_OK) {
    // A plane-writer failure is only reported. The sublevel is still closed and the rest of the
    // record is written.
    if (KV_LiteVariantFromPicturePlanes(out, &in->sPicturePlanes) != KV_OK) PrintFailure();
    out->EndLevel();
  }
  WriteDoubles(out, *in, kv::detail::kPictureCalibration);
  out->AddBool(in->bCalibrated, L"bCalibrated");
  out->AddString(in->wsObjectiveName.GetString(), L"wsObjectiveName");
  WriteDoubles(out, *in, kv::detail::kPictureObjective);
  WriteQuantities(out, *in);
  out->AddString(in->wsCustomData.GetString(), L"wsCustomData");
  out->AddInt32(in->ePictureXAxis, L"ePictureXAxis");
  out->AddInt32(in->ePictureYAxis, L"ePictureYAxis");
  WriteDoubles(out, *in, kv::detail::kPictureAxes);
  out->EndLevel();
  return KV_OK;
}

int KV_PictureMetadataFromLiteVariant(SKvPictureMetadata* out, CKvLiteVariantR* in,
                                      uint32_t maxPlanes) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  // A missing record level returns KV_OK with *out unchanged.
  if (in->EnterLevelByName(L"SKvPictureMetadata", nullptr) != KV_OK) return KV_OK;
  ReadDoubles(out, in, kv::detail::kPictureTimeAndStage);
  out->uiRow = in->GetUInt32(L"uiRow", out->uiRow);
  out->uiCol = in->GetUInt32(kColumnKey, out->uiCol);
  out->dZPos = in->GetDouble(L"dZPos", out->dZPos);
  out->bZPosAbsolute = in->GetBool(L"bZPosAbsolute", out->bZPosAbsolute);
  out->dAngle = in->GetDouble(L"dAngle", out->dAngle);
  if (in->EnterLevelByName(L"sPicturePlanes", nullptr) == KV_OK) {
    // Existing planes are cleared only when a plane level is present; otherwise they stay.
    // maxPlanes bounds the list read here.
    out->sPicturePlanes.Clear();
    if (KV_PicturePlanesFromLiteVariant(&out->sPicturePlanes, in, maxPlanes) != KV_OK)
      PrintFailure();
    in->LeaveLevel();
    in->SkipItem();
  }
  ReadDoubles(out, in, kv::detail::kPictureCalibration);
  out->bCalibrated = in->GetBool(L"bCalibrated", out->bCalibrated);
  in->GetString(out->wsObjectiveName, L"wsObjectiveName", out->wsObjectiveName.GetString());
  ReadDoubles(out, in, kv::detail::kPictureObjective);
  // This step comes after the planes are read because it writes into them. Every plane gets twice
  // the stored radius, so 0.5 gives a dPinholeDiameter of 1.0.
  if (in->HasItem(L"dPinholeRadius")) {
    const double diameter = 2.0 * in->GetDouble(L"dPinholeRadius", 0.0);
    for (uint32_t i = 0; out->sPicturePlanes.sPlane && i < out->sPicturePlanes.uiCount; ++i)
      out->sPicturePlanes.sPlane[i].dPinholeDiameter = diameter;
  }
  ReadQuantities(out, in);
  in->GetString(out->wsCustomData, L"wsCustomData", out->wsCustomData.GetString());
  out->ePictureXAxis = in->GetInt32(L"ePictureXAxis", out->ePictureXAxis);
  out->ePictureYAxis = in->GetInt32(L"ePictureYAxis", out->ePictureYAxis);
  ReadDoubles(out, in, kv::detail::kPictureAxes);
  // Leaves the record level entered above, so the reader is back at the caller's level.
  in->LeaveLevel();
  return KV_OK;
}
