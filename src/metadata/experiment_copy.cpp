/*
 * Copies experiment levels, either one level alone or a whole tree. AssignLevel clears the
 * destination, destroying the sub-levels it held. It then copies the level's fields and owned
 * records, duplicates the loop arrays through CopyLoop, and allocates zeroed sub-level pointer
 * arrays of the source's lengths. CopyTree then either fills those arrays by cloning each source
 * sub-level one depth deeper, or frees them through DropSubLevels. Running out of memory leaves
 * the level cleared and returns KV_ERR_NO_MEMORY. Levels past KV_EXP_MAX_DEPTH stay null and yield
 * KV_ERR_INVALID_DATA.
 */
#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_internal.h"
#include "metadata/experiment_planes.h"
#include "metadata/record_arrays.h"
#include "metadata/recorded_data.h"

using kv::detail::AllocZeroed;
using kv::detail::DupArray;
using kv::detail::DupTexts;
using kv::detail::NewTexts;

namespace {

// A new array of n elements holding the first min(n, srcCount) of src (the
// rest zero); null only when memory runs out for n > 0.
template <typename T>
T* CopyOrZero(const T* src, uint32_t srcCount, uint32_t n) {
  T* out = AllocZeroed<T>(n);
  // Example: n 4 and srcCount 2 copy src[0] and src[1], leaving two zeroed entries; a null src
  // gives all zeros.
  for (uint32_t i = 0; out && src && i < std::min(n, srcCount); ++i) out[i] = src[i];
  return out;
}

CKvStringW* CopyOrEmpty(const CKvStringW* src, uint32_t srcCount, uint32_t n) {
  CKvStringW* out = NewTexts(n);
  // The texts are assigned one by one, so each copy owns its own strings.
  for (uint32_t i = 0; out && src && i < std::min(n, srcCount); ++i) out[i] = src[i];
  return out;
}

bool CopyXYPos(SKvExpXYPosLoop& d, const SKvExpXYPosLoop& s) {
  const uint32_t n = s.uiCount;
  d = s;
  // After the struct copy, the pointers still alias the source's arrays; they are nulled so that a
  // failure cannot leave dst freeing memory it does not own.
  d.dPosX = d.dPosY = d.dPosZ = d.dQFKOffset = nullptr;
  d.pPosName = nullptr;
  if (n == 0) return true;
  // Any array the source lacks comes back zero-filled, so on success all five arrays hold n
  // entries.
  d.dPosX = CopyOrZero(s.dPosX, n, n);
  d.dPosY = CopyOrZero(s.dPosY, n, n);
  d.dPosZ = CopyOrZero(s.dPosZ, n, n);
  d.dQFKOffset = CopyOrZero(s.dQFKOffset, n, n);
  d.pPosName = CopyOrEmpty(s.pPosName, n, n);
  // Arrays already made stay in d on failure; AssignLevel then clears dst, which releases them.
  return d.dPosX && d.dPosY && d.dPosZ && d.dQFKOffset && d.pPosName;
}

bool CopySpectral(SKvExpSpectLoop& d, const SKvExpSpectLoop& s) {
  d.bMergeCameras = s.bMergeCameras;
  // The count comes from the planes and not from s.uiCount; d.uiCount is set only after the planes
  // are copied.
  const uint32_t n = KV_ExpPlanesCount(s.pPlanes);
  if (n == 0) return true;
  d.pPlanes = KV_ExpPlanesNew();
  if (!d.pPlanes || KV_ExpPlanesCopy(d.pPlanes, s.pPlanes) != KV_OK) return false;
  d.uiCount = n;
  // The source arrays hold s.uiCount entries, which should equal its plane
  // count; entries it lacks are left reset.
  d.pAutoFocus = CopyOrZero(s.pAutoFocus, s.uiCount, n);
  d.pZStackPos = CopyOrZero(s.pZStackPos, s.uiCount, n);
  d.wsCommandBeforeCapture = CopyOrEmpty(s.wsCommandBeforeCapture, s.uiCount, n);
  d.wsCommandAfterCapture = CopyOrEmpty(s.wsCommandAfterCapture, s.uiCount, n);
  return d.pAutoFocus && d.pZStackPos && d.wsCommandBeforeCapture && d.wsCommandAfterCapture;
}

bool CopyNETime(SKvExpNETimeLoop& d, const SKvExpNETimeLoop& s) {
  const uint32_t n = s.uiPeriodCount;
  d.uiCount = s.uiCount;
  d.sAutoFocusBeforePeriod = s.sAutoFocusBeforePeriod;
  d.sAutoFocusBeforeCapture = s.sAutoFocusBeforeCapture;
  if (n == 0) return true;
  d.uiPeriodCount = n;
  d.pPeriod = CopyOrZero(s.pPeriod, n, n);
  d.wsCommandBeforePeriod = CopyOrEmpty(s.wsCommandBeforePeriod, n, n);
  d.wsCommandAfterPeriod = CopyOrEmpty(s.wsCommandAfterPeriod, n, n);
  d.pPeriodValid = AllocZeroed<bool>(n);
  // The copy always gets an explicit flag array; a null source array becomes all true, so every
  // period stays enabled.
  for (uint32_t p = 0; d.pPeriodValid && p < n; ++p)
    d.pPeriodValid[p] = !s.pPeriodValid || s.pPeriodValid[p];
  if (!d.pPeriod || !d.wsCommandBeforePeriod || !d.wsCommandAfterPeriod || !d.pPeriodValid)
    return false;
  if (!s.pSubLoops) return true;
  // Per-period lists of the source's lengths; KV_ExpCopy fills them.
  d.pSubLoops = AllocZeroed<SKvSubLoopsDefinition>(n);
  if (!d.pSubLoops) return false;
  for (uint32_t p = 0; p < n; ++p) {
    const SKvSubLoopsDefinition& from = s.pSubLoops[p];
    // A period with no sub-levels keeps a null list with count 0.
    if (from.uiNextLevelCount == 0 || !from.ppNextLevelEx) continue;
    d.pSubLoops[p].ppNextLevelEx = AllocZeroed<SKvExperiment*>(from.uiNextLevelCount);
    if (!d.pSubLoops[p].ppNextLevelEx) return false;
    d.pSubLoops[p].uiNextLevelCount = from.uiNextLevelCount;
  }
  return true;
}

bool CopyLoop(SKvExperiment* dst, const SKvExperiment* src) {
  UKvExpParams& d = dst->uLoopPars;
  const UKvExpParams& s = src->uLoopPars;
  switch (src->eType) {
    case KV_EXP_TIME:
      // Time, Z-stack and polar parameters hold no pointers, so assigning the whole struct is a
      // complete copy.
      d.sTimeLoop = s.sTimeLoop;
      return true;
    case KV_EXP_ZSTACK:
      d.sZStackLoop = s.sZStackLoop;
      return true;
    case KV_EXP_XY_POS:
      return CopyXYPos(d.sXYPosLoop, s.sXYPosLoop);
    case KV_EXP_XY_DISCR:
      // Only the row and column arrays are duplicated here.
      d.sXYDiscrLoop.uiCount = s.sXYDiscrLoop.uiCount;
      if (s.sXYDiscrLoop.uiCount == 0) return true;
      d.sXYDiscrLoop.uiRow =
          CopyOrZero(s.sXYDiscrLoop.uiRow, s.sXYDiscrLoop.uiCount, s.sXYDiscrLoop.uiCount);
      d.sXYDiscrLoop.uiCol =
          CopyOrZero(s.sXYDiscrLoop.uiCol, s.sXYDiscrLoop.uiCount, s.sXYDiscrLoop.uiCount);
      return d.sXYDiscrLoop.uiRow && d.sXYDiscrLoop.uiCol;
    case KV_EXP_POLAR:
      d.sPolarLoop = s.sPolarLoop;
      return true;
    case KV_EXP_SPECTRAL:
      return CopySpectral(d.sSpectLoop, s.sSpectLoop);
    case KV_EXP_CUSTOM:
      d.sCustomLoop.uiCount = s.sCustomLoop.uiCount;
      // A description text is always made, empty when the source has none, and only a failed
      // allocation makes the copy fail.
      d.sCustomLoop.wsDescription = kv::detail::NewText();
      if (d.sCustomLoop.wsDescription && s.sCustomLoop.wsDescription)
        *d.sCustomLoop.wsDescription = *s.sCustomLoop.wsDescription;
      return d.sCustomLoop.wsDescription != nullptr;
    case KV_EXP_NE_TIME:
      return CopyNETime(d.sNETimeLoop, s.sNETimeLoop);
    default:
      // KV_EXP_TIME_ALIAS and any other type have no loop parameters to copy.
      return true;
  }
}

// The assignment of one level; on -3 the destination is left cleared.
// Sub-levels the destination held are destroyed, not copied.
int AssignLevel(SKvExperiment* dst, const SKvExperiment* src) {
  // Without this guard, the clear below would destroy the source itself.
  if (dst == src) return KV_OK;
  // The destination owns its sub-levels; replacing it must not orphan them.
  kv::detail::DestroySubLevels(dst);
  // Clearing comes after DestroySubLevels because KV_ExpClear frees the sub-level array without
  // touching its entries.
  KV_ExpClear(dst);
  dst->sAutoFocusBeforeLoop = src->sAutoFocusBeforeLoop;
  // made gathers every failure while the remaining steps still run; whatever was allocated is
  // released together by the single KV_ExpClear at the end.
  bool made = KV_ParallelExpCopy(&dst->sParallelExperiment, &src->sParallelExperiment) == KV_OK;
  dst->bControlShutter = src->bControlShutter;
  dst->bControlLight = src->bControlLight;
  dst->bUseQFK = src->bUseQFK;
  dst->bUseHWSequencer = src->bUseHWSequencer;
  dst->bUseZelRecipe = src->bUseZelRecipe;
  dst->bUseIntenzityCorrection = src->bUseIntenzityCorrection;
  dst->wsApplicationDesc = src->wsApplicationDesc;
  dst->wsUserDesc = src->wsUserDesc;
  dst->aMeasProbesBase64 = src->aMeasProbesBase64;
  dst->wsCameraName = src->wsCameraName;
  dst->wsCommandBeforeLoop = src->wsCommandBeforeLoop;
  dst->wsCommandBeforeCapture = src->wsCommandBeforeCapture;
  dst->wsCommandAfterCapture = src->wsCommandAfterCapture;
  dst->wsCommandAfterLoop = src->wsCommandAfterLoop;
  dst->uiRepeatCount = src->uiRepeatCount;
  if (src->pLargeImage) {
    dst->pLargeImage = DupArray(src->pLargeImage, 2);
    made = made && dst->pLargeImage;
  }
  // Copying the DQ and recorded-data records may throw; a throw counts as a failed copy, like a
  // failed allocation.
  try {
    if (src->pDQExperiment) {
      dst->pDQExperiment = new (std::nothrow) SKvExperimentDQ();
      if (dst->pDQExperiment) *dst->pDQExperiment = *src->pDQExperiment;
      made = made && dst->pDQExperiment;
    }
    if (src->pRecordedData) {
      dst->pRecordedData = new (std::nothrow) SKvRecordedData();
      if (dst->pRecordedData) *dst->pRecordedData = *src->pRecordedData;
      made = made && dst->pRecordedData;
    }
  } catch (...) {
    made = false;
  }
  if (src->ppNextLevelEx && src->uiNextLevelCount != 0) {
    // The array stays zeroed here: CopySubLevels fills it, or DropSubLevels frees it.
    dst->ppNextLevelEx = AllocZeroed<SKvExperiment*>(src->uiNextLevelCount);
    if (dst->ppNextLevelEx) dst->uiNextLevelCount = src->uiNextLevelCount;
    made = made && dst->ppNextLevelEx;
  }

  // Types outside KV_EXP_TIME to KV_EXP_TIME_ALIAS become KV_EXP_NONE, and their loop parameters
  // and item flags are not copied; an eType of 12 copies neither.
  dst->eType =
      src->eType >= KV_EXP_TIME && src->eType <= KV_EXP_TIME_ALIAS ? src->eType : KV_EXP_NONE;
  if (dst->eType != KV_EXP_NONE) {
    // CopyLoop runs even when made is already false, so its partial arrays are also in place for
    // the final clear.
    made = CopyLoop(dst, src) && made;
    // The count is read after CopyLoop, so for a spectral loop pItemValid follows the plane count.
    const uint32_t count = dst->uLoopPars.sGenericLoop.uiCount;
    if (src->pItemValid && count != 0) {
      dst->pItemValid = DupArray(src->pItemValid, count);
      made = made && dst->pItemValid;
    }
  }
  if (!made) {
    KV_ExpClear(dst);
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

int CloneTree(SKvExperiment** out, const SKvExperiment* src, uint32_t depth);

// Fills the sub-level arrays that the assignment made with clones of the
// source's levels; depth is that of dst.
int CopySubLevels(SKvExperiment* dst, const SKvExperiment* src, uint32_t depth) {
  int result = KV_OK;
  auto fill = [&](SKvExperiment** to, const SKvExperiment* const* from, uint32_t count) {
    for (uint32_t i = 0; to && from && i < count; ++i) {
      if (!from[i]) continue;
      const int r =
          depth >= KV_EXP_MAX_DEPTH ? KV_ERR_INVALID_DATA : CloneTree(&to[i], from[i], depth + 1);
      // Only the first error is returned; the remaining entries are still cloned.
      if (r != KV_OK && result == KV_OK) result = r;
    }
  };
  fill(dst->ppNextLevelEx, src->ppNextLevelEx,
       std::min(dst->uiNextLevelCount, src->uiNextLevelCount));
  if (dst->eType == KV_EXP_NE_TIME && dst->uLoopPars.sNETimeLoop.pSubLoops &&
      src->uLoopPars.sNETimeLoop.pSubLoops) {
    const SKvExpNETimeLoop& s = src->uLoopPars.sNETimeLoop;
    SKvExpNETimeLoop& d = dst->uLoopPars.sNETimeLoop;
    for (uint32_t p = 0; p < d.uiPeriodCount; ++p)
      fill(d.pSubLoops[p].ppNextLevelEx, s.pSubLoops[p].ppNextLevelEx,
           std::min(d.pSubLoops[p].uiNextLevelCount, s.pSubLoops[p].uiNextLevelCount));
  }
  return result;
}

// Without sub-levels: no sub-level array and empty NE per-period lists.
void DropSubLevels(SKvExperiment* dst) {
  kv::detail::FreeArray(dst->ppNextLevelEx);
  dst->uiNextLevelCount = 0;
  // The NE pSubLoops array itself stays, with every period's count set to 0.
  if (dst->eType != KV_EXP_NE_TIME || !dst->uLoopPars.sNETimeLoop.pSubLoops) return;
  SKvExpNETimeLoop& ne = dst->uLoopPars.sNETimeLoop;
  for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
    kv::detail::FreeArray(ne.pSubLoops[p].ppNextLevelEx);
    ne.pSubLoops[p].uiNextLevelCount = 0;
  }
}

int CopyTree(SKvExperiment* dst, const SKvExperiment* src, bool withSubLevels, uint32_t depth) {
  if (dst == src) return KV_OK;
  const int assigned = AssignLevel(dst, src);
  if (assigned != KV_OK) return assigned;
  if (!withSubLevels) {
    DropSubLevels(dst);
    return KV_OK;
  }
  return CopySubLevels(dst, src, depth);
}

int CloneTree(SKvExperiment** out, const SKvExperiment* src, uint32_t depth) {
  const int created = KV_ExpCreate(out);
  if (created != KV_OK) return created;
  // On failure, *out still holds the new level, cleared or partial, so CopySubLevels keeps it in
  // the parent's array and the tree stays consistent.
  return CopyTree(*out, src, true, depth);
}

}  // namespace

SKvExperiment& SKvExperiment::operator=(const SKvExperiment& src) {
  // The result code is dropped: a memory failure shows only as a cleared level.
  AssignLevel(this, &src);
  return *this;
}

int KV_ExpCopy(SKvExperiment* dst, const SKvExperiment* src, bool withSubLevels) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  // The destination counts as depth 1, the root.
  return CopyTree(dst, src, withSubLevels, 1);
}

int KV_ExpClone(SKvExperiment** out, const SKvExperiment* src, bool withSubLevels) {
  if (!out || !src) return KV_ERR_ARGUMENT;
  const int created = KV_ExpCreate(out);
  if (created != KV_OK) return created;
  // Once the level has been created, *out keeps it even when the copy fails.
  return CopyTree(*out, src, withSubLevels, 1);
}
