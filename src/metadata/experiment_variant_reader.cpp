/*
 * Reads an experiment level or a whole tree from the generic variant form.
 * KV_ExperimentLevelFromVariant reads one level with ReadLevel. KV_ExperimentFromVariant uses
 * ReadTree, which adds the repeat count and the sub-levels, recursing down to KV_EXP_MAX_DEPTH.
 * ReadLevel checks the run type, resets the level, reads its scalars and item mask, reads the loop
 * through ReadLoop's dispatch on eType, then the autofocus and parallel records (whose failure
 * aborts), and then the optional records. Per-item arrays are sized to the smallest count their
 * lists and stored count agree on. Disagreements go to PrintFailure rather than failing, and
 * sub-levels that fail are deleted and left out.
 */
#include <algorithm>
#include <new>
#include <vector>

#include "base/failure.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/experiment_internal.h"
#include "metadata/experiment_planes.h"
#include "metadata/recorded_data.h"
#include "metadata/variant_codec_helpers.h"

using kv::detail::AllocZeroed;
using kv::detail::EntryCount;
using kv::detail::FreeArray;
using kv::detail::HasValue;
using kv::detail::StoreMemberText;

namespace {

// The run type that ReadLevel requires of every level record, and that ReadTree checks on each
// sub-level entry.
constexpr const char* kLevelRunType = "RKvExperiment";

// Declared ahead because ReadLevel, through ReadLoop and ReadNETime, reaches ReadPeriodLevels,
// which calls ReadTree.
int ReadTree(SKvExperiment* level, const CKvVariant& in, uint32_t depth);

void ReadAutoFocus(SKvExpAutoFocus& af, const CKvVariant& member) {
  // A failure is reported, and reading goes on with whatever the autofocus reader left.
  if (KV_ExpAutoFocusFromVariant(&af, &member) != 0) kv::detail::PrintFailure();
}

// Entry i of a list member, or the shared empty variant.
const CKvVariant& Entry(const CKvVariant& list, uint32_t i) {
  return list.GetItemAt(int(i));
}

// Shared by the time loop and the NE periods. NE periods use only this part, so their autofocus
// records are not read.
void ReadTimeScalars(SKvExpTimeLoop& t, const CKvVariant& v) {
  t.uiCount = v.GetItem(L"uiCount").GetUInt32();
  t.dStart = v.GetItem(L"dStart").GetDouble();
  t.dPeriod = v.GetItem(L"dPeriod").GetDouble();
  t.dDuration = v.GetItem(L"dDuration").GetDouble();
  t.dMinPeriodDiff = v.GetItem(L"dMinPeriodDiff").GetDouble();
  t.dMaxPeriodDiff = v.GetItem(L"dMaxPeriodDiff").GetDouble();
  t.dAvgPeriodDiff = v.GetItem(L"dAvgPeriodDiff").GetDouble();
  StoreMemberText(t.wsPhaseName, v.GetItem(L"wsPhaseName"));
  t.uiLoopType = v.GetItem(L"uiLoopType").GetUInt32();
  t.uiGroup = v.GetItem(L"uiGroup").GetUInt32();
  t.uiStimulationCount = v.GetItem(L"uiStimulationCount").GetUInt32();
  t.bDurationPref = v.GetItem(L"bDurationPref").GetBool();
}

void ReadTimeLoop(SKvExpTimeLoop& t, const CKvVariant& v) {
  ReadTimeScalars(t, v);
  ReadAutoFocus(t.sAutoFocusBeforePeriod, v.GetItem(L"sAutoFocusBeforePeriod"));
  ReadAutoFocus(t.sAutoFocusBeforeCapture, v.GetItem(L"sAutoFocusBeforeCapture"));
}

// The smaller of the stored count and the entries present, reporting a
// disagreement.
uint32_t AgreedCount(uint32_t entries, uint32_t stored) {
  // With 3 entries and a stored count of 5, this reports the mismatch and returns 3.
  if (entries != stored) kv::detail::PrintFailure();
  return std::min(entries, stored);
}

void ReadXYPos(SKvExpXYPosLoop& xy, const CKvVariant& v) {
  const CKvVariant& x = v.GetItem(L"dPosX");
  const CKvVariant& y = v.GetItem(L"dPosY");
  const CKvVariant& z = v.GetItem(L"dPosZ");
  const CKvVariant& q = v.GetItem(L"dQFKOffset");
  const CKvVariant& names = v.GetItem(L"pPosName");
  // Only the four coordinate lists limit the count. Names past the end of their list come from the
  // shared empty variant.
  const uint32_t entries = std::min({EntryCount(x), EntryCount(y), EntryCount(z), EntryCount(q)});
  const uint32_t n = AgreedCount(entries, v.GetItem(L"uiCount").GetUInt32());
  if (n != 0) {
    xy.dPosX = AllocZeroed<double>(n);
    xy.dPosY = AllocZeroed<double>(n);
    xy.dPosZ = AllocZeroed<double>(n);
    xy.dQFKOffset = AllocZeroed<double>(n);
    xy.pPosName = kv::detail::NewTexts(n);
  }
  // All or nothing: either all five arrays hold n entries and uiCount is n, or none is kept and
  // uiCount stays 0 from the level reset.
  if (n != 0 && xy.dPosX && xy.dPosY && xy.dPosZ && xy.dQFKOffset && xy.pPosName) {
    xy.uiCount = n;
    for (uint32_t i = 0; i < n; ++i) {
      xy.dPosX[i] = Entry(x, i).GetDouble();
      xy.dPosY[i] = Entry(y, i).GetDouble();
      xy.dPosZ[i] = Entry(z, i).GetDouble();
      xy.dQFKOffset[i] = Entry(q, i).GetDouble();
      xy.pPosName[i] = Entry(names, i).GetString();
    }
  } else {
    FreeArray(xy.dPosX);
    FreeArray(xy.dPosY);
    FreeArray(xy.dPosZ);
    FreeArray(xy.dQFKOffset);
    kv::detail::DeleteTexts(xy.pPosName);
  }
  xy.bUseZ = v.GetItem(L"bUseZ").GetBool();
  xy.bRelativeXY = v.GetItem(L"bRelativeXY").GetBool();
  xy.dReferenceX = v.GetItem(L"dReferenceX").GetDouble();
  xy.dReferenceY = v.GetItem(L"dReferenceY").GetDouble();
  xy.bRedefineAfterQFK = v.GetItem(L"bRedefineAfterQFK").GetBool();
  xy.bRedefineAfterAutoFocus = v.GetItem(L"bRedefineAfterAutoFocus").GetBool();
  xy.bKeepQFKOn = v.GetItem(L"bKeepQFKOn").GetBool();
  xy.bSplitMultipoints = v.GetItem(L"bSplitMultipoints").GetBool();
  StoreMemberText(xy.sZDevice, v.GetItem(L"sZDevice"));
  ReadAutoFocus(xy.sAutoFocusBeforeCapture, v.GetItem(L"sAutoFocusBeforeCapture"));
}

void ReadXYDiscr(SKvExpXYDiscrLoop& d, const CKvVariant& v) {
  const CKvVariant& rows = v.GetItem(L"uiRow");
  const CKvVariant& cols = v.GetItem(L"uiCol");
  const CKvVariant& z = v.GetItem(L"dPosZ");
  // The Z list does not limit the count; entries past its end come from the shared empty variant.
  const uint32_t n =
      AgreedCount(std::min(EntryCount(rows), EntryCount(cols)), v.GetItem(L"uiCount").GetUInt32());
  if (n != 0) {
    d.uiRow = AllocZeroed<uint32_t>(n);
    d.uiCol = AllocZeroed<uint32_t>(n);
    d.dPosZ = AllocZeroed<double>(n);
  }
  // On any failure the loop keeps no arrays, and uiCount stays 0 from the level reset.
  if (n != 0 && d.uiRow && d.uiCol && d.dPosZ) {
    d.uiCount = n;
    for (uint32_t i = 0; i < n; ++i) {
      d.uiRow[i] = Entry(rows, i).GetUInt32();
      d.uiCol[i] = Entry(cols, i).GetUInt32();
      d.dPosZ[i] = Entry(z, i).GetDouble();
    }
  } else {
    FreeArray(d.uiRow);
    FreeArray(d.uiCol);
    FreeArray(d.dPosZ);
  }
  d.bUseZ = v.GetItem(L"bUseZ").GetBool();
}

void ReadZStack(SKvExpZStackLoop& z, const CKvVariant& v) {
  // Plain scalars, each taken from its member by name.
  z.uiCount = v.GetItem(L"uiCount").GetUInt32();
  z.dZLow = v.GetItem(L"dZLow").GetDouble();
  z.dZLowQFKOffset = v.GetItem(L"dZLowQFKOffset").GetDouble();
  z.dZHigh = v.GetItem(L"dZHigh").GetDouble();
  z.dZHighQFKOffset = v.GetItem(L"dZHighQFKOffset").GetDouble();
  z.dZHome = v.GetItem(L"dZHome").GetDouble();
  z.dZStep = v.GetItem(L"dZStep").GetDouble();
  z.bAbsolute = v.GetItem(L"bAbsolute").GetBool();
  z.bTriggeredPiezo = v.GetItem(L"bTriggeredPiezo").GetBool();
  z.iType = v.GetItem(L"iType").GetInt32();
  z.bZInverted = v.GetItem(L"bZInverted").GetBool();
  z.dReferencePosition = v.GetItem(L"dReferencePosition").GetDouble();
  z.dTIRFPosition = v.GetItem(L"dTIRFPosition").GetDouble();
  z.dTIRFQFKOffset = v.GetItem(L"dTIRFQFKOffset").GetDouble();
  z.bTIRF = v.GetItem(L"bTIRF").GetBool();
  StoreMemberText(z.wsZDevice, v.GetItem(L"sZDevice"));
  StoreMemberText(z.wsCommandBeforeCapture, v.GetItem(L"sCommandBeforeCapture"));
  StoreMemberText(z.wsCommandAfterCapture, v.GetItem(L"sCommandAfterCapture"));
}

void ReadPolar(SKvExpPolarLoop& p, const CKvVariant& v) {
  p.uiCount = v.GetItem(L"uiCount").GetUInt32();
  p.dAngleStart = v.GetItem(L"dAngleStart").GetDouble();
  p.dAngleFinish = v.GetItem(L"dAngleFinish").GetDouble();
  p.bSceneRotates = v.GetItem(L"bSceneRotates").GetBool();
}

// Leaves a spectral loop with no list, no channels and bMergeCameras false.
void DropChannels(SKvExpSpectLoop& s) {
  KV_ExpPlanesDelete(s.pPlanes);
  s.pPlanes = nullptr;
  FreeArray(s.pAutoFocus);
  FreeArray(s.pZStackPos);
  kv::detail::DeleteTexts(s.wsCommandBeforeCapture);
  kv::detail::DeleteTexts(s.wsCommandAfterCapture);
  s.uiCount = 0;
  s.bMergeCameras = false;
}

// Channels come from "pPlanes" or, when it holds none, from uiCount default
// planes described by "pPlaneDesc"; never more than "pAutoFocus" entries.
void ReadSpectral(SKvExpSpectLoop& s, const CKvVariant& v) {
  // Read as an integer; any non-zero value means merged.
  s.bMergeCameras = v.GetItem(L"bMergeCameras").GetInt32() != 0;
  s.uiCount = 0;
  s.pPlanes = KV_ExpPlanesNew();
  const CKvVariant& autoFocus = v.GetItem(L"pAutoFocus");
  const CKvVariant& planes = v.GetItem(L"pPlanes");
  // The default-plane path is taken when pPlanes is missing or its count is 0.
  const bool fromDesc = !HasValue(planes) || planes.GetItem(L"uiCount").GetUInt32() == 0;
  uint32_t n = 0;
  if (!fromDesc) {
    KV_ExpPlanesFromVariant(s.pPlanes, &planes);
    n = KV_ExpPlanesCount(s.pPlanes);
  } else {
    // Only as many default planes as channels that can be read.
    n = std::min(v.GetItem(L"uiCount").GetUInt32(), EntryCount(autoFocus));
    // A failed plane creation gives no channels, and the loop ends in DropChannels.
    if (n != 0 && KV_ExpPlanesCreate(s.pPlanes, n, 1) != 0) n = 0;
  }
  // Both paths are capped by the autofocus entries. With 3 planes and 2 autofocus entries, n is 2
  // and KV_ExpPlanesKeep releases the third plane.
  n = std::min(n, EntryCount(autoFocus));
  if (n != 0) {
    s.pAutoFocus = kv::detail::NewAutoFocusArray(n);
    s.wsCommandBeforeCapture = kv::detail::NewTexts(n);
    s.wsCommandAfterCapture = kv::detail::NewTexts(n);
    s.pZStackPos = AllocZeroed<int32_t>(n);
  }
  // Any missing array drops every channel and the list too, so the loop never holds arrays shorter
  // than uiCount.
  if (n == 0 || !s.pAutoFocus || !s.wsCommandBeforeCapture || !s.wsCommandAfterCapture ||
      !s.pZStackPos)
    return DropChannels(s);
  const CKvVariant& descs = v.GetItem(L"pPlaneDesc");
  const CKvVariant& before = v.GetItem(L"szCommandBeforeCapture");
  const CKvVariant& after = v.GetItem(L"szCommandAfterCapture");
  const CKvVariant& zPos = v.GetItem(L"pZStackPos");
  for (uint32_t i = 0; i < n; ++i) {
    // A description is read only for default planes, and a failure is reported, not fatal.
    if (fromDesc && KV_ExpPlaneDescFromVariant(s.pPlanes, i, &Entry(descs, i)) != 0)
      kv::detail::PrintFailure();
    ReadAutoFocus(s.pAutoFocus[i], Entry(autoFocus, i));
    s.wsCommandBeforeCapture[i] = Entry(before, i).GetString();
    s.wsCommandAfterCapture[i] = Entry(after, i).GetString();
    s.pZStackPos[i] = Entry(zPos, i).GetInt32();
  }
  // A lowered count releases the surplus planes; the list's component count
  // is the sum over the planes kept.
  KV_ExpPlanesKeep(s.pPlanes, n);
  s.uiCount = n;
}

// The levels of one NE period list that read without failure, in order.
void ReadPeriodLevels(SKvSubLoopsDefinition& def, const CKvVariant& list, uint32_t depth) {
  // A failed KV_ExpCreate stops the list. A level that fails to read is deleted and the next one
  // takes its slot, so entries [ok, bad, ok] give two levels. The run-type check happens inside
  // ReadLevel.
  const uint32_t m = EntryCount(list);
  if (m == 0 || depth >= KV_EXP_MAX_DEPTH) return;
  def.ppNextLevelEx = AllocZeroed<SKvExperiment*>(m);
  for (uint32_t i = 0; def.ppNextLevelEx && i < m; ++i) {
    SKvExperiment* level = nullptr;
    if (KV_ExpCreate(&level) != 0) break;
    if (ReadTree(level, Entry(list, i), depth + 1) == 0)
      def.ppNextLevelEx[def.uiNextLevelCount++] = level;
    else
      KV_ExpDelete(level);
  }
  // An empty array is freed, so a null list means the period has no levels.
  if (def.uiNextLevelCount == 0) FreeArray(def.ppNextLevelEx);
}

void ReadNETime(SKvExpNETimeLoop& ne, const CKvVariant& v, uint32_t depth) {
  ReadAutoFocus(ne.sAutoFocusBeforePeriod, v.GetItem(L"sAutoFocusBeforePeriod"));
  ReadAutoFocus(ne.sAutoFocusBeforeCapture, v.GetItem(L"sAutoFocusBeforeCapture"));
  const CKvVariant& periods = v.GetItem(L"pPeriod");
  const CKvVariant& before = v.GetItem(L"szCommandBeforePeriod");
  const CKvVariant& after = v.GetItem(L"szCommandAfterPeriod");
  const CKvVariant& valid = v.GetItem(L"pPeriodValid");
  const CKvVariant& subLoops = v.GetItem(L"pSubLoops");
  // The period count is the shortest of the period and command lists. The validity and sub-loop
  // lists may be shorter.
  const uint32_t n = std::min({EntryCount(periods), EntryCount(before), EntryCount(after)});
  if (n != 0) {
    ne.pSubLoops = AllocZeroed<SKvSubLoopsDefinition>(n);
    ne.pPeriod = AllocZeroed<SKvExpTimeLoop>(n);
    ne.wsCommandBeforePeriod = kv::detail::NewTexts(n);
    ne.wsCommandAfterPeriod = kv::detail::NewTexts(n);
    ne.pPeriodValid = AllocZeroed<bool>(n);
  }
  // Any failure drops every period array and sets both counts to 0.
  if (n == 0 || !ne.pSubLoops || !ne.pPeriod || !ne.wsCommandBeforePeriod ||
      !ne.wsCommandAfterPeriod || !ne.pPeriodValid) {
    FreeArray(ne.pSubLoops);
    FreeArray(ne.pPeriod);
    kv::detail::DeleteTexts(ne.wsCommandBeforePeriod);
    kv::detail::DeleteTexts(ne.wsCommandAfterPeriod);
    FreeArray(ne.pPeriodValid);
    ne.uiCount = ne.uiPeriodCount = 0;
    return;
  }
  ne.uiPeriodCount = n;
  uint64_t total = 0;
  bool anySubLevel = false;
  for (uint32_t p = 0; p < n; ++p) {
    ReadTimeScalars(ne.pPeriod[p], Entry(periods, p));
    ne.wsCommandBeforePeriod[p] = Entry(before, p).GetString();
    ne.wsCommandAfterPeriod[p] = Entry(after, p).GetString();
    // A period with no stored flag counts as valid.
    ne.pPeriodValid[p] = p < EntryCount(valid) ? Entry(valid, p).GetBool() : true;
    // uiCount is the sum of the counts of valid periods: counts 10, 5 and 8 with the second
    // invalid give 18.
    if (ne.pPeriodValid[p]) total += ne.pPeriod[p].uiCount;
    if (p < EntryCount(subLoops)) ReadPeriodLevels(ne.pSubLoops[p], Entry(subLoops, p), depth);
    anySubLevel = anySubLevel || ne.pSubLoops[p].uiNextLevelCount != 0;
  }
  // When no period has sub-levels the array is freed, so a null pSubLoops means there are none.
  if (!anySubLevel) FreeArray(ne.pSubLoops);
  // The 64-bit sum is clamped to UINT32_MAX instead of wrapping.
  ne.uiCount = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

// A loop record of another run type than its loop type is reported and
// read by member names all the same.
void ReadLoop(SKvExperiment* level, const CKvVariant& loop, uint32_t depth) {
  // Indexed by eType; the range check below keeps eType inside the table, and entry 0 is never
  // used.
  static constexpr const char* kRunTypes[] = {
      nullptr,
      "RKvExperiment.RKvExpTimeLoop",
      "RKvExperiment.RKvExpXYPosLoop",
      "RKvExperiment.RKvExpXYDiscrLoop",
      "RKvExperiment.RKvExpZStackLoop",
      "RKvExperiment.RKvExpPolarLoop",
      "RKvExperiment.RKvExpSpectLoop",
      "RKvExperiment.RKvExpCustomLoop",
      "RKvExperiment.RKvExpNETimeLoop",
  };
  // Types outside the range read no parameters and keep the union zeroed by the level reset.
  if (level->eType < KV_EXP_TIME || level->eType > KV_EXP_NE_TIME) return;
  if (!kv::detail::HasRunType(loop, kRunTypes[level->eType])) kv::detail::PrintFailure();
  UKvExpParams& u = level->uLoopPars;
  switch (level->eType) {
    case KV_EXP_TIME:
      ReadTimeLoop(u.sTimeLoop, loop);
      break;
    case KV_EXP_XY_POS:
      ReadXYPos(u.sXYPosLoop, loop);
      break;
    case KV_EXP_XY_DISCR:
      ReadXYDiscr(u.sXYDiscrLoop, loop);
      break;
    case KV_EXP_ZSTACK:
      ReadZStack(u.sZStackLoop, loop);
      break;
    case KV_EXP_POLAR:
      ReadPolar(u.sPolarLoop, loop);
      break;
    case KV_EXP_SPECTRAL:
      ReadSpectral(u.sSpectLoop, loop);
      break;
    case KV_EXP_CUSTOM:
      u.sCustomLoop.uiCount = loop.GetItem(L"uiCount").GetUInt32();
      // A failed allocation leaves the description null.
      u.sCustomLoop.wsDescription =
          new (std::nothrow) CKvStringW(loop.GetItem(L"wsDescription").GetString());
      break;
    case KV_EXP_NE_TIME:
      ReadNETime(u.sNETimeLoop, loop, depth);
      break;
  }
}

// The text of 32-bit little-endian character codes up to the first zero
// code; the text stays as it was when the member holds no bytes.
void ReadCodes(const CKvVariant& member, CKvStringW& text) {
  // Only a byte-array member is read; anything else leaves the text unchanged.
  if (!kv::detail::HasRunType(member, "CKvByteArray")) return;
  const CKvByteArray bytes = member.GetByteArray();
  // Bytes past the last multiple of 4 are ignored: 10 bytes give 2 codes.
  const uint64_t codes = bytes.GetSize() / 4;
  if (bytes.GetSize() == 0) return;
  const uint8_t* data = static_cast<const uint8_t*>(bytes.GetData());
  CKvStringW out;
  for (uint64_t i = 0; i < codes; ++i) {
    const uint32_t code = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 |
                          uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 3]) << 24;
    if (code == 0) break;
    // Each code is narrowed to wchar_t.
    out.Append(wchar_t(code));
  }
  // The text is replaced even when the first code is zero, which leaves it empty.
  text = out;
}

