/*
 * Converts an experiment description (an SKvExperiment and the levels beneath it) into a tree of
 * CKvVariant nodes typed by run-type names such as "RKvExperiment". KV_VariantFromExperiment walks
 * the whole tree through WriteTree, which writes each level with WriteLevel and then recurses into
 * ppNextLevelEx. KV_VariantFromExperimentLevel writes only the top level. WriteLevel hands the
 * loop record to WriteLoop, which picks a loop-specific writer by eType; NE time loops recurse
 * back into WriteTree for their per-period sub-loops. Most helper codec failures are only reported
 * through PrintFailure, while run-type, before-loop autofocus and tree-recursion errors are
 * returned.
 */
#include <vector>

#include "base/failure.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_planes.h"
#include "metadata/recorded_data.h"
#include "metadata/variant_codec_helpers.h"

using kv::detail::AppendNamed;
using kv::detail::IndexName;
using kv::detail::ItemName;

namespace {

// Declared ahead because WriteNETime, defined earlier, recurses into WriteTree for its per-period
// sub-loops.
int WriteTree(CKvVariant* out, const SKvExperiment& level, uint32_t depth);

// Any eType not listed yields nullptr, which WriteLoop treats as a level with no loop record.
const char* LoopRunType(int32_t eType) {
  switch (eType) {
    case KV_EXP_TIME:
      return "RKvExperiment.RKvExpTimeLoop";
    case KV_EXP_XY_POS:
      return "RKvExperiment.RKvExpXYPosLoop";
    case KV_EXP_XY_DISCR:
      return "RKvExperiment.RKvExpXYDiscrLoop";
    case KV_EXP_ZSTACK:
      return "RKvExperiment.RKvExpZStackLoop";
    case KV_EXP_POLAR:
      return "RKvExperiment.RKvExpPolarLoop";
    case KV_EXP_SPECTRAL:
      return "RKvExperiment.RKvExpSpectLoop";
    case KV_EXP_CUSTOM:
      return "RKvExperiment.RKvExpCustomLoop";
    case KV_EXP_NE_TIME:
      return "RKvExperiment.RKvExpNETimeLoop";
    default:
      return nullptr;
  }
}

// A codec failure is reported but not returned, so the caller goes on writing the remaining
// members.
void WriteAutoFocus(CKvVariant& member, const SKvExpAutoFocus& af) {
  if (KV_ExpAutoFocusToVariant(&member, &af) != 0) kv::detail::PrintFailure();
}

// A list member of n entries of one value type, named by `name(i)`.
template <typename T, typename Name>
void WriteEntries(CKvVariant& list, const T* values, uint32_t n, Name name) {
  // A null values pointer writes no entries even when n is nonzero.
  for (uint32_t i = 0; values && i < n; ++i) AppendNamed(list, CKvVariant(values[i]), name(i));
}

// The twelve scalar members a time loop and an NE period share.
void WriteTimeScalars(CKvVariant& v, const SKvExpTimeLoop& t) {
  v.GetItem(L"uiCount").SetUInt32(t.uiCount);
  v.GetItem(L"dStart").SetDouble(t.dStart);
  v.GetItem(L"dPeriod").SetDouble(t.dPeriod);
  v.GetItem(L"dDuration").SetDouble(t.dDuration);
  v.GetItem(L"dMinPeriodDiff").SetDouble(t.dMinPeriodDiff);
  v.GetItem(L"dMaxPeriodDiff").SetDouble(t.dMaxPeriodDiff);
  v.GetItem(L"dAvgPeriodDiff").SetDouble(t.dAvgPeriodDiff);
  v.GetItem(L"wsPhaseName").SetString(CKvStringW(t.wsPhaseName));
  v.GetItem(L"uiLoopType").SetUInt32(t.uiLoopType);
  v.GetItem(L"uiGroup").SetUInt32(t.uiGroup);
  v.GetItem(L"uiStimulationCount").SetUInt32(t.uiStimulationCount);
  v.GetItem(L"bDurationPref").SetBool(t.bDurationPref);
}

// Time loops add two autofocus settings to the shared scalars; NE periods get only the scalars.
void WriteTimeLoop(CKvVariant& v, const SKvExpTimeLoop& t) {
  WriteTimeScalars(v, t);
  WriteAutoFocus(v.GetItem(L"sAutoFocusBeforePeriod"), t.sAutoFocusBeforePeriod);
  WriteAutoFocus(v.GetItem(L"sAutoFocusBeforeCapture"), t.sAutoFocusBeforeCapture);
}

void WriteXYPos(CKvVariant& v, const SKvExpXYPosLoop& xy) {
  const uint32_t n = xy.uiCount;
  v.GetItem(L"uiCount").SetUInt32(n);
  // Every array uses the same uiCount, but a null array adds no entries, so the written lists can
  // differ in length.
  WriteEntries(v.GetItem(L"dPosX"), xy.dPosX, n, ItemName);
  WriteEntries(v.GetItem(L"dPosY"), xy.dPosY, n, ItemName);
  WriteEntries(v.GetItem(L"dPosZ"), xy.dPosZ, n, ItemName);
  WriteEntries(v.GetItem(L"dQFKOffset"), xy.dQFKOffset, n, ItemName);
  WriteEntries(v.GetItem(L"pPosName"), xy.pPosName, n, ItemName);
  v.GetItem(L"bUseZ").SetBool(xy.bUseZ);
  v.GetItem(L"bRelativeXY").SetBool(xy.bRelativeXY);
  v.GetItem(L"dReferenceX").SetDouble(xy.dReferenceX);
  v.GetItem(L"dReferenceY").SetDouble(xy.dReferenceY);
  v.GetItem(L"bRedefineAfterQFK").SetBool(xy.bRedefineAfterQFK);
  v.GetItem(L"bRedefineAfterAutoFocus").SetBool(xy.bRedefineAfterAutoFocus);
  v.GetItem(L"bKeepQFKOn").SetBool(xy.bKeepQFKOn);
  v.GetItem(L"bSplitMultipoints").SetBool(xy.bSplitMultipoints);
  v.GetItem(L"sZDevice").SetString(CKvStringW(xy.sZDevice));
  WriteAutoFocus(v.GetItem(L"sAutoFocusBeforeCapture"), xy.sAutoFocusBeforeCapture);
}

void WriteXYDiscr(CKvVariant& v, const SKvExpXYDiscrLoop& d) {
  v.GetItem(L"uiCount").SetUInt32(d.uiCount);
  WriteEntries(v.GetItem(L"uiRow"), d.uiRow, d.uiCount, ItemName);
  WriteEntries(v.GetItem(L"uiCol"), d.uiCol, d.uiCount, ItemName);
  v.GetItem(L"bUseZ").SetBool(d.bUseZ);
  // Z positions are named with IndexName, while row and column entries use ItemName.
  WriteEntries(v.GetItem(L"dPosZ"), d.dPosZ, d.uiCount, IndexName);
}

void WriteZStack(CKvVariant& v, const SKvExpZStackLoop& z) {
  v.GetItem(L"uiCount").SetUInt32(z.uiCount);
  v.GetItem(L"dZLow").SetDouble(z.dZLow);
  v.GetItem(L"dZLowQFKOffset").SetDouble(z.dZLowQFKOffset);
  v.GetItem(L"dZHigh").SetDouble(z.dZHigh);
  v.GetItem(L"dZHighQFKOffset").SetDouble(z.dZHighQFKOffset);
  v.GetItem(L"dZHome").SetDouble(z.dZHome);
  v.GetItem(L"dZStep").SetDouble(z.dZStep);
  v.GetItem(L"bAbsolute").SetBool(z.bAbsolute);
  v.GetItem(L"bTriggeredPiezo").SetBool(z.bTriggeredPiezo);
  v.GetItem(L"iType").SetInt32(z.iType);
  v.GetItem(L"bZInverted").SetBool(z.bZInverted);
  v.GetItem(L"dReferencePosition").SetDouble(z.dReferencePosition);
  v.GetItem(L"dTIRFPosition").SetDouble(z.dTIRFPosition);
  v.GetItem(L"dTIRFQFKOffset").SetDouble(z.dTIRFQFKOffset);
  v.GetItem(L"bTIRF").SetBool(z.bTIRF);
  v.GetItem(L"sZDevice").SetString(CKvStringW(z.wsZDevice));
  v.GetItem(L"sCommandBeforeCapture").SetString(CKvStringW(z.wsCommandBeforeCapture));
  v.GetItem(L"sCommandAfterCapture").SetString(CKvStringW(z.wsCommandAfterCapture));
}

void WritePolar(CKvVariant& v, const SKvExpPolarLoop& p) {
  v.GetItem(L"uiCount").SetUInt32(p.uiCount);
  v.GetItem(L"dAngleStart").SetDouble(p.dAngleStart);
  v.GetItem(L"dAngleFinish").SetDouble(p.dAngleFinish);
  v.GetItem(L"bSceneRotates").SetBool(p.bSceneRotates);
}

// The channels follow the plane list (its count); per-channel arrays
// shorter than the list give reset entries.
void WriteSpectral(CKvVariant& v, const SKvExpSpectLoop& s) {
  v.GetItem(L"uiCount").SetUInt32(s.uiCount);
  // Stored as an int32 of 0 or 1 rather than as a bool.
  v.GetItem(L"bMergeCameras").SetInt32(s.bMergeCameras ? 1 : 0);
  // Without a plane list, only the count and merge flag are written, even if per-channel arrays
  // are set.
  if (!s.pPlanes) return;
  if (KV_ExpPlanesToVariant(&v.GetItem(L"pPlanes"), s.pPlanes) != 0) kv::detail::PrintFailure();
  // The channel loop runs over the plane count, not uiCount. For example, with 3 planes, uiCount 2
  // and pAutoFocus set, entries 0 and 1 come from the arrays, while entry 2 gets a reset
  // autofocus, empty commands and a Z position of 0.
  const uint32_t planes = KV_ExpPlanesCount(s.pPlanes);
  for (uint32_t i = 0; i < planes; ++i) {
    const bool held = i < s.uiCount;
    CKvVariant desc;
    if (KV_ExpPlaneDescToVariant(&desc, s.pPlanes, i) != 0) kv::detail::PrintFailure();
    AppendNamed(v.GetItem(L"pPlaneDesc"), desc, IndexName(i));
    // A fresh reset autofocus is built on each pass and is used when the channel is past uiCount
    // or pAutoFocus is null.
    SKvExpAutoFocus reset;
    KV_ExpAutoFocusReset(&reset);
    CKvVariant af;
    WriteAutoFocus(af, held && s.pAutoFocus ? s.pAutoFocus[i] : reset);
    AppendNamed(v.GetItem(L"pAutoFocus"), af, IndexName(i));
    // Returns entry i only when the channel is held and the array is non-null; otherwise it
    // returns an empty string.
    const auto text = [&](const CKvStringW* texts) {
      return held && texts ? texts[i] : CKvStringW();
    };
    AppendNamed(v.GetItem(L"szCommandBeforeCapture"), CKvVariant(text(s.wsCommandBeforeCapture)),
                IndexName(i));
    AppendNamed(v.GetItem(L"szCommandAfterCapture"), CKvVariant(text(s.wsCommandAfterCapture)),
                IndexName(i));
    const kv_int32 z = held && s.pZStackPos ? s.pZStackPos[i] : 0;
    AppendNamed(v.GetItem(L"pZStackPos"), CKvVariant(z), IndexName(i));
  }
}

void WriteNETime(CKvVariant& v, const SKvExpNETimeLoop& ne, uint32_t depth) {
  v.GetItem(L"uiCount").SetUInt32(ne.uiCount);
  v.GetItem(L"uiPeriodCount").SetUInt32(ne.uiPeriodCount);
  WriteAutoFocus(v.GetItem(L"sAutoFocusBeforePeriod"), ne.sAutoFocusBeforePeriod);
  WriteAutoFocus(v.GetItem(L"sAutoFocusBeforeCapture"), ne.sAutoFocusBeforeCapture);
  // One period variant is filled and appended for every period; when pPeriod is null, it is
  // appended with no scalars set.
  CKvVariant period(CKvRunType("RKvExperiment.RKvExpTimeLoop"));
  for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
    if (ne.pPeriod) WriteTimeScalars(period, ne.pPeriod[p]);
    AppendNamed(v.GetItem(L"pPeriod"), period, IndexName(p));
    // A null command array gives an empty string for every period.
    const auto text = [&](const CKvStringW* texts) { return texts ? texts[p] : CKvStringW(); };
    AppendNamed(v.GetItem(L"szCommandBeforePeriod"), CKvVariant(text(ne.wsCommandBeforePeriod)),
                IndexName(p));
    AppendNamed(v.GetItem(L"szCommandAfterPeriod"), CKvVariant(text(ne.wsCommandAfterPeriod)),
                IndexName(p));
    // A null validity array marks every period as valid.
    AppendNamed(v.GetItem(L"pPeriodValid"), CKvVariant(!ne.pPeriodValid || ne.pPeriodValid[p]),
                IndexName(p));
    // This is the last step of the period, so skipping it drops only the sub-loop list.
    if (!ne.pSubLoops) continue;
    // Each period gets its own list, named by the period index, that holds its sub-levels.
    CKvVariant* list = v.GetItem(L"pSubLoops").AddItem(CKvVariant(CKvRunType("CKvListVariant")));
    list->SetName(IndexName(p));
    const SKvSubLoopsDefinition& def = ne.pSubLoops[p];
    // Null sub-level pointers are skipped, so a list can hold fewer than uiNextLevelCount
    // children.
    for (uint32_t i = 0; def.ppNextLevelEx && i < def.uiNextLevelCount; ++i) {
      if (!def.ppNextLevelEx[i]) continue;
      // Sub-levels sit one level deeper than this loop's level. Their errors are printed rather
      // than returned, so one failing sub-level does not stop the others; its child slot has
      // already been added.
      if (WriteTree(list->AddItem(CKvVariant()), *def.ppNextLevelEx[i], depth + 1) != 0)
        kv::detail::PrintFailure();
    }
  }
}

