/*
 * Builds and tears down experiment levels. KV_ExpSetupLevel releases the loop a level held, sets
 * the new type and allocates that loop's arrays through the Setup helpers, then optionally an
 * all-true item mask. Any failed allocation clears the level through KV_ExpClear and returns
 * KV_ERR_NO_MEMORY. ReleaseLoopParams frees the arrays of the union member chosen by eType and
 * zeroes the union, so it must run while eType still names that loop. The kv::detail helpers here
 * are shared with the variant reader.
 */
#include <cstring>
#include <new>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_internal.h"
#include "metadata/experiment_planes.h"
#include "metadata/record_arrays.h"
#include "metadata/recorded_data.h"

using kv::detail::AllocZeroed;
using kv::detail::DeleteTexts;
using kv::detail::FreeArray;
using kv::detail::NewTexts;

namespace {

// The scalars are reset even for zero items. A false result leaves the arrays already made for the
// caller's KV_ExpClear to release.
bool SetupXYPos(SKvExpXYPosLoop& xy, uint32_t items) {
  xy.uiCount = items;
  xy.bUseZ = false;
  xy.bRelativeXY = false;
  xy.dReferenceX = xy.dReferenceY = 0.0;
  xy.bRedefineAfterQFK = xy.bRedefineAfterAutoFocus = xy.bKeepQFKOn = xy.bSplitMultipoints = false;
  KV_ExpAutoFocusReset(&xy.sAutoFocusBeforeCapture);
  xy.sZDevice[0] = 0;
  if (items == 0) return true;
  xy.dPosX = AllocZeroed<double>(items);
  xy.dPosY = AllocZeroed<double>(items);
  xy.dPosZ = AllocZeroed<double>(items);
  xy.dQFKOffset = AllocZeroed<double>(items);
  xy.pPosName = NewTexts(items);
  return xy.dPosX && xy.dPosY && xy.dPosZ && xy.dQFKOffset && xy.pPosName;
}

void SetupZStack(SKvExpZStackLoop& z, uint32_t items) {
  // Zeroes the whole record first, so only the defaults that differ from zero need setting. With
  // no arrays, this setup cannot fail.
  std::memset(static_cast<void*>(&z), 0, sizeof(z));
  z.uiCount = items;
  z.dZStep = -1.0;
  z.dTIRFPosition = 0.000333;
  z.dTIRFQFKOffset = -1.0;
}

// Returns true when no list can be made, items is 0 or plane creation fails. The level is then a
// spectral loop with no channels, and uiCount stays 0 from the union zeroed by ReleaseLoopParams.
bool SetupSpectral(SKvExpSpectLoop& s, uint32_t items, uint32_t samples) {
  s.bMergeCameras = false;
  s.pPlanes = KV_ExpPlanesNew();
  if (!s.pPlanes || items == 0 || KV_ExpPlanesCreate(s.pPlanes, items, samples) != KV_OK)
    return true;
  // The channel count comes from the list, not from items.
  s.uiCount = KV_ExpPlanesCount(s.pPlanes);
  s.pAutoFocus = kv::detail::NewAutoFocusArray(s.uiCount);
  s.wsCommandBeforeCapture = NewTexts(s.uiCount);
  s.wsCommandAfterCapture = NewTexts(s.uiCount);
  s.pZStackPos = AllocZeroed<int32_t>(s.uiCount);
  return s.uiCount == 0 ||
         (s.pAutoFocus && s.wsCommandBeforeCapture && s.wsCommandAfterCapture && s.pZStackPos);
}

// The period arrays are sized by periods, not items. pSubLoops is not allocated here.
bool SetupNETime(SKvExpNETimeLoop& ne, uint32_t items, uint32_t periods) {
  ne.uiCount = items;
  ne.uiPeriodCount = periods;
  KV_ExpAutoFocusReset(&ne.sAutoFocusBeforePeriod);
  KV_ExpAutoFocusReset(&ne.sAutoFocusBeforeCapture);
  if (periods == 0) return true;
  ne.pPeriod = AllocZeroed<SKvExpTimeLoop>(periods);
  ne.wsCommandBeforePeriod = NewTexts(periods);
  ne.wsCommandAfterPeriod = NewTexts(periods);
  // A null stored array marks every period valid.
  ne.pPeriodValid = kv::detail::NormalisedMask(nullptr, 0, periods);
  return ne.pPeriod && ne.wsCommandBeforePeriod && ne.wsCommandAfterPeriod && ne.pPeriodValid;
}

}  // namespace