void ReadLargeImage(SKvLIDesc& d, const CKvVariant& v) {
  d.iMethod = v.GetItem(L"iMethod").GetInt32();
  d.iXFields = v.GetItem(L"iXFields").GetInt32();
  d.iYFields = v.GetItem(L"iYFields").GetInt32();
  d.dXmm = v.GetItem(L"dXmm").GetDouble();
  d.dYmm = v.GetItem(L"dYmm").GetDouble();
  // bStitch and bValid are read as integers, and only positive values count as true.
  d.bStitch = v.GetItem(L"bStitch").GetInt32() > 0;
  d.bValid = v.GetItem(L"bValid").GetInt32() > 0;
  d.bControlShutter = v.GetItem(L"bControlShutter").GetBool();
  d.dOverlap = v.GetItem(L"dOverlap").GetDouble();
  d.uiOrder = v.GetItem(L"uiOrder").GetUInt32();
  d.uiStitchingChannel = v.GetItem(L"uiStitchingChannel").GetUInt32();
  StoreMemberText(d.sPattern, v.GetItem(L"sPattern"));
  StoreMemberText(d.sCamera, v.GetItem(L"sCamera"));
}

// A sub-record member stands for a record only when it holds members: the
// writers leave it an empty list for a level without one.
bool HoldsRecord(const CKvVariant& member) {
  return member.GetItemCount() > 0;
}