// Builds an RKvLIDesc node and appends it to the list. Stitch and valid are stored as int32 values
// of 0 or 1.
void WriteLargeImage(CKvVariant& list, const SKvLIDesc& d) {
  CKvVariant v(CKvRunType("RKvExperiment.RKvLIDesc"));
  v.GetItem(L"iMethod").SetInt32(d.iMethod);
  v.GetItem(L"iXFields").SetInt32(d.iXFields);
  v.GetItem(L"iYFields").SetInt32(d.iYFields);
  v.GetItem(L"dXmm").SetDouble(d.dXmm);
  v.GetItem(L"dYmm").SetDouble(d.dYmm);
  v.GetItem(L"bStitch").SetInt32(d.bStitch ? 1 : 0);
  v.GetItem(L"bValid").SetInt32(d.bValid ? 1 : 0);
  v.GetItem(L"bControlShutter").SetBool(d.bControlShutter);
  v.GetItem(L"dOverlap").SetDouble(d.dOverlap);
  v.GetItem(L"uiOrder").SetUInt32(d.uiOrder);
  v.GetItem(L"uiStitchingChannel").SetUInt32(d.uiStitchingChannel);
  v.GetItem(L"sPattern").SetString(CKvStringW(d.sPattern));
  v.GetItem(L"sCamera").SetString(CKvStringW(d.sCamera));
  list.AddItem(v);
}

