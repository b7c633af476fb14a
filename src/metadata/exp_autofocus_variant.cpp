/*
 * Encodes an autofocus record as a CKvVariant of run type "RKvExperiment.RKvExpAutoFocus" and
 * decodes it back. Scalar members are set and read by name. The focus plane is rebuilt as a list
 * holding iDegree, uiValues and a "pCoeff" list of unnamed doubles. The reader rejects any other
 * run type before it touches the record, and it caps the coefficient count at 6.
 */
#include <algorithm>

#include "metadata/exp_autofocus.h"
#include "metadata/variant_codec_helpers.h"

namespace {
constexpr const char* kRunType = "RKvExperiment.RKvExpAutoFocus";
}

int KV_ExpAutoFocusToVariant(CKvVariant* out, const SKvExpAutoFocus* af) {
  if (!out || !af) return KV_ERR_ARGUMENT;
  kv::detail::TypeChangeScope typeChange(out);
  const int result = out->SetRunType(CKvRunType(kRunType));
  // A failed SetRunType returns its code before any member is written.
  if (result != 0) return result;
  out->GetItem(L"eType").SetUInt32(uint32_t(af->eType));
  out->GetItem(L"dStep").SetDouble(af->dStep);
  out->GetItem(L"dRange").SetDouble(af->dRange);
  out->GetItem(L"dPrecision").SetDouble(af->dPrecision);
  out->GetItem(L"dSpeed").SetDouble(af->dSpeed);
  // A variant written before keeps no old focus-plane members.
  CKvVariant& plane = out->GetItem(L"aFocusPlane");
  plane.MakeEmptyList();
  const uint32_t used = std::min<uint32_t>(af->aFocusPlane.uiValues, 6);
  plane.AddItem(CKvVariant(kv_int32{af->aFocusPlane.iDegree}, L"iDegree"));
  plane.AddItem(CKvVariant(kv_uint32{used}, L"uiValues"));
  // The coefficients are written as unnamed list items, so their number matches the written
  // uiValues.
  CKvVariant coeff(CKvRunType("CKvListVariant"), L"pCoeff");
  for (uint32_t i = 0; i < used; ++i) coeff.AddItem(CKvVariant(af->aFocusPlane.pCoeff[i]));
  plane.AddItem(coeff);
  out->GetItem(L"uiFlags").SetUInt32(af->uiFlags);
  out->GetItem(L"iFocusCriterion").SetInt32(af->iFocusCriterion);
  out->GetItem(L"sZDrive").SetString(CKvStringW(af->sZDrive));
  return KV_OK;
}

int KV_ExpAutoFocusFromVariant(SKvExpAutoFocus* af, const CKvVariant* in) {
  if (!af || !in) return KV_ERR_ARGUMENT;
  // This check runs before any field is assigned, so a variant of another type leaves af
  // unchanged.
  if (!kv::detail::HasRunType(*in, kRunType)) return KV_ERR_ARGUMENT;
  af->eType = int32_t(in->GetItem(L"eType").GetUInt32());
  af->dStep = in->GetItem(L"dStep").GetDouble();
  af->dRange = in->GetItem(L"dRange").GetDouble();
  af->dPrecision = in->GetItem(L"dPrecision").GetDouble();
  af->dSpeed = in->GetItem(L"dSpeed").GetDouble();
  const CKvVariant& plane = in->GetItem(L"aFocusPlane");
  // Resetting first means a missing plane, or a missing pCoeff list, leaves zeros; coefficients
  // past uiValues are zero too.
  af->aFocusPlane = SKvFocusPlane{};
  if (kv::detail::HasValue(plane)) {
    af->aFocusPlane.iDegree = plane.GetItem(L"iDegree").GetInt32();
    // The cap keeps reads inside pCoeff: a stored 10 reads only items 0 to 5 of the list.
    af->aFocusPlane.uiValues = std::min<uint32_t>(plane.GetItem(L"uiValues").GetUInt32(), 6);
    const CKvVariant& coeff = plane.GetItem(L"pCoeff");
    for (uint32_t i = 0; kv::detail::HasValue(coeff) && i < af->aFocusPlane.uiValues; ++i)
      af->aFocusPlane.pCoeff[i] = coeff.GetItemAt(int(i)).GetDouble();
  }
  af->uiFlags = in->GetItem(L"uiFlags").GetUInt32();
  af->iFocusCriterion = in->GetItem(L"iFocusCriterion").GetInt32();
  kv::detail::StoreMemberText(af->sZDrive, in->GetItem(L"sZDrive"));
  return KV_OK;
}