int ReadLevel(SKvExperiment* level, const CKvVariant& in, uint32_t depth) {
  // A wrong run type fails before the level is touched.
  if (!kv::detail::HasRunType(in, kLevelRunType)) return KV_ERR_ARGUMENT;
  // The reset frees everything the level held, sub-levels and parallel experiment included, and
  // zeroes the loop union.
  kv::detail::ResetLevel(level);
  level->eType = int32_t(in.GetItem(L"eType").GetUInt32());
  level->wsApplicationDesc = in.GetItem(L"wsApplicationDesc").GetString();
  level->wsUserDesc = in.GetItem(L"wsUserDesc").GetString();
  // Stored as 32-bit character codes, decoded by ReadCodes.
  ReadCodes(in.GetItem(L"aMeasProbesBase64"), level->aMeasProbesBase64);
  level->wsCameraName = in.GetItem(L"wsCameraName").GetString();
  const CKvVariant& maskList = in.GetItem(L"pItemValid");
  // The flags are buffered because SetItemMask sizes the mask by the loop's item count, which is
  // known only after ReadLoop.
  std::vector<uint8_t> mask;
  try {
    mask.resize(EntryCount(maskList));
  } catch (const std::bad_alloc&) {
    // Out of memory means no stored flags, so SetItemMask leaves no mask.
    mask.clear();
  }
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = Entry(maskList, uint32_t(i)).GetBool();
  // The loop record is the first item of "uLoopPars".
  ReadLoop(level, in.GetItem(L"uLoopPars").GetItemAt(0), depth);
  // One flag per item of the loop read, whatever the list held.
  kv::detail::SetItemMask(level, mask.data(), mask.size());

  // A failure here returns at once, leaving the members read so far in place.
  if (const int r = KV_ExpAutoFocusFromVariant(&level->sAutoFocusBeforeLoop,
                                               &in.GetItem(L"sAutoFocusBeforeLoop"));
      r != 0)
    return r;
  if (const int r = KV_ParallelExpFromVariant(&level->sParallelExperiment,
                                              &in.GetItem(L"sParallelExperiment"));
      r != 0)
    return r;
  level->wsCommandBeforeLoop = in.GetItem(L"wsCommandBeforeLoop").GetString();
  level->wsCommandBeforeCapture = in.GetItem(L"wsCommandBeforeCapture").GetString();
  level->wsCommandAfterCapture = in.GetItem(L"wsCommandAfterCapture").GetString();
  level->wsCommandAfterLoop = in.GetItem(L"wsCommandAfterLoop").GetString();
  level->bControlShutter = in.GetItem(L"bControlShutter").GetBool();
  level->bUseQFK = in.GetItem(L"bUseQFK").GetBool();
  level->bUseHWSequencer = in.GetItem(L"bUseHWSequencer").GetBool();
  level->bUseZelRecipe = in.GetItem(L"bUseZelRecipe").GetBool();
  level->bUseIntenzityCorrection = in.GetItem(L"bUseIntenzityCorrection").GetBool();
  level->bControlLight = in.GetItem(L"bControlLight").GetBool();

  const CKvVariant& first = in.GetItem(L"pLargeImage");
  const CKvVariant& second = in.GetItem(L"pLargeImageEx");
  // The pair is made only when the first descriptor is present. The second stays zeroed when its
  // list is empty.
  if (EntryCount(first) != 0 && (level->pLargeImage = kv::detail::NewLargeImagePair())) {
    ReadLargeImage(level->pLargeImage[0], Entry(first, 0));
    if (EntryCount(second) != 0) ReadLargeImage(level->pLargeImage[1], Entry(second, 0));
  }
  const CKvVariant& dq = in.GetItem(L"pDQExperiment");
  // A failed allocation leaves the record null without an error, and the record reader's result is
  // not checked.
  if (HoldsRecord(dq) && (level->pDQExperiment = new (std::nothrow) SKvExperimentDQ()))
    KV_ExperimentDQFromVariant(level->pDQExperiment, &dq);
  const CKvVariant& rd = in.GetItem(L"pRecordedData");
  if (HoldsRecord(rd) && (level->pRecordedData = new (std::nothrow) SKvRecordedData()))
    KV_RecordedDataFromVariant(level->pRecordedData, &rd);
  return 0;
}