namespace kv::detail {

// Only sets values; it allocates nothing and frees nothing.
void ResetTimeLoop(SKvExpTimeLoop& t, uint32_t items) {
  t.uiCount = items;
  t.dStart = t.dPeriod = t.dDuration = 0.0;
  t.dMinPeriodDiff = t.dMaxPeriodDiff = t.dAvgPeriodDiff = 0.0;
  t.wsPhaseName[0] = 0;
  KV_ExpAutoFocusReset(&t.sAutoFocusBeforePeriod);
  KV_ExpAutoFocusReset(&t.sAutoFocusBeforeCapture);
  t.uiLoopType = t.uiGroup = t.uiStimulationCount = 0;
  t.bDurationPref = false;
}

void ResetLevel(SKvExperiment* level) {
  // This runs before KV_ExpClear, which frees the ppNextLevelEx pointer array and zeroes its
  // count. The parallel experiment is freed here because KV_ExpClear leaves it alone.
  DestroySubLevels(level);
  KV_ExpClear(level);
  KV_ParallelExpFree(&level->sParallelExperiment);
}

SKvLIDesc* NewLargeImagePair() {
  // A pair: the writer and reader use entry 0 as "pLargeImage" and entry 1 as "pLargeImageEx".
  return AllocZeroed<SKvLIDesc>(2);
}

CKvStringW* NewText() {
  return new (std::nothrow) CKvStringW();
}

SKvExpAutoFocus* NewAutoFocusArray(uint32_t n) {
  // All-zero bytes are the reset record.
  return AllocZeroed<SKvExpAutoFocus>(n);
}

// Entry i is true when nothing is stored, i is past the stored bytes, or the stored byte is
// non-zero. Stored {1, 0} with count 4 gives {true, false, true, true}.
bool* NormalisedMask(const uint8_t* stored, uint64_t storedCount, uint32_t count) {
  bool* mask = AllocZeroed<bool>(count);
  for (uint32_t i = 0; mask && i < count; ++i)
    mask[i] = !stored || i >= storedCount || stored[i] != 0;
  return mask;
}

// The old mask is always freed first. Nothing stored, a loop with no items, or a count above
// kMaxStoredItems leaves no mask and still returns KV_OK. Stored bytes beyond the count are
// ignored, so 5 bytes for 3 items give a mask of 3.
int SetItemMask(SKvExperiment* level, const uint8_t* stored, uint64_t storedCount) {
  FreeArray(level->pItemValid);
  const uint32_t count = level->uLoopPars.sGenericLoop.uiCount;
  if (!stored || storedCount == 0 || count == 0 || count > kMaxStoredItems) return KV_OK;
  level->pItemValid = NormalisedMask(stored, storedCount, count);
  return level->pItemValid ? KV_OK : KV_ERR_NO_MEMORY;
}

// Frees only what the union member named by eType owns. Types with nothing allocated fall to the
// default branch.
void ReleaseLoopParams(SKvExperiment* level) {
  UKvExpParams& u = level->uLoopPars;
  switch (level->eType) {
    case KV_EXP_XY_POS:
      FreeArray(u.sXYPosLoop.dPosX);
      FreeArray(u.sXYPosLoop.dPosY);
      FreeArray(u.sXYPosLoop.dPosZ);
      FreeArray(u.sXYPosLoop.dQFKOffset);
      DeleteTexts(u.sXYPosLoop.pPosName);
      break;
    case KV_EXP_XY_DISCR:
      FreeArray(u.sXYDiscrLoop.uiRow);
      FreeArray(u.sXYDiscrLoop.uiCol);
      FreeArray(u.sXYDiscrLoop.dPosZ);
      break;
    case KV_EXP_SPECTRAL:
      KV_ExpPlanesDelete(u.sSpectLoop.pPlanes);
      FreeArray(u.sSpectLoop.pAutoFocus);
      FreeArray(u.sSpectLoop.pZStackPos);
      DeleteTexts(u.sSpectLoop.wsCommandBeforeCapture);
      DeleteTexts(u.sSpectLoop.wsCommandAfterCapture);
      break;
    case KV_EXP_CUSTOM:
      delete u.sCustomLoop.wsDescription;
      break;
    case KV_EXP_NE_TIME: {
      SKvExpNETimeLoop& ne = u.sNETimeLoop;
      // Each period's sub-level array is released with its own count, and only when pSubLoops
      // exists.
      for (uint32_t p = 0; ne.pSubLoops && p < ne.uiPeriodCount; ++p)
        DeleteLevelArray(ne.pSubLoops[p].ppNextLevelEx, ne.pSubLoops[p].uiNextLevelCount);
      FreeArray(ne.pSubLoops);
      FreeArray(ne.pPeriod);
      DeleteTexts(ne.wsCommandBeforePeriod);
      DeleteTexts(ne.wsCommandAfterPeriod);
      FreeArray(ne.pPeriodValid);
      break;
    }
    default:
      break;
  }
  // Zeroing leaves no dangling pointers and every count at 0 for the next setup or read.
  std::memset(static_cast<void*>(&u), 0, sizeof(u));
}

}  // namespace kv::detail

