/*
 * Compares the loop descriptions of an experiment field by field. Doubles are compared with ==, so
 * a NaN never matches and 0.0 matches -0.0. Two null records are equal, and one null record
 * against a non-null one is unequal. Each loop treats validity masks differently: the time loop
 * needs both masks present or both absent, the XY loop reads a missing mask as all enabled, and
 * the Z-stack ignores masks.
 */
#include "metadata/experiment.h"
#include "metadata/record_arrays.h"

using kv::detail::ElementOrZero;
using kv::detail::FixedTextEqual;

namespace {

// A null mask counts every item as enabled, so in the XY loop a null mask equals a mask of all
// true.
bool Enabled(const bool* mask, uint32_t i) {
  return !mask || mask[i];
}

}  // namespace

bool KV_ExpTimeLoopEqual(const SKvExpTimeLoop* a, const bool* validA, const SKvExpTimeLoop* b,
                         const bool* validB) {
  if (!a || !b) return a == b;
  // Here a null mask never equals a present one, even when every flag in it is true.
  if (a->uiCount != b->uiCount || (validA == nullptr) != (validB == nullptr)) return false;
  for (uint32_t i = 0; validA && i < a->uiCount; ++i)
    if (validA[i] != validB[i]) return false;
  return a->dStart == b->dStart && a->dPeriod == b->dPeriod && a->dDuration == b->dDuration &&
         a->dMinPeriodDiff == b->dMinPeriodDiff && a->dMaxPeriodDiff == b->dMaxPeriodDiff &&
         a->dAvgPeriodDiff == b->dAvgPeriodDiff && FixedTextEqual(a->wsPhaseName, b->wsPhaseName) &&
         a->uiLoopType == b->uiLoopType && a->bDurationPref == b->bDurationPref;
}

bool KV_ExpXYPosLoopEqual(const SKvExpXYPosLoop* a, const bool* validA, const SKvExpXYPosLoop* b,
                          const bool* validB) {
  if (!a || !b) return a == b;
  if (a->uiCount != b->uiCount || a->bRelativeXY != b->bRelativeXY ||
      a->dReferenceX != b->dReferenceX || a->dReferenceY != b->dReferenceY ||
      a->bRedefineAfterQFK != b->bRedefineAfterQFK ||
      a->bRedefineAfterAutoFocus != b->bRedefineAfterAutoFocus || a->bKeepQFKOn != b->bKeepQFKOn ||
      a->bSplitMultipoints != b->bSplitMultipoints ||
      !KV_ExpAutoFocusEqual(&a->sAutoFocusBeforeCapture, &b->sAutoFocusBeforeCapture) ||
      a->bUseZ != b->bUseZ || !FixedTextEqual(a->sZDevice, b->sZDevice))
    return false;
  // The per-position arrays are compared up to uiCount, which the check above makes equal on both
  // sides; a null name array compares as empty texts.
  for (uint32_t i = 0; i < a->uiCount; ++i) {
    const CKvStringW nameA = a->pPosName ? a->pPosName[i] : CKvStringW();
    const CKvStringW nameB = b->pPosName ? b->pPosName[i] : CKvStringW();
    if (Enabled(validA, i) != Enabled(validB, i) || ElementOrZero(a->dPosX, i) != ElementOrZero(b->dPosX, i) ||
        ElementOrZero(a->dPosY, i) != ElementOrZero(b->dPosY, i) || ElementOrZero(a->dPosZ, i) != ElementOrZero(b->dPosZ, i) ||
        ElementOrZero(a->dQFKOffset, i) != ElementOrZero(b->dQFKOffset, i) || nameA != nameB)
      return false;
  }
  return true;
}

// The masks are unnamed and never read; only the scalar settings and fixed texts decide equality.
bool KV_ExpZStackLoopEqual(const SKvExpZStackLoop* a, const bool*, const SKvExpZStackLoop* b,
                           const bool*) {
  if (!a || !b) return a == b;
  return a->uiCount == b->uiCount && a->dZLow == b->dZLow &&
         a->dZLowQFKOffset == b->dZLowQFKOffset && a->dZHigh == b->dZHigh &&
         a->dZHighQFKOffset == b->dZHighQFKOffset && a->dZHome == b->dZHome &&
         a->dZStep == b->dZStep && a->bAbsolute == b->bAbsolute &&
         a->bTriggeredPiezo == b->bTriggeredPiezo && a->iType == b->iType &&
         a->bZInverted == b->bZInverted && a->dReferencePosition == b->dReferencePosition &&
         a->dTIRFPosition == b->dTIRFPosition && a->dTIRFQFKOffset == b->dTIRFQFKOffset &&
         a->bTIRF == b->bTIRF && FixedTextEqual(a->wsZDevice, b->wsZDevice) &&
         FixedTextEqual(a->wsCommandBeforeCapture, b->wsCommandBeforeCapture) &&
         FixedTextEqual(a->wsCommandAfterCapture, b->wsCommandAfterCapture);
}