// The text as 32-bit little-endian character codes and one zero code.
CKvByteArray CodesOf(const CKvStringW& text) {
  // The count includes the terminating zero. For example, a 2-character text gives count 3 and 12
  // bytes; a character code 0x41 becomes bytes 41 00 00 00.
  const uint32_t count = uint32_t(text.GetLength()) + 1;
  std::vector<uint8_t> bytes(uint64_t(count) * 4);
  // Stopping at i + 1 < count leaves the last four bytes at the zero the vector was initialized
  // with.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const uint32_t code = uint32_t(text[i]);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(code >> (8 * b));
  }
  return CKvByteArray(bytes.data(), bytes.size(), 1024);
}

// Loop parameters: one child of uLoopPars, without a value for a level
// that has no loop record.
void WriteLoop(CKvVariant& pars, const SKvExperiment& level, uint32_t depth) {
  // The child is added before the run type is checked, so a level without a loop record still
  // takes up one value-less slot.
  CKvVariant* loop = pars.AddItem(CKvVariant());
  const char* runType = LoopRunType(level.eType);
  if (!runType) return;
  {
    kv::detail::TypeChangeScope typeChange(loop);
    // On failure, the error is printed and the child is left with no members.
    if (loop->SetRunType(CKvRunType(runType)) != 0) return kv::detail::PrintFailure();
  }
  const UKvExpParams& u = level.uLoopPars;
  // Has no default branch, because an unknown eType has already returned at the run-type lookup.
  switch (level.eType) {
    case KV_EXP_TIME:
      WriteTimeLoop(*loop, u.sTimeLoop);
      break;
    case KV_EXP_XY_POS:
      WriteXYPos(*loop, u.sXYPosLoop);
      break;
    case KV_EXP_XY_DISCR:
      WriteXYDiscr(*loop, u.sXYDiscrLoop);
      break;
    case KV_EXP_ZSTACK:
      WriteZStack(*loop, u.sZStackLoop);
      break;
    case KV_EXP_POLAR:
      WritePolar(*loop, u.sPolarLoop);
      break;
    case KV_EXP_SPECTRAL:
      WriteSpectral(*loop, u.sSpectLoop);
      break;
    case KV_EXP_CUSTOM:
      loop->GetItem(L"uiCount").SetUInt32(u.sCustomLoop.uiCount);
      // The description is written only when its pointer is set.
      if (u.sCustomLoop.wsDescription)
        loop->GetItem(L"wsDescription").SetString(*u.sCustomLoop.wsDescription);
      break;
    case KV_EXP_NE_TIME:
      WriteNETime(*loop, u.sNETimeLoop, depth);
      break;
  }
}

