/*
 * Rebuilds an experiment level tree from the lite key-value form. ReadLevel resets a level, reads
 * its own keys, and passes the loop parameters to the reader chosen by eType. It then recurses
 * into stored sub-levels, which NE time periods also reach, stopping at KV_EXP_MAX_DEPTH. Array
 * counts are bounded by the records really stored, and arrays are allocated in groups: if one
 * allocation fails the whole group is freed and the count is not raised.
 */
#include <algorithm>
#include <new>

#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_internal.h"
#include "metadata/experiment_planes.h"
#include "metadata/lite_codec_helpers.h"
#include "metadata/recorded_data.h"

using kv::detail::AllocZeroed;
using kv::detail::BoundedCount;
using kv::detail::ForEachChildLevel;
using kv::detail::FreeArray;
using kv::detail::LiteReadLevel;
using kv::detail::ReadFixedText;
using kv::detail::ReadText;

namespace {

void ReadLevel(SKvExperiment* level, CKvLiteVariantR* in, uint32_t depth);

void ReadAutoFocus(CKvLiteVariantR* in, const wchar_t* name, SKvExpAutoFocus& af) {
  // Resetting first means a missing block yields a reset record rather than stale values.
  KV_ExpAutoFocusReset(&af);
  if (LiteReadLevel level{in, name}) KV_ExpAutoFocusFromLiteVariant(&af, in);
}

// The stored flags of a byte item, or null (with count 0) when missing.
const uint8_t* ReadFlags(CKvLiteVariantR* in, const wchar_t* name, uint64_t* count) {
  *count = 0;
  const void* bytes = in->GetBytesPtr(name, count);
  // The count is cleared again on null, so a caller that tests only the count, as ReadNETime does,
  // sees nothing stored.
  if (!bytes) *count = 0;
  return static_cast<const uint8_t*>(bytes);
}

// Fills one descriptor. Keys missing from the stored form take the defaults given in each call,
// not the zero fill of NewLargeImagePair.
void ReadLargeImage(CKvLiteVariantR* in, SKvLIDesc& d) {
  d.iMethod = in->GetInt32(L"iMethod", 0);
  d.iXFields = in->GetInt32(L"iXFields", 2);
  d.iYFields = in->GetInt32(L"iYFields", 2);
  d.dXmm = in->GetDouble(L"dXmm", 0.0);
  d.dYmm = in->GetDouble(L"dYmm", 0.0);
  d.bStitch = in->GetBool(L"bStitch", true);
  d.bValid = in->GetBool(L"bValid", true);
  d.bControlShutter = in->GetBool(L"bControlShutter", true);
  d.dOverlap = in->GetDouble(L"dOverlap", 15.0);
  d.uiOrder = in->GetUInt32(L"uiOrder", 0xFFFFFFFFu);
  d.uiStitchingChannel = in->GetUInt32(L"uiStitchingChannel", 0);
  ReadFixedText(in, L"sPattern", d.sPattern);
  ReadFixedText(in, L"sCamera", d.sCamera);
}

// The sub-levels stored under "ppNextLevelEx": as many entries as children
// are really stored (at most `stored`), a new level for each child that is a
// level (inside one more level "SKvExperiment" when wrapped), null for the
// others. Nothing below the depth cap.
void ReadSubLevels(CKvLiteVariantR* in, uint32_t stored, bool wrapped, uint32_t depth,
                   SKvExperiment**& levels, uint32_t& count) {
  levels = nullptr;
  count = 0;
  // Depth is 1 at the entry points and grows by one per sub-level, so a level read at depth
  // KV_EXP_MAX_DEPTH gets a null array and count 0 even when children are stored.
  if (stored == 0 || depth >= KV_EXP_MAX_DEPTH) return;
  LiteReadLevel list(in, L"ppNextLevelEx");
  const uint32_t n = BoundedCount(stored, list.count());
  // The array is zero-filled, so an entry whose child is not a level, lacks the wrapper or fails
  // KV_ExpCreate stays null; count is set only once the array exists.
  levels = AllocZeroed<SKvExperiment*>(n);
  if (!levels) return;
  count = n;
  ForEachChildLevel(in, n, [&](uint32_t i) {
    if (!wrapped) {
      if (KV_ExpCreate(&levels[i]) == KV_OK) ReadLevel(levels[i], in, depth + 1);
      return;
    }
    LiteReadLevel record(in, L"SKvExperiment");
    if (record && KV_ExpCreate(&levels[i]) == KV_OK) ReadLevel(levels[i], in, depth + 1);
  });
}

void ReadTimeLoop(CKvLiteVariantR* in, SKvExpTimeLoop& t) {
  // ResetTimeLoop sizes the loop to the stored uiCount and resets every other field, so uiGroup,
  // uiStimulationCount and uiLoopType, which are not read here, keep their set-up values.
  kv::detail::ResetTimeLoop(t, in->GetUInt32(L"uiCount", 0));
  t.dStart = in->GetDouble(L"dStart", 0.0);
  t.dPeriod = in->GetDouble(L"dPeriod", 0.0);
  t.dDuration = in->GetDouble(L"dDuration", 0.0);
  t.bDurationPref = in->GetBool(L"bDurationPref", false);
  t.dMaxPeriodDiff = in->GetDouble(L"dMaxPeriodDiff", 0.0);
  t.dMinPeriodDiff = in->GetDouble(L"dMinPeriodDiff", 0.0);
  t.dAvgPeriodDiff = in->GetDouble(L"dAvgPeriodDiff", 0.0);
  ReadAutoFocus(in, L"sAutoFocusBeforeCapture", t.sAutoFocusBeforeCapture);
  ReadFixedText(in, L"wsPhaseName", t.wsPhaseName);
}

// Unlike ReadTimeLoop, this does not reset first; it relies on the period array being zero-filled
// by AllocZeroed.
void ReadPeriod(CKvLiteVariantR* in, SKvExpTimeLoop& t) {
  t.uiCount = in->GetUInt32(L"uiCount", 0);
  t.dStart = in->GetDouble(L"dStart", 0.0);
  t.dPeriod = in->GetDouble(L"dPeriod", 0.0);
  t.dDuration = in->GetDouble(L"dDuration", 0.0);
  t.uiGroup = in->GetUInt32(L"uiGroup", 0);
  t.uiStimulationCount = in->GetUInt32(L"uiStimulationCount", 0);
  t.bDurationPref = in->GetBool(L"bDurationPref", false);
  t.uiLoopType = in->GetUInt32(L"uiLoopType", 0);
  t.dMaxPeriodDiff = in->GetDouble(L"dMaxPeriodDiff", 0.0);
  t.dMinPeriodDiff = in->GetDouble(L"dMinPeriodDiff", 0.0);
  t.dAvgPeriodDiff = in->GetDouble(L"dAvgPeriodDiff", 0.0);
  ReadFixedText(in, L"wsPhaseName", t.wsPhaseName);
  ReadAutoFocus(in, L"sAutoFocusBeforeCapture", t.sAutoFocusBeforeCapture);
  ReadAutoFocus(in, L"sAutoFocusBeforePeriod", t.sAutoFocusBeforePeriod);
}

// Unnamed text items in order, into the first `count` texts.
void ReadTexts(CKvLiteVariantR* in, const wchar_t* name, CKvStringW* texts, uint32_t count) {
  LiteReadLevel list(in, name);
  // The loop stops at the smaller of count and the stored items, and does not run when the list is
  // missing; texts past that point keep what NewTexts gave them.
  for (uint32_t i = 0; list && i < std::min(count, list.count()); ++i) {
    in->GetCurrentString(texts[i], L"");
    if (in->SkipItem() != KV_OK) break;
  }
}

void ReadNETime(CKvLiteVariantR* in, SKvExpNETimeLoop& ne, uint32_t depth) {
  ne.uiCount = in->GetUInt32(L"uiCount", 0);
  // The stored uiPeriodCount is only an upper bound; the real count n comes from the period
  // records.
  const uint32_t stored = in->GetUInt32(L"uiPeriodCount", 0);
  ReadAutoFocus(in, L"sAutoFocusBeforeCapture", ne.sAutoFocusBeforeCapture);
  ReadAutoFocus(in, L"sAutoFocusBeforePeriod", ne.sAutoFocusBeforePeriod);
  // n is declared outside the braces so the text lists can use it after the pPeriod level closes,
  // because those lists are looked up beside pPeriod.
  uint32_t n = 0;
  {
    // Periods exist only as far as their records are really stored.
    LiteReadLevel periods(in, L"pPeriod");
    n = BoundedCount(stored, periods.count());
    // With no stored periods the function returns here, so the command texts, period flags and
    // sub-loops are not read and uiPeriodCount is not raised.
    if (n == 0) return;
    ne.pPeriod = AllocZeroed<SKvExpTimeLoop>(n);
    ne.wsCommandBeforePeriod = kv::detail::NewTexts(n);
    ne.wsCommandAfterPeriod = kv::detail::NewTexts(n);
    if (!ne.pPeriod || !ne.wsCommandBeforePeriod || !ne.wsCommandAfterPeriod) {
      FreeArray(ne.pPeriod);
      kv::detail::DeleteTexts(ne.wsCommandBeforePeriod);
      kv::detail::DeleteTexts(ne.wsCommandAfterPeriod);
      return;
    }
    ne.uiPeriodCount = n;
    ForEachChildLevel(in, n, [&](uint32_t p) { ReadPeriod(in, ne.pPeriod[p]); });
  }
  ReadTexts(in, L"wsCommandAfterPeriod", ne.wsCommandAfterPeriod, n);
  ReadTexts(in, L"wsCommandBeforePeriod", ne.wsCommandBeforePeriod, n);
  // Periods past the stored flags stay enabled.
  uint64_t flagCount = 0;
  // Example: two stored flags for four periods give periods 0 and 1 their stored flags and leave
  // periods 2 and 3 enabled. With no flags, no mask is built.
  if (const uint8_t* flags = ReadFlags(in, L"pPeriodValid", &flagCount); flagCount != 0)
    ne.pPeriodValid = kv::detail::NormalisedMask(flags, flagCount, n);
  LiteReadLevel lists(in, L"pSubLoops");
  // pSubLoops is allocated for all n periods only when the list exists; periods without a stored
  // entry keep a zeroed definition with no sub-levels.
  if (!lists || !(ne.pSubLoops = AllocZeroed<SKvSubLoopsDefinition>(n))) return;
  ForEachChildLevel(in, std::min(n, lists.count()), [&](uint32_t p) {
    SKvSubLoopsDefinition& def = ne.pSubLoops[p];
    // The NE level's own depth is passed, and ReadSubLevels adds one for each child; these
    // children are stored in the wrapped form.
    ReadSubLevels(in, in->GetUInt32(L"uiNextLevelCount", 0), true, depth, def.ppNextLevelEx,
                  def.uiNextLevelCount);
  });
}

// Positions as far as "Points" really holds them, at most uiCount.
void ReadXYPos(CKvLiteVariantR* in, SKvExpXYPosLoop& xy) {
  const uint32_t stored = in->GetUInt32(L"uiCount", 0);
  xy.bRelativeXY = in->GetBool(L"bRelativeXY", false);
  xy.dReferenceX = in->GetDouble(L"dReferenceX", 0.0);
  xy.dReferenceY = in->GetDouble(L"dReferenceY", 0.0);
  xy.bRedefineAfterQFK = in->GetBool(L"bRedefineAfterQFK", false);
  xy.bRedefineAfterAutoFocus = in->GetBool(L"bRedefineAfterAutoFocus", false);
  xy.bKeepQFKOn = in->GetBool(L"bKeepQFKOn", false);
  xy.bSplitMultipoints = in->GetBool(L"bSplitMultipoints", false);
  xy.bUseZ = in->GetBool(L"bUseZ", false);
  ReadFixedText(in, L"sZDevice", xy.sZDevice);
  ReadAutoFocus(in, L"sAFBefore", xy.sAutoFocusBeforeCapture);
  LiteReadLevel points(in, L"Points");
  const uint32_t n = BoundedCount(stored, points.count());
  if (n == 0) return;
  xy.dPosX = AllocZeroed<double>(n);
  xy.dPosY = AllocZeroed<double>(n);
  xy.dPosZ = AllocZeroed<double>(n);
  xy.dQFKOffset = AllocZeroed<double>(n);
  xy.pPosName = kv::detail::NewTexts(n);
  // Either all five arrays are kept or none: on any failure all of them are freed and uiCount is
  // not raised, so it never exceeds the arrays.
  if (!xy.dPosX || !xy.dPosY || !xy.dPosZ || !xy.dQFKOffset || !xy.pPosName) {
    FreeArray(xy.dPosX);
    FreeArray(xy.dPosY);
    FreeArray(xy.dPosZ);
    FreeArray(xy.dQFKOffset);
    kv::detail::DeleteTexts(xy.pPosName);
    return;
  }
  xy.uiCount = n;
  ForEachChildLevel(in, n, [&](uint32_t i) {
    xy.dQFKOffset[i] = in->GetDouble(L"dQFKOffset", 0.0);
    xy.dPosX[i] = in->GetDouble(L"dPosX", 0.0);
    xy.dPosY[i] = in->GetDouble(L"dPosY", 0.0);
    xy.dPosZ[i] = in->GetDouble(L"dPosZ", 0.0);
    xy.pPosName[i] = ReadText(in, L"dPosName");
  });
}

// Reads only scalars and fixed texts; uiCount is taken as stored, with no arrays to bound it.
// Missing keys take the defaults given, so bAbsolute reads as true and dTIRFQFKOffset as -1.0.
void ReadZStack(CKvLiteVariantR* in, SKvExpZStackLoop& z) {
  z.uiCount = in->GetUInt32(L"uiCount", 0);
  z.bAbsolute = in->GetBool(L"bAbsolute", true);
  z.bTriggeredPiezo = in->GetBool(L"bTriggeredPiezo", false);
  z.bZInverted = in->GetBool(L"bZInverted", false);
  z.dReferencePosition = in->GetDouble(L"dReferencePosition", 0.0);
  z.dTIRFPosition = in->GetDouble(L"dTIRFPosition", 0.0);
  z.dTIRFQFKOffset = in->GetDouble(L"dTIRFQFKOffset", -1.0);
  z.bTIRF = in->GetBool(L"bTIRF", false);
  z.dZHigh = in->GetDouble(L"dZHigh", 0.0);
  z.dZHome = in->GetDouble(L"dZHome", 0.0);
  z.dZLow = in->GetDouble(L"dZLow", 0.0);
  z.dZStep = in->GetDouble(L"dZStep", 0.0);
  z.iType = in->GetInt32(L"iType", 0);
  ReadFixedText(in, L"wsCommandAfterCapture", z.wsCommandAfterCapture);
  ReadFixedText(in, L"wsCommandBeforeCapture", z.wsCommandBeforeCapture);
  ReadFixedText(in, L"wsZDevice", z.wsZDevice);
}

// The channels come from "pPlanes", or else from "uiCount" default planes
// (as many as points are stored) described by the points' "pPlaneDesc".
void ReadSpectral(CKvLiteVariantR* in, SKvExpSpectLoop& s) {
  s.bMergeCameras = in->GetBool(L"bMergeCameras", false);
  s.pPlanes = KV_ExpPlanesNew();
  bool fromDesc = false;
  if (LiteReadLevel planes{in, L"pPlanes"}) {
    KV_ExpPlanesFromLiteVariant(s.pPlanes, in);
  } else {
    uint32_t points = 0;
    // Example: uiCount 6 with 4 stored points gives n = 4, so 4 default planes are created.
    if (LiteReadLevel level{in, L"Points"}) points = level.count();
    const uint32_t n = BoundedCount(in->GetUInt32(L"uiCount", 0), points);
    fromDesc = n != 0 && KV_ExpPlanesCreate(s.pPlanes, n, 1) == KV_OK;
  }
  const uint32_t n = KV_ExpPlanesCount(s.pPlanes);
  s.pAutoFocus = kv::detail::NewAutoFocusArray(n);
  s.wsCommandBeforeCapture = kv::detail::NewTexts(n);
  s.wsCommandAfterCapture = kv::detail::NewTexts(n);
  s.pZStackPos = AllocZeroed<int32_t>(n);
  // No channels, or any failed allocation, drops the whole loop: the planes are deleted and
  // nulled, the arrays freed, and uiCount not raised.
  if (n == 0 || !s.pAutoFocus || !s.wsCommandBeforeCapture || !s.wsCommandAfterCapture ||
      !s.pZStackPos) {
    KV_ExpPlanesDelete(s.pPlanes);
    s.pPlanes = nullptr;
    FreeArray(s.pAutoFocus);
    FreeArray(s.pZStackPos);
    kv::detail::DeleteTexts(s.wsCommandBeforeCapture);
    kv::detail::DeleteTexts(s.wsCommandAfterCapture);
    return;
  }
  s.uiCount = n;
  LiteReadLevel points(in, L"Points");
  // Only channels with a stored point are read; the rest keep reset autofocus records, new texts
  // and a zero z-stack position. Per-point plane descriptions are read only into default planes.
  ForEachChildLevel(in, std::min(n, points.count()), [&](uint32_t i) {
    ReadAutoFocus(in, L"pAutoFocus", s.pAutoFocus[i]);
    if (fromDesc)
      if (LiteReadLevel desc{in, L"pPlaneDesc"}) KV_ExpPlaneDescFromLiteVariant(s.pPlanes, i, in);
    s.wsCommandAfterCapture[i] = ReadText(in, L"wsCommandAfterCapture");
    s.wsCommandBeforeCapture[i] = ReadText(in, L"wsCommandBeforeCapture");
    s.pZStackPos[i] = in->GetInt32(L"pZStackPos", 0);
  });
  // Descriptions read into default planes may change their component
  // counts: the list's total follows them.
  if (fromDesc) KV_ExpPlanesKeep(s.pPlanes, n);
}

void ReadLoop(SKvExperiment* level, CKvLiteVariantR* in, uint32_t depth) {
  UKvExpParams& u = level->uLoopPars;
  switch (level->eType) {
    case KV_EXP_TIME:
      return ReadTimeLoop(in, u.sTimeLoop);
    case KV_EXP_NE_TIME:
      return ReadNETime(in, u.sNETimeLoop, depth);
    case KV_EXP_XY_POS:
      return ReadXYPos(in, u.sXYPosLoop);
    case KV_EXP_ZSTACK:
      return ReadZStack(in, u.sZStackLoop);
    case KV_EXP_SPECTRAL:
      return ReadSpectral(in, u.sSpectLoop);
    case KV_EXP_CUSTOM:
      u.sCustomLoop.uiCount = in->GetUInt32(L"uiCount", 0);
      // The custom description is a new text and is not read from the stored form.
      u.sCustomLoop.wsDescription = kv::detail::NewText();
      return;
    default:
      u.sGenericLoop.uiCount = in->GetUInt32(L"uiCount", 0);
  }
}

void ReadLevel(SKvExperiment* level, CKvLiteVariantR* in, uint32_t depth) {
  // ResetLevel empties the whole level first, so reading into a level that is already in use
  // starts from an empty one.
  kv::detail::ResetLevel(level);
  // eType is stored unsigned and cast to the signed field; it must be set before ReadLoop chooses
  // the union member.
  level->eType = int32_t(in->GetUInt32(L"eType", 0));
  level->wsApplicationDesc = ReadText(in, L"wsApplicationDesc");
  level->wsUserDesc = ReadText(in, L"wsUserDesc");
  level->aMeasProbesBase64 = ReadText(in, L"aMeasProbesBase64");
  level->wsCameraName = ReadText(in, L"wsCameraName");
  if (LiteReadLevel pars{in, L"uLoopPars"}) ReadLoop(level, in, depth);
  uint64_t flagCount = 0;
  const uint8_t* flags = ReadFlags(in, L"pItemValid", &flagCount);
  // The mask is read after the loop because SetItemMask sizes it from the loop's item count: a
  // loop of five items with three stored flags gets those three and two enabled. A -3 result
  // leaves no mask, and reading goes on.
  kv::detail::SetItemMask(level, flags, flagCount);
  ReadAutoFocus(in, L"sAutoFocusBeforeLoop", level->sAutoFocusBeforeLoop);
  if (LiteReadLevel tasks{in, L"sParallelExperiment"})
    KV_ParallelExpFromLiteVariant(&level->sParallelExperiment, in);
  level->wsCommandBeforeLoop = ReadText(in, L"wsCommandBeforeLoop");
  level->wsCommandBeforeCapture = ReadText(in, L"wsCommandBeforeCapture");
  level->wsCommandAfterCapture = ReadText(in, L"wsCommandAfterCapture");
  level->wsCommandAfterLoop = ReadText(in, L"wsCommandAfterLoop");
  level->bControlShutter = in->GetBool(L"bControlShutter", false);
  level->bControlLight = in->GetBool(L"bControlLight", false);
  level->bUseQFK = in->GetBool(L"bUseQFK", false);
  level->bUseHWSequencer = in->GetBool(L"bUseHWSequencer", false);
  level->bUseZelRecipe = in->GetBool(L"bUseZelRecipe", false);
  level->bUseIntenzityCorrection = in->GetBool(L"bUseIntenzityCorrection", false);
  // The pair is created only when the first descriptor is stored; the second is read only into an
  // existing pair and otherwise stays zero-filled.
  if (LiteReadLevel first{in, L"pLargeImage"}) {
    level->pLargeImage = kv::detail::NewLargeImagePair();
    if (level->pLargeImage) ReadLargeImage(in, level->pLargeImage[0]);
  }
  if (level->pLargeImage)
    if (LiteReadLevel second{in, L"pLargeImageEx"}) ReadLargeImage(in, level->pLargeImage[1]);
  if (LiteReadLevel dq{in, L"pDQExperiment"}) {
    level->pDQExperiment = new (std::nothrow) SKvExperimentDQ();
    if (level->pDQExperiment) KV_ExperimentDQFromLiteVariant(level->pDQExperiment, in);
  }
  if (LiteReadLevel rd{in, L"pRecordedData"}) {
    level->pRecordedData = new (std::nothrow) SKvRecordedData();
    if (level->pRecordedData) KV_RecordedDataFromLiteVariant(level->pRecordedData, in);
  }
  level->uiRepeatCount = in->GetUInt32(L"uiRepeatCount", 1);
  // Sub-levels come last and are stored unwrapped, directly as the children of ppNextLevelEx.
  ReadSubLevels(in, in->GetUInt32(L"uiNextLevelCount", 0), false, depth, level->ppNextLevelEx,
                level->uiNextLevelCount);
}

}  // namespace

// Reads from the current level at depth 1 and returns KV_OK whenever both pointers are non-null;
// missing parts and failed allocations show only as null pointers and counts that were not raised.
int KV_ExperimentFromLiteVariant(SKvExperiment* level, CKvLiteVariantR* in) {
  if (!level || !in) return KV_ERR_ARGUMENT;
  ReadLevel(level, in, 1);
  return KV_OK;
}

int KV_ExperimentFromLiteRecord(SKvExperiment* level, CKvLiteVariantR* in) {
  if (!level || !in) return KV_ERR_ARGUMENT;
  // Unlike the function above, this one needs the record wrapped in an "SKvExperiment" level;
  // without it the level is left untouched and KV_ERR_INVALID_DATA is returned.
  LiteReadLevel record(in, L"SKvExperiment");
  if (!record) return KV_ERR_INVALID_DATA;
  ReadLevel(level, in, 1);
  return KV_OK;
}
