/*
 * Resets an autofocus record to all zeros and compares two records: the scalar settings first,
 * then only the focus-plane coefficients in use, then the Z-drive name.
 */
#include "metadata/exp_autofocus.h"

#include <algorithm>
#include <cstring>

#include "metadata/record_arrays.h"

void KV_ExpAutoFocusReset(SKvExpAutoFocus* af) {
  if (af) std::memset(static_cast<void*>(af), 0, sizeof(*af));
}

bool KV_ExpAutoFocusEqual(const SKvExpAutoFocus* a, const SKvExpAutoFocus* b) {
  if (!a || !b) return a == b;
  if (a->eType != b->eType || a->dStep != b->dStep || a->dRange != b->dRange ||
      a->dPrecision != b->dPrecision || a->dSpeed != b->dSpeed ||
      a->aFocusPlane.iDegree != b->aFocusPlane.iDegree ||
      a->aFocusPlane.uiValues != b->aFocusPlane.uiValues || a->uiFlags != b->uiFlags ||
      a->iFocusCriterion != b->iFocusCriterion)
    return false;
  // uiValues is already known to be equal on both sides; the cap keeps the loop inside pCoeff, so
  // a count of 9 compares 6 coefficients.
  const uint32_t used = std::min<uint32_t>(a->aFocusPlane.uiValues, 6);
  for (uint32_t i = 0; i < used; ++i)
    if (a->aFocusPlane.pCoeff[i] != b->aFocusPlane.pCoeff[i]) return false;
  if (a->sZDrive[0] == 0 || b->sZDrive[0] == 0) return true;
  return kv::detail::FixedTextEqual(a->sZDrive, b->sZDrive);
}
