/*
 * Serialises one experiment level and its sub-tree into the lite variant writer as nested named
 * members. Both public entry points start WriteLevel at depth 1, and KV_ExperimentToLiteRecord
 * first opens a "SKvExperiment" level around it. WriteLevel writes the level's scalars and item
 * flags, then the loop parameters chosen by WriteLoop from eType, then the optional records, and
 * last the sub-levels through WriteSubLevels, which calls WriteLevel again one depth deeper.
 * Writes made while a LiteWriteLevel is alive go inside the level it names; when the guard tests
 * false, that level's contents are skipped.
 */
#include <algorithm>
#include <new>
#include <vector>

#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_planes.h"
#include "metadata/lite_codec_helpers.h"
#include "metadata/picture_planes.h"
#include "metadata/recorded_data.h"

using kv::detail::ElementOrZero;
using kv::detail::LiteWriteLevel;

namespace {

// Declared ahead because WriteSubLevels, and through it WriteNETime, recurse into WriteLevel
// before its definition.
void WriteLevel(CKvLiteVariantW* out, const SKvExperiment& level, uint32_t depth);

// One byte per flag; left out when there is no memory for the bytes.
void WriteFlags(CKvLiteVariantW* out, const bool* flags, uint32_t count, const wchar_t* name) {
  std::vector<uint8_t> bytes;
  try {
    // resize can throw std::bad_alloc for a large count; the early return below drops the whole
    // member rather than writing part of it.
    bytes.resize(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Each flag becomes exactly one byte, 0 or 1. flags must hold at least count entries.
  for (uint32_t i = 0; i < count; ++i) bytes[i] = flags[i] ? 1 : 0;
  const uint64_t size = count;
  // AddBytes takes a 64-bit size, so the count is widened first.
  out->AddBytes(bytes.data(), size, name);
}

void WriteAutoFocus(CKvLiteVariantW* out, const SKvExpAutoFocus& af, const wchar_t* name) {
  // The autofocus record is written inside its own named level; if that level cannot be opened,
  // nothing of the record is written.
  if (LiteWriteLevel level{out, name}) KV_ExpAutoFocusToLiteVariant(out, &af);
}

void WriteLargeImage(CKvLiteVariantW* out, const SKvLIDesc& d, const wchar_t* name) {
  // Members follow in a fixed order under the one named level.
  LiteWriteLevel level(out, name);
  if (!level) return;
  out->AddInt32(d.iMethod, L"iMethod");
  out->AddInt32(d.iXFields, L"iXFields");
  out->AddInt32(d.iYFields, L"iYFields");
  out->AddDouble(d.dXmm, L"dXmm");
  out->AddDouble(d.dYmm, L"dYmm");
  out->AddBool(d.bStitch, L"bStitch");
  out->AddBool(d.bValid, L"bValid");
  out->AddBool(d.bControlShutter, L"bControlShutter");
  out->AddDouble(d.dOverlap, L"dOverlap");
  out->AddUInt32(d.uiOrder, L"uiOrder");
  out->AddUInt32(d.uiStitchingChannel, L"uiStitchingChannel");
  out->AddString(d.sPattern, L"sPattern");
  out->AddString(d.sCamera, L"sCamera");
}

// Sub-levels as unnamed children, in index order. A null entry becomes an
// unnamed item that is no level, so the levels after it keep their indexes.
// NE period lists wrap each level in one more level "SKvExperiment". None
// below the depth cap, which the reader would not read.
void WriteSubLevels(CKvLiteVariantW* out, SKvExperiment* const* levels, uint32_t count,
                    bool wrapped, uint32_t depth) {
  // The root is depth 1, so levels at depths 1 through KV_EXP_MAX_DEPTH are written. A level at
  // the cap writes no ppNextLevelEx member at all, even when it has sub-levels.
  if (depth >= KV_EXP_MAX_DEPTH) return;
  LiteWriteLevel list(out, L"ppNextLevelEx");
  // The guard is tested on every pass, so a list level that cannot be opened writes no entries.
  for (uint32_t i = 0; list && i < count; ++i) {
    if (!levels[i]) {
      out->AddBool(false, L"");
      continue;
    }
    // Each sub-level gets its own unnamed child level, and the level's members go inside it.
    LiteWriteLevel child(out, L"");
    if (!child) continue;
    if (!wrapped) {
      WriteLevel(out, *levels[i], depth + 1);
    } else if (LiteWriteLevel record{out, L"SKvExperiment"}) {
      WriteLevel(out, *levels[i], depth + 1);
    }
  }
}

// A plain time loop writes fewer members than an NE period: no group, stimulation count, loop
// type, phase name or before-period autofocus.
void WriteTimeLoop(CKvLiteVariantW* out, const SKvExpTimeLoop& t) {
  out->AddUInt32(t.uiCount, L"uiCount");
  out->AddDouble(t.dStart, L"dStart");
  out->AddDouble(t.dPeriod, L"dPeriod");
  out->AddDouble(t.dDuration, L"dDuration");
  out->AddBool(t.bDurationPref, L"bDurationPref");
  out->AddDouble(t.dMaxPeriodDiff, L"dMaxPeriodDiff");
  out->AddDouble(t.dMinPeriodDiff, L"dMinPeriodDiff");
  out->AddDouble(t.dAvgPeriodDiff, L"dAvgPeriodDiff");
  WriteAutoFocus(out, t.sAutoFocusBeforeCapture, L"sAutoFocusBeforeCapture");
}

// Writes one NE period entry. On top of the time-loop members it writes the group, stimulation
// count, loop type, phase name and the before-period autofocus.
void WritePeriod(CKvLiteVariantW* out, const SKvExpTimeLoop& t) {
  out->AddUInt32(t.uiCount, L"uiCount");
  out->AddDouble(t.dStart, L"dStart");
  out->AddDouble(t.dPeriod, L"dPeriod");
  out->AddDouble(t.dDuration, L"dDuration");
  out->AddUInt32(t.uiGroup, L"uiGroup");
  out->AddUInt32(t.uiStimulationCount, L"uiStimulationCount");
  out->AddBool(t.bDurationPref, L"bDurationPref");
  out->AddUInt32(t.uiLoopType, L"uiLoopType");
  out->AddDouble(t.dMaxPeriodDiff, L"dMaxPeriodDiff");
  out->AddDouble(t.dMinPeriodDiff, L"dMinPeriodDiff");
  out->AddDouble(t.dAvgPeriodDiff, L"dAvgPeriodDiff");
  out->AddString(t.wsPhaseName, L"wsPhaseName");
  WriteAutoFocus(out, t.sAutoFocusBeforeCapture, L"sAutoFocusBeforeCapture");
  WriteAutoFocus(out, t.sAutoFocusBeforePeriod, L"sAutoFocusBeforePeriod");
}

void WriteTexts(CKvLiteVariantW* out, const CKvStringW* texts, uint32_t count,
                const wchar_t* name) {
  // A null array writes no member. Otherwise texts must hold count entries, each written as an
  // unnamed string in index order.
  if (!texts) return;
  LiteWriteLevel list(out, name);
  for (uint32_t i = 0; list && i < count; ++i) out->AddString(texts[i].GetString(), L"");
}

// The period count n sizes every per-period array. Each array is written only when it is present
// and must then hold n entries.
void WriteNETime(CKvLiteVariantW* out, const SKvExpNETimeLoop& ne, uint32_t depth) {
  const uint32_t n = ne.uiPeriodCount;
  out->AddUInt32(ne.uiCount, L"uiCount");
  out->AddUInt32(n, L"uiPeriodCount");
  // pPeriod is written only when there are periods and the array exists; each period becomes one
  // unnamed child.
  if (n != 0 && ne.pPeriod) {
    LiteWriteLevel periods(out, L"pPeriod");
    for (uint32_t p = 0; periods && p < n; ++p)
      if (LiteWriteLevel child{out, L""}) WritePeriod(out, ne.pPeriod[p]);
  }
  if (n != 0) {
    WriteTexts(out, ne.wsCommandAfterPeriod, n, L"wsCommandAfterPeriod");
    WriteTexts(out, ne.wsCommandBeforePeriod, n, L"wsCommandBeforePeriod");
    // A null validity array writes no member here.
    if (ne.pPeriodValid) WriteFlags(out, ne.pPeriodValid, n, L"pPeriodValid");
  }
  // One unnamed entry per period, holding that period's sub-level count and, when it has levels, a
  // wrapped sub-level list. The NE level's own depth is passed on, so the period levels count as
  // one level below it.
  if (n != 0 && ne.pSubLoops) {
    LiteWriteLevel lists(out, L"pSubLoops");
    for (uint32_t p = 0; lists && p < n; ++p) {
      LiteWriteLevel child(out, L"");
      if (!child) continue;
      const SKvSubLoopsDefinition& def = ne.pSubLoops[p];
      out->AddUInt32(def.uiNextLevelCount, L"uiNextLevelCount");
      if (def.uiNextLevelCount != 0 && def.ppNextLevelEx)
        WriteSubLevels(out, def.ppNextLevelEx, def.uiNextLevelCount, true, depth);
    }
  }
  WriteAutoFocus(out, ne.sAutoFocusBeforeCapture, L"sAutoFocusBeforeCapture");
  WriteAutoFocus(out, ne.sAutoFocusBeforePeriod, L"sAutoFocusBeforePeriod");
}

// The scalar members come first. Then a Points list with uiCount unnamed entries, each holding the
// four coordinates and the name of one position.
void WriteXYPos(CKvLiteVariantW* out, const SKvExpXYPosLoop& xy) {
  out->AddUInt32(xy.uiCount, L"uiCount");
  out->AddBool(xy.bRelativeXY, L"bRelativeXY");
  out->AddDouble(xy.dReferenceX, L"dReferenceX");
  out->AddDouble(xy.dReferenceY, L"dReferenceY");
  out->AddBool(xy.bRedefineAfterQFK, L"bRedefineAfterQFK");
  out->AddBool(xy.bRedefineAfterAutoFocus, L"bRedefineAfterAutoFocus");
  out->AddBool(xy.bKeepQFKOn, L"bKeepQFKOn");
  out->AddBool(xy.bSplitMultipoints, L"bSplitMultipoints");
  out->AddBool(xy.bUseZ, L"bUseZ");
  out->AddString(xy.sZDevice, L"sZDevice");
  WriteAutoFocus(out, xy.sAutoFocusBeforeCapture, L"sAFBefore");
  // The Points level is opened even when uiCount is 0, which gives an empty list.
  LiteWriteLevel points(out, L"Points");
  for (uint32_t i = 0; points && i < xy.uiCount; ++i) {
    LiteWriteLevel point(out, L"");
    if (!point) continue;
    out->AddDouble(ElementOrZero(xy.dQFKOffset, i), L"dQFKOffset");
    out->AddDouble(ElementOrZero(xy.dPosX, i), L"dPosX");
    out->AddDouble(ElementOrZero(xy.dPosY, i), L"dPosY");
    out->AddDouble(ElementOrZero(xy.dPosZ, i), L"dPosZ");
    // A null name array writes an empty name for every point. The name goes under the member
    // "dPosName".
    out->AddString(xy.pPosName ? xy.pPosName[i].GetString() : L"", L"dPosName");
  }
}

// The Z stack has no per-item arrays, only scalar members and three texts.
void WriteZStack(CKvLiteVariantW* out, const SKvExpZStackLoop& z) {
  out->AddUInt32(z.uiCount, L"uiCount");
  out->AddBool(z.bAbsolute, L"bAbsolute");
  out->AddBool(z.bTriggeredPiezo, L"bTriggeredPiezo");
  out->AddBool(z.bZInverted, L"bZInverted");
  out->AddDouble(z.dReferencePosition, L"dReferencePosition");
  out->AddDouble(z.dTIRFPosition, L"dTIRFPosition");
  out->AddDouble(z.dTIRFQFKOffset, L"dTIRFQFKOffset");
  out->AddBool(z.bTIRF, L"bTIRF");
  out->AddDouble(z.dZHigh, L"dZHigh");
  out->AddDouble(z.dZHome, L"dZHome");
  out->AddDouble(z.dZLow, L"dZLow");
  out->AddDouble(z.dZStep, L"dZStep");
  out->AddInt32(z.iType, L"iType");
  out->AddString(z.wsCommandAfterCapture, L"wsCommandAfterCapture");
  out->AddString(z.wsCommandBeforeCapture, L"wsCommandBeforeCapture");
  out->AddString(z.wsZDevice, L"wsZDevice");
}

// The pPlanes member is written only when the loop has a plane list.
void WriteSpectral(CKvLiteVariantW* out, const SKvExpSpectLoop& s) {
  if (s.pPlanes)
    if (LiteWriteLevel planes{out, L"pPlanes"}) KV_LiteVariantFromPicturePlanes(out, s.pPlanes);
  // bMergeCameras is written whether or not the loop has planes.
  out->AddBool(s.bMergeCameras, L"bMergeCameras");
  // Without a plane list there are no points to write.
  if (!s.pPlanes) return;
  // One point per plane; per-channel arrays shorter than the plane list
  // give reset entries.
  const uint32_t planes = kv::detail::PlaneCount(s.pPlanes);
  // The number of points comes from the plane list, not from uiCount.
  LiteWriteLevel points(out, L"Points");
  for (uint32_t i = 0; points && i < planes; ++i) {
    LiteWriteLevel point(out, L"");
    if (!point) continue;
    // held is true for planes within uiCount. With 4 planes and uiCount 2, points 2 and 3 get a
    // reset autofocus record, empty commands and a Z position of 0.
    const bool held = i < s.uiCount;
    // The reset record is rebuilt for each point and used when the plane is past uiCount or the
    // autofocus array is null.
    SKvExpAutoFocus af;
    KV_ExpAutoFocusReset(&af);
    WriteAutoFocus(out, held && s.pAutoFocus ? s.pAutoFocus[i] : af, L"pAutoFocus");
    // The description of plane i is written in the version 1.1 form under its own level.
    if (LiteWriteLevel desc{out, L"pPlaneDesc"})
      KV_LiteVariantFromPicturePlaneDescV1_1(out, s.pPlanes, i);
    // Gives an empty text for a plane past uiCount or a null text array.
    const auto text = [&](const CKvStringW* texts) {
      return held && texts ? texts[i].GetString() : L"";
    };
    out->AddString(text(s.wsCommandAfterCapture), L"wsCommandAfterCapture");
    out->AddString(text(s.wsCommandBeforeCapture), L"wsCommandBeforeCapture");
    out->AddInt32(held ? ElementOrZero(s.pZStackPos, i) : 0, L"pZStackPos");
  }
}

// Picks the parameter writer from eType. Every type without its own writer falls to the default
// branch.
void WriteLoop(CKvLiteVariantW* out, const SKvExperiment& level, uint32_t depth) {
  const UKvExpParams& u = level.uLoopPars;
  switch (level.eType) {
    case KV_EXP_TIME:
      return WriteTimeLoop(out, u.sTimeLoop);
    case KV_EXP_NE_TIME:
      return WriteNETime(out, u.sNETimeLoop, depth);
    case KV_EXP_XY_POS:
      return WriteXYPos(out, u.sXYPosLoop);
    case KV_EXP_ZSTACK:
      return WriteZStack(out, u.sZStackLoop);
    case KV_EXP_SPECTRAL:
      return WriteSpectral(out, u.sSpectLoop);
    default:
      // Other loop types write only the shared count, read through the union's generic view.
      out->AddUInt32(u.sGenericLoop.uiCount, L"uiCount");
  }
}

// Writes the members of one level in a fixed order. Sub-levels come last, after their count.
void WriteLevel(CKvLiteVariantW* out, const SKvExperiment& level, uint32_t depth) {
  // The signed eType is written as unsigned.
  out->AddUInt32(uint32_t(level.eType), L"eType");
  out->AddString(level.wsApplicationDesc.GetString(), L"wsApplicationDesc");
  out->AddString(level.wsUserDesc.GetString(), L"wsUserDesc");
  out->AddString(level.aMeasProbesBase64.GetString(), L"aMeasProbesBase64");
  out->AddString(level.wsCameraName.GetString(), L"wsCameraName");
  // The flag count is the loop's shared uiCount, read through the generic view, so pItemValid must
  // hold that many flags.
  if (level.pItemValid)
    WriteFlags(out, level.pItemValid, level.uLoopPars.sGenericLoop.uiCount, L"pItemValid");
  // The loop parameters sit inside a "uLoopPars" level.
  if (LiteWriteLevel pars{out, L"uLoopPars"}) WriteLoop(out, level, depth);
  WriteAutoFocus(out, level.sAutoFocusBeforeLoop, L"sAutoFocusBeforeLoop");
  if (LiteWriteLevel tasks{out, L"sParallelExperiment"})
    KV_ParallelExpToLiteVariant(out, &level.sParallelExperiment);
  out->AddString(level.wsCommandBeforeLoop.GetString(), L"wsCommandBeforeLoop");
  out->AddString(level.wsCommandBeforeCapture.GetString(), L"wsCommandBeforeCapture");
  out->AddString(level.wsCommandAfterCapture.GetString(), L"wsCommandAfterCapture");
  out->AddString(level.wsCommandAfterLoop.GetString(), L"wsCommandAfterLoop");
  out->AddBool(level.bControlShutter, L"bControlShutter");
  out->AddBool(level.bControlLight, L"bControlLight");
  out->AddBool(level.bUseQFK, L"bUseQFK");
  out->AddBool(level.bUseHWSequencer, L"bUseHWSequencer");
  out->AddBool(level.bUseZelRecipe, L"bUseZelRecipe");
  out->AddBool(level.bUseIntenzityCorrection, L"bUseIntenzityCorrection");
  // pLargeImage points to a pair of descriptors. Entry 0 is written as "pLargeImage" and entry 1
  // as "pLargeImageEx".
  if (level.pLargeImage) {
    WriteLargeImage(out, level.pLargeImage[0], L"pLargeImage");
    WriteLargeImage(out, level.pLargeImage[1], L"pLargeImageEx");
  }
  // The DQ and recorded-data records are written only when present, each in its own level.
  if (level.pDQExperiment)
    if (LiteWriteLevel dq{out, L"pDQExperiment"})
      KV_ExperimentDQToLiteVariant(out, level.pDQExperiment);
  if (level.pRecordedData)
    if (LiteWriteLevel rd{out, L"pRecordedData"})
      KV_RecordedDataToLiteVariant(out, level.pRecordedData);
  out->AddUInt32(level.uiRepeatCount, L"uiRepeatCount");
  // The count is written even when ppNextLevelEx is null, so a non-zero count may come with no
  // list.
  out->AddUInt32(level.uiNextLevelCount, L"uiNextLevelCount");
  if (level.uiNextLevelCount != 0 && level.ppNextLevelEx)
    WriteSubLevels(out, level.ppNextLevelEx, level.uiNextLevelCount, false, depth);
}

}  // namespace

// Writes the root's members at the writer's current position, with no enclosing level. A null
// argument gives KV_ERR_ARGUMENT and writes nothing.
int KV_LiteVariantFromExperiment(CKvLiteVariantW* out, const SKvExperiment* level) {
  if (!out || !level) return KV_ERR_ARGUMENT;
  WriteLevel(out, *level, 1);
  return KV_OK;
}

// Same as above, but wrapped in a "SKvExperiment" level. KV_ERR_INVALID_DATA means that level
// could not be opened and nothing was written.
int KV_ExperimentToLiteRecord(CKvLiteVariantW* out, const SKvExperiment* level) {
  if (!out || !level) return KV_ERR_ARGUMENT;
  LiteWriteLevel record(out, L"SKvExperiment");
  if (!record) return KV_ERR_INVALID_DATA;
  WriteLevel(out, *level, 1);
  return KV_OK;
}
