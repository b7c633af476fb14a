/*
 * Writes a sequence's calibration as a variant list or as a lite-variant level, and reads the list
 * back. Both writers store 0.0 and 1.0 for an invalid calibration, so a reader gets defaults
 * instead of whatever numbers it held. The objective name is written either way.
 */
#include "nd2/nd2_calibration.h"

#include "base/result_codes.h"
#include "base/lite_variant_writer.h"
#include "base/variant.h"

namespace kv::detail {

int CalibrationToVariant(const SKvCalibration& calibration, CKvVariant* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  out->Clear();
  out->EnableTypeChange(true);
  const bool valid = calibration.bValid;
  // E.g. bValid false with dCalibration 0.5 stores 0.0, 1.0, false and the objective.
  out->AddItem(CKvVariant(valid ? calibration.dCalibration : 0.0, CKvStringW(L"dCalibration")));
  out->AddItem(CKvVariant(valid ? calibration.dAspect : 1.0, CKvStringW(L"dAspect")));
  out->AddItem(CKvVariant(valid, CKvStringW(L"bValid")));
  out->AddItem(CKvVariant(calibration.sObjective, CKvStringW(L"sObjective")));
  return KV_OK;
}

int CalibrationFromVariant(const CKvVariant& tree, SKvCalibration* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  // Nothing is cleared first, so a tree without an item leaves that field as it was.
  if (const CKvVariant* item = tree.SearchItemByPath(L"dCalibration"))
    out->dCalibration = item->GetDouble();
  if (const CKvVariant* item = tree.SearchItemByPath(L"dAspect")) out->dAspect = item->GetDouble();
  if (const CKvVariant* item = tree.SearchItemByPath(L"bValid")) out->bValid = item->GetBool();
  if (const CKvVariant* item = tree.SearchItemByPath(L"sObjective"))
    out->sObjective = item->GetString();
  return KV_OK;
}

int WriteCalibrationLite(CKvLiteVariantW* out, const SKvCalibration* calibration) {
  if (out == nullptr || calibration == nullptr) return KV_ERR_ARGUMENT;
  if (out->StartLevel(L"SKvCalibration") != KV_OK) return KV_OK;
  const bool valid = calibration->bValid;
  out->AddDouble(valid ? calibration->dCalibration : 0.0, L"dCalibration");
  out->AddDouble(valid ? calibration->dAspect : 1.0, L"dAspect");
  out->AddBool(valid, L"bValid");
  out->AddString(calibration->sObjective.GetString(), L"sObjective");
  // The result of closing the level is ignored, so 0 is returned even if it fails.
  out->EndLevel();
  return KV_OK;
}

}  // namespace kv::detail
