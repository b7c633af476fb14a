#pragma once

// Autofocus settings: one record wherever an autofocus can run in the
// experiment tree (before a loop, a period, each capture, each channel).

#include <cstdint>

class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

// Focus-plane polynomial; only the first uiValues (at most 6) coefficients
// are in use.
struct SKvFocusPlane {
  int32_t iDegree;
  uint32_t uiValues;
  double pCoeff[6];
};

struct SKvExpAutoFocus {
  int32_t eType;  // 0: none
  double dStep;
  double dRange;
  double dPrecision;
  double dSpeed;
  SKvFocusPlane aFocusPlane;
  uint32_t uiFlags;
  int32_t iFocusCriterion;
  wchar_t sZDrive[64];
};

// Everything zero and an empty Z-drive name.
void KV_ExpAutoFocusReset(SKvExpAutoFocus* af);
// Field by field; the coefficients in use only; an empty Z-drive name on
// either side matches any name.
bool KV_ExpAutoFocusEqual(const SKvExpAutoFocus* a, const SKvExpAutoFocus* b);

// Items of the caller's current lite level.
int KV_ExpAutoFocusToLiteVariant(CKvLiteVariantW* out, const SKvExpAutoFocus* af);
int KV_ExpAutoFocusFromLiteVariant(SKvExpAutoFocus* af, CKvLiteVariantR* in);

// The record "RKvExperiment.RKvExpAutoFocus"; reading another run type
// gives -4 and leaves the record untouched.
int KV_ExpAutoFocusToVariant(CKvVariant* out, const SKvExpAutoFocus* af);
int KV_ExpAutoFocusFromVariant(SKvExpAutoFocus* af, const CKvVariant* in);
