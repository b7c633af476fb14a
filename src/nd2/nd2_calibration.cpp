#include "nd2/nd2_calibration.h"

#include "base/result_codes.h"
#include "base/variant.h"

namespace kv::detail {

int CalibrationToVariant(const SKvCalibration& calibration, CKvVariant* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  out->Clear();
  out->EnableTypeChange(true);
  const bool valid = calibration.bValid;
  out->AddItem(CKvVariant(valid ? calibration.dCalibration : 0.0, CKvStringW(L"dCalibration")));
  out->AddItem(CKvVariant(valid ? calibration.dAspect : 1.0, CKvStringW(L"dAspect")));
  out->AddItem(CKvVariant(valid, CKvStringW(L"bValid")));
  out->AddItem(CKvVariant(calibration.sObjective, CKvStringW(L"sObjective")));
  return KV_OK;
}

int CalibrationFromVariant(const CKvVariant& tree, SKvCalibration* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (const CKvVariant* item = tree.SearchItemByPath(L"dCalibration"))
    out->dCalibration = item->GetDouble();
  if (const CKvVariant* item = tree.SearchItemByPath(L"dAspect")) out->dAspect = item->GetDouble();
  if (const CKvVariant* item = tree.SearchItemByPath(L"bValid")) out->bValid = item->GetBool();
  if (const CKvVariant* item = tree.SearchItemByPath(L"sObjective"))
    out->sObjective = item->GetString();
  return KV_OK;
}

}  // namespace kv::detail