// Null is accepted. Only the ppNextLevelEx pointer array is freed here; ResetLevel and
// KV_ExpSetupLevel call DestroySubLevels first. Strings, autofocus and the parallel experiment are
// untouched.
void KV_ExpClear(SKvExperiment* level) {
  if (!level) return;
  kv::detail::ReleaseLoopParams(level);
  FreeArray(level->pItemValid);
  FreeArray(level->ppNextLevelEx);
  level->uiNextLevelCount = 0;
  delete level->pRecordedData;
  level->pRecordedData = nullptr;
  delete level->pDQExperiment;
  level->pDQExperiment = nullptr;
  FreeArray(level->pLargeImage);
  level->eType = KV_EXP_NONE;
}

int KV_ExpSetupLevel(SKvExperiment* level, int32_t eType, bool allValid, uint32_t items,
                     uint32_t periods, uint32_t subLevels, uint32_t samples) {
  if (!level) return KV_ERR_ARGUMENT;
  // Whatever loop the level held before is released rather than overwritten.
  kv::detail::ReleaseLoopParams(level);
  FreeArray(level->pItemValid);
  KV_ExpAutoFocusReset(&level->sAutoFocusBeforeLoop);
  KV_ParallelExpFree(&level->sParallelExperiment);
  level->eType = eType;
  // The sub-level list is replaced only when subLevels is non-zero; with 0, the existing
  // sub-levels stay.
  if (subLevels != 0) {
    kv::detail::DestroySubLevels(level);
    FreeArray(level->ppNextLevelEx);
    level->uiNextLevelCount = 0;
    level->ppNextLevelEx = AllocZeroed<SKvExperiment*>(subLevels);
    // On allocation failure the count stays 0, and made below becomes false.
    if (level->ppNextLevelEx) level->uiNextLevelCount = subLevels;
  }
  level->uiRepeatCount = 1;

  UKvExpParams& u = level->uLoopPars;
  // made collects every allocation result. Setup calls are placed before "&& made" so they still
  // run, and reset their scalars, after an earlier failure.
  bool made = subLevels == 0 || level->ppNextLevelEx;
  switch (eType) {
    case KV_EXP_TIME:
    case KV_EXP_TIME_ALIAS:
      kv::detail::ResetTimeLoop(u.sTimeLoop, items);
      break;
    case KV_EXP_XY_POS:
      made = SetupXYPos(u.sXYPosLoop, items) && made;
      break;
    case KV_EXP_XY_DISCR:
      u.sXYDiscrLoop.uiCount = items;
      if (items != 0) {
        u.sXYDiscrLoop.uiRow = AllocZeroed<uint32_t>(items);
        u.sXYDiscrLoop.uiCol = AllocZeroed<uint32_t>(items);
        made = made && u.sXYDiscrLoop.uiRow && u.sXYDiscrLoop.uiCol;
      }
      break;
    case KV_EXP_ZSTACK:
      SetupZStack(u.sZStackLoop, items);
      break;
    case KV_EXP_POLAR:
      u.sPolarLoop.uiCount = items;
      break;
    case KV_EXP_SPECTRAL:
      made = SetupSpectral(u.sSpectLoop, items, samples) && made;
      break;
    case KV_EXP_CUSTOM:
      u.sCustomLoop.uiCount = items;
      u.sCustomLoop.wsDescription = kv::detail::NewText();
      made = made && u.sCustomLoop.wsDescription;
      break;
    case KV_EXP_NE_TIME:
      made = SetupNETime(u.sNETimeLoop, items, periods) && made;
      break;
    default:
      u.sGenericLoop.uiCount = items;
      break;
  }
  // The mask holds items flags, all true, and is built only when everything else succeeded.
  if (made && allValid && items != 0) {
    level->pItemValid = kv::detail::NormalisedMask(nullptr, 0, items);
    made = level->pItemValid != nullptr;
  }
  // Clearing releases the partly built arrays and sets the level to KV_EXP_NONE.
  if (!made) {
    KV_ExpClear(level);
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}