// Sub-levels that are "RKvExperiment" records and read without failure,
// in order; none below the depth cap.
int ReadTree(SKvExperiment* level, const CKvVariant& in, uint32_t depth) {
  // The repeat count is read only here, so KV_ExperimentLevelFromVariant keeps the level's
  // previous value.
  if (const int r = ReadLevel(level, in, depth); r != 0) return r;
  level->uiRepeatCount = in.GetItem(L"uiRepeatCount").GetUInt32();
  const CKvVariant& subs = in.GetItem(L"ppNextLevelEx");
  const uint32_t n = EntryCount(subs);
  // A level at the depth cap reads no sub-levels and still succeeds.
  if (n == 0 || depth >= KV_EXP_MAX_DEPTH) return 0;
  level->ppNextLevelEx = AllocZeroed<SKvExperiment*>(n);
  for (uint32_t i = 0; level->ppNextLevelEx && i < n; ++i) {
    const CKvVariant& entry = Entry(subs, i);
    SKvExperiment* sub = nullptr;
    // Checking the run type here avoids creating a level only to have ReadLevel reject it. A
    // failed KV_ExpCreate skips the entry.
    if (!kv::detail::HasRunType(entry, kLevelRunType) || KV_ExpCreate(&sub) != 0) continue;
    // Kept levels are packed in order, so an entry after a failed one takes the lower index.
    if (ReadTree(sub, entry, depth + 1) == 0)
      level->ppNextLevelEx[level->uiNextLevelCount++] = sub;
    else
      KV_ExpDelete(sub);
  }
  // An empty array is freed, so a null list means the level has no sub-levels.
  if (level->uiNextLevelCount == 0) FreeArray(level->ppNextLevelEx);
  return 0;
}

}  // namespace

int KV_ExperimentLevelFromVariant(SKvExperiment* level, const CKvVariant* in) {
  if (!level || !in) return KV_ERR_ARGUMENT;
  // Reads only the level itself: no repeat count and no sub-levels.
  return ReadLevel(level, *in, 1);
}

int KV_ExperimentFromVariant(SKvExperiment* level, const CKvVariant* in) {
  if (!level || !in) return KV_ERR_ARGUMENT;
  // Reads the whole tree, with the root at depth 1.
  return ReadTree(level, *in, 1);
}