// Writes one level's own members and its loop record; the repeat count and child levels are added
// by WriteTree.
int WriteLevel(CKvVariant* out, const SKvExperiment& level, uint32_t depth) {
  {
    kv::detail::TypeChangeScope typeChange(out);
    out->Clear();
    // A SetRunType failure is returned before any member is written.
    if (const int r = out->SetRunType(CKvRunType("RKvExperiment")); r != 0) return r;
  }
  out->GetItem(L"eType").SetUInt32(uint32_t(level.eType));
  out->GetItem(L"wsApplicationDesc").SetString(level.wsApplicationDesc);
  out->GetItem(L"wsUserDesc").SetString(level.wsUserDesc);
  // Stored as a byte array of 32-bit character codes built by CodesOf, not as a string.
  out->GetItem(L"aMeasProbesBase64").SetByteArray(CodesOf(level.aMeasProbesBase64));
  out->GetItem(L"wsCameraName").SetString(level.wsCameraName);
  CKvVariant& mask = out->GetItem(L"pItemValid");
  // The mask length is read through the union's generic view (sGenericLoop.uiCount) whatever the
  // eType. A null mask gives an empty list rather than no member.
  if (level.pItemValid)
    WriteEntries(mask, level.pItemValid, level.uLoopPars.sGenericLoop.uiCount, IndexName);
  else
    mask.MakeEmptyList();
  WriteLoop(out->GetItem(L"uLoopPars"), level, depth);
  out->GetItem(L"wsCommandBeforeLoop").SetString(level.wsCommandBeforeLoop);
  out->GetItem(L"wsCommandBeforeCapture").SetString(level.wsCommandBeforeCapture);
  out->GetItem(L"wsCommandAfterCapture").SetString(level.wsCommandAfterCapture);
  out->GetItem(L"wsCommandAfterLoop").SetString(level.wsCommandAfterLoop);
  out->GetItem(L"bControlShutter").SetBool(level.bControlShutter);
  out->GetItem(L"bUseQFK").SetBool(level.bUseQFK);
  out->GetItem(L"bUseHWSequencer").SetBool(level.bUseHWSequencer);
  out->GetItem(L"bUseZelRecipe").SetBool(level.bUseZelRecipe);
  out->GetItem(L"bUseIntenzityCorrection").SetBool(level.bUseIntenzityCorrection);
  out->GetItem(L"bControlLight").SetBool(level.bControlLight);
  // pLargeImage is read as two records: element 0 goes to pLargeImage and element 1 to
  // pLargeImageEx.
  if (level.pLargeImage) {
    WriteLargeImage(out->GetItem(L"pLargeImage"), level.pLargeImage[0]);
    WriteLargeImage(out->GetItem(L"pLargeImageEx"), level.pLargeImage[1]);
  }
  // The results of the DQ, recorded-data and parallel codecs are ignored; only the before-loop
  // autofocus result is returned.
  if (level.pDQExperiment)
    KV_ExperimentDQToVariant(&out->GetItem(L"pDQExperiment"), level.pDQExperiment);
  if (level.pRecordedData)
    KV_RecordedDataToVariant(&out->GetItem(L"pRecordedData"), level.pRecordedData);
  if (const int r = KV_ExpAutoFocusToVariant(&out->GetItem(L"sAutoFocusBeforeLoop"),
                                             &level.sAutoFocusBeforeLoop);
      r != 0)
    return r;
  KV_ParallelExpToVariant(&out->GetItem(L"sParallelExperiment"), &level.sParallelExperiment);
  return 0;
}

