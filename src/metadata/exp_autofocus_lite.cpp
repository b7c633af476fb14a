/*
 * Writes and reads an autofocus record as named items at the caller's current lite level. The
 * focus plane sits in a nested "aFocusPlane" level, and its coefficients sit in a nested "pCoeff"
 * level as unnamed doubles. The reader assigns every field, and missing items fall back to zero or
 * empty.
 */
#include <algorithm>

#include "metadata/exp_autofocus.h"
#include "metadata/lite_codec_helpers.h"

using kv::detail::LiteReadLevel;
using kv::detail::LiteWriteLevel;

int KV_ExpAutoFocusToLiteVariant(CKvLiteVariantW* out, const SKvExpAutoFocus* af) {
  if (!out || !af) return KV_ERR_ARGUMENT;
  out->AddUInt32(uint32_t(af->eType), L"eType");
  out->AddDouble(af->dStep, L"dStep");
  out->AddDouble(af->dRange, L"dRange");
  out->AddDouble(af->dPrecision, L"dPrecision");
  out->AddDouble(af->dSpeed, L"dSpeed");
  // The plane is written only when the writer can open its level; otherwise it is left out, and
  // the reader then zeroes the whole plane.
  if (LiteWriteLevel plane{out, L"aFocusPlane"}) {
    // Capping the count keeps the written uiValues equal to the number of doubles written: a count
    // of 8 writes "uiValues" 6 and six doubles.
    const uint32_t used = std::min<uint32_t>(af->aFocusPlane.uiValues, 6);
    out->AddInt32(af->aFocusPlane.iDegree, L"iDegree");
    out->AddUInt32(used, L"uiValues");
    if (LiteWriteLevel coeff{out, L"pCoeff"})
      for (uint32_t i = 0; i < used; ++i) out->AddDouble(af->aFocusPlane.pCoeff[i], L"");
  }
  out->AddUInt32(af->uiFlags, L"uiFlags");
  out->AddInt32(af->iFocusCriterion, L"iFocusCriterion");
  out->AddString(af->sZDrive, L"sZDrive");
  return KV_OK;
}

int KV_ExpAutoFocusFromLiteVariant(SKvExpAutoFocus* af, CKvLiteVariantR* in) {
  if (!af || !in) return KV_ERR_ARGUMENT;
  af->eType = int32_t(in->GetUInt32(L"eType", 0));
  af->dStep = in->GetDouble(L"dStep", 0.0);
  af->dRange = in->GetDouble(L"dRange", 0.0);
  af->dPrecision = in->GetDouble(L"dPrecision", 0.0);
  af->dSpeed = in->GetDouble(L"dSpeed", 0.0);
  SKvFocusPlane& plane = af->aFocusPlane;
  if (LiteReadLevel level{in, L"aFocusPlane"}) {
    plane.iDegree = in->GetInt32(L"iDegree", 0);
    // Capped like the writer, so a stored 10 reads at most 6 coefficients; fewer are read when the
    // pCoeff level holds fewer items.
    plane.uiValues = std::min<uint32_t>(in->GetUInt32(L"uiValues", 0), 6);
    LiteReadLevel coeff(in, L"pCoeff");
    if (!coeff) std::fill(std::begin(plane.pCoeff), std::end(plane.pCoeff), 0.0);
    // One unnamed double per coefficient in use, at the read position.
    for (uint32_t i = 0; coeff && i < std::min(plane.uiValues, coeff.count()); ++i) {
      // When GetDouble does not advance the read position, SkipItem steps over the item so the
      // next coefficient is read from the next item; if the skip fails, the loop stops.
      const uint64_t at = in->GetCurrentOffset();
      plane.pCoeff[i] = in->GetDouble(L"", 0.0);
      if (in->GetCurrentOffset() == at && in->SkipItem() != KV_OK) break;
    }
  } else {
    // Without a plane level, degree, count and all six coefficients become zero.
    plane = SKvFocusPlane{};
  }
  af->uiFlags = uint32_t(in->GetInt32(L"uiFlags", 0));
  af->iFocusCriterion = in->GetInt32(L"iFocusCriterion", 0);
  kv::detail::ReadFixedText(in, L"sZDrive", af->sZDrive);
  return KV_OK;
}