// Levels past the depth cap are not written: -9.
int WriteTree(CKvVariant* out, const SKvExperiment& level, uint32_t depth) {
  // Depth starts at 1 at the root, so levels 1 through KV_EXP_MAX_DEPTH are written.
  if (depth > KV_EXP_MAX_DEPTH) return KV_ERR_INVALID_DATA;
  if (const int r = WriteLevel(out, level, depth); r != 0) return r;
  // The repeat count is written only in tree form, never by the single-level entry point.
  out->GetItem(L"uiRepeatCount").SetUInt32(level.uiRepeatCount);
  // Null children are skipped. The first child error stops the walk and is returned, leaving the
  // earlier children in place.
  for (uint32_t i = 0; level.ppNextLevelEx && i < level.uiNextLevelCount; ++i) {
    if (!level.ppNextLevelEx[i]) continue;
    CKvVariant* child = out->GetItem(L"ppNextLevelEx").AddItem(CKvVariant());
    if (const int r = WriteTree(child, *level.ppNextLevelEx[i], depth + 1); r != 0) return r;
  }
  return 0;
}

}  // namespace

int KV_VariantFromExperimentLevel(CKvVariant* out, const SKvExperiment* level) {
  if (!out || !level) return KV_ERR_ARGUMENT;
  // Writes the root alone at depth 1, without children or a repeat count, though NE time sub-loops
  // still recurse.
  return WriteLevel(out, *level, 1);
}

int KV_VariantFromExperiment(CKvVariant* out, const SKvExperiment* level) {
  if (!out || !level) return KV_ERR_ARGUMENT;
  // Writes the root and every reachable level beneath it.
  return WriteTree(out, *level, 1);
}
