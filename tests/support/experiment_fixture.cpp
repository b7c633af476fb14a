/*
 * Builds experiment levels, and one tree that fills every loop kind with distinctive values and
 * sub-records. It then compares two trees level by level. BuildEveryLoopTree creates levels with
 * MakeLevel, fills them through the fill helpers and moves children into parents with Attach. The
 * comparison descends from ExpectTreesEqual through ExpectLevelsEqual, ExpectLoopEqual and
 * ExpectSubLevelsEqual, relaxing some checks for ExpForm::Lite and ExpForm::Variant. CountLevels
 * walks the same structure, NE period sub-loops included.
 */
#include "support/experiment_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "metadata/experiment_dq.h"
#include "metadata/picture_planes.h"
#include "metadata/record_arrays.h"
#include "metadata/recorded_data.h"

namespace kvtest {
namespace {

using kv::detail::StoreFixedText;

// Reset first so that fields not set here hold their defaults. The seed shifts eType, dStep and
// the third coefficient, so records made with different seeds differ: seed 1 gives eType 3, dStep
// 1.5 and coefficient 0.001.
void FillAutoFocus(SKvExpAutoFocus& af, int seed) {
  KV_ExpAutoFocusReset(&af);
  af.eType = 2 + seed;
  af.dStep = 0.5 + seed;
  af.dRange = 10.0;
  af.dPrecision = 0.25;
  af.dSpeed = 3.0;
  af.aFocusPlane.iDegree = 2;
  af.aFocusPlane.uiValues = 3;
  af.aFocusPlane.pCoeff[0] = 1.5;
  af.aFocusPlane.pCoeff[1] = -2.25;
  af.aFocusPlane.pCoeff[2] = 1e-3 * seed;
  af.uiFlags = 0x11;
  af.iFocusCriterion = -3;
  StoreFixedText(af.sZDrive, L"Z drive 1");
}

void FillTimeLoop(SKvExpTimeLoop& t, uint32_t count, int seed) {
  t.uiCount = count;
  t.dStart = 1.0 + seed;
  t.dPeriod = 250.5;
  t.dDuration = 1e4;
  t.dMinPeriodDiff = -0.5;
  t.dMaxPeriodDiff = 0.75;
  t.dAvgPeriodDiff = 0.125;
  // The seed picks the phase name and start time, so two periods filled with seeds 0 and 1 differ
  // in both; the loop's autofocus is seeded the same way.
  StoreFixedText(t.wsPhaseName, seed ? L"Phase B" : L"Phase A");
  t.uiLoopType = 1;
  t.uiGroup = 4;
  t.uiStimulationCount = 2;
  t.bDurationPref = true;
  FillAutoFocus(t.sAutoFocusBeforeCapture, seed);
}

void FillLevelTexts(SKvExperiment& level, const wchar_t* tag) {
  // The tag goes into both description texts, giving each level its own strings.
  level.wsApplicationDesc = CKvStringW(L"App ") + tag;
  level.wsUserDesc = CKvStringW(L"user ") + tag;
  level.aMeasProbesBase64 = L"QUJD";
  level.wsCameraName = L"Cam X2";
  level.wsCommandBeforeLoop = L"before loop";
  level.wsCommandBeforeCapture = L"before capture";
  level.wsCommandAfterCapture = L"after capture";
  level.wsCommandAfterLoop = L"after loop";
  level.bControlShutter = false;
  level.bControlLight = true;
  level.bUseQFK = true;
  level.bUseIntenzityCorrection = true;
  level.uiRepeatCount = 1;
}

void AddSubRecords(SKvExperiment& root) {
  // Exactly two descriptors are allocated; ExpectLevelsEqual compares the first two entries
  // whenever pLargeImage is set.
  root.pLargeImage = kv::detail::AllocZeroed<SKvLIDesc>(2);
  for (int i = 0; i < 2; ++i) {
    SKvLIDesc& d = root.pLargeImage[i];
    d.iMethod = 1 + i;
    d.iXFields = 3;
    d.iYFields = 4 + i;
    d.dXmm = 1.5;
    d.dYmm = 2.5;
    d.bStitch = i == 0;
    d.bValid = true;
    d.bControlShutter = i == 1;
    d.dOverlap = 12.5;
    d.uiOrder = i == 0 ? 0xFFFFFFFFu : 2;
    d.uiStitchingChannel = 7 + i;
    StoreFixedText(d.sPattern, i ? L"snake" : L"meander");
    StoreFixedText(d.sCamera, i ? L"cam 2" : L"cam 1");
  }

  // The DQ record gets one setup input and one setup output; ExpectLevelsEqual compares it with
  // its operator==.
  root.pDQExperiment = new SKvExperimentDQ();
  root.pDQExperiment->bIgnoreSetup = true;
  SKvDQSetupInput in;
  in.eType = 3;
  in.dValue2 = 2.5;
  in.iIndex = 4;
  StoreFixedText(in.wsTTLName, L"TTL 1");
  StoreFixedText(in.wsGasConcKey, L"CO2");
  in.sKeepObjInViewName = L"keep";
  root.pDQExperiment->VectorDQSetupInputs.push_back(in);
  SKvDQSetupOutput out;
  out.bInfiniti = true;
  out.uiNumPeriods = 9;
  out.dTime2 = 4.5;
  StoreFixedText(out.wsIncubationName, L"Box 37");
  const uint8_t blob[] = {1, 2, 0, 255};
  // A four-byte blob, with a zero and a 255 byte, is appended with exact growth.
  out.BALiquidDefinition.PutData(blob, sizeof(blob), CKvByteArray::PUT_APPEND,
                                 CKvByteArray::GROW_EXACT);
  root.pDQExperiment->VectorDQSetupOutputs.push_back(out);

  root.pRecordedData = new SKvRecordedData();
  // Three recorded-data lists get one entry each.
  root.pRecordedData->iVersion = 2;
  root.pRecordedData->dValFrequnce = 50.0;
  root.pRecordedData->eRecordOther = 2;
  root.pRecordedData->VectorRD_Other.push_back({L"X", L"stage x", 0, true});
  root.pRecordedData->VectorRD_AngIn.push_back({L"AI0", L"analog 0", 0, false});
  root.pRecordedData->VectorRD_TTLIn.push_back({L"TTL3", L"", 0, true});

  KV_ParallelExpInsertEvent(&root.sParallelExperiment, 4, 2, 0, L"open", 1, nullptr, 5.0, 1.0, 0.5);
  KV_ParallelExpInsertEvent(&root.sParallelExperiment, 4, 1, 0, L"close", 0, nullptr, 1.0, 0.0,
                            0.0);
  KV_ParallelExpInsertEvent(&root.sParallelExperiment, 9, 1, 3, L"trigger", 2, nullptr, 0.0, 2.0,
                            0.0);
  FillAutoFocus(root.sAutoFocusBeforeLoop, 1);
}

void Attach(SKvExperiment& parent, uint32_t index, ExpPtr child) {
  // release() hands ownership of the child to the parent's array; index must lie below the
  // sub-level count the parent was set up with.
  parent.ppNextLevelEx[index] = child.release();
}

}  // namespace

ExpPtr NewLevel() {
  SKvExperiment* level = nullptr;
  // EXPECT rather than ASSERT, since gtest's fatal assertions only compile in functions returning
  // void.
  EXPECT_EQ(KV_ExpCreate(&level), 0);
  return ExpPtr(level);
}

ExpPtr MakeLevel(int32_t eType, uint32_t items, uint32_t periods, uint32_t subLevels) {
  ExpPtr level = NewLevel();
  // periods and subLevels size the period arrays and the sub-level slots that BuildEveryLoopTree
  // fills and Attach writes into.
  EXPECT_EQ(KV_ExpSetupLevel(level.get(), eType, false, items, periods, subLevels, 1), 0);
  return level;
}

ExpPtr BuildEveryLoopTree() {
  // Resulting shape: a root time loop with two slots. Slot 0 holds NE time, which holds XY
  // positions, which hold an XY grid; a Z stack sits in the NE loop's period 1 sub-loop. Slot 1
  // holds polar, then custom, then spectral, then an empty level. CountLevels gives 9 for this
  // tree.
  ExpPtr root = MakeLevel(KV_EXP_TIME, 10, 0, 2);
  FillLevelTexts(*root, L"root");
  FillTimeLoop(root->uLoopPars.sTimeLoop, 10, 0);
  root->pItemValid = kv::detail::AllocZeroed<bool>(10);
  // Items 3 and 7 of the ten are disabled.
  for (int i = 0; i < 10; ++i) root->pItemValid[i] = i != 3 && i != 7;
  AddSubRecords(*root);

  // Five items over two periods, with one sub-level slot for the XY loop.
  ExpPtr ne = MakeLevel(KV_EXP_NE_TIME, 5, 2, 1);
  FillLevelTexts(*ne, L"ne");
  SKvExpNETimeLoop& n = ne->uLoopPars.sNETimeLoop;
  FillTimeLoop(n.pPeriod[0], 5, 0);
  FillTimeLoop(n.pPeriod[1], 7, 1);
  // Autofocus records of periods are not kept by the variant form.
  KV_ExpAutoFocusReset(&n.pPeriod[0].sAutoFocusBeforeCapture);
  KV_ExpAutoFocusReset(&n.pPeriod[1].sAutoFocusBeforeCapture);
  // Period 1 disabled; the comparison reads a missing period mask as all enabled.
  n.pPeriodValid[1] = false;
  n.wsCommandBeforePeriod[0] = L"period 0 in";
  n.wsCommandAfterPeriod[1] = L"period 1 out";
  FillAutoFocus(n.sAutoFocusBeforeCapture, 2);
  // Only period 1 gets a sub-level; period 0's zeroed entry has none, so both cases of the period
  // sub-loop walk occur.
  n.pSubLoops = kv::detail::AllocZeroed<SKvSubLoopsDefinition>(2);
  n.pSubLoops[1].uiNextLevelCount = 1;
  n.pSubLoops[1].ppNextLevelEx = kv::detail::AllocZeroed<SKvExperiment*>(1);
  ExpPtr z = MakeLevel(KV_EXP_ZSTACK, 21);
  SKvExpZStackLoop& zs = z->uLoopPars.sZStackLoop;
  zs.dZLow = -10.0;
  zs.dZHigh = 10.0;
  zs.dZHome = 0.5;
  zs.dZStep = 1.0;
  zs.dTIRFPosition = 3.25;
  zs.iType = 3;
  zs.bAbsolute = true;
  zs.bZInverted = true;
  StoreFixedText(zs.wsZDevice, L"Piezo Z");
  StoreFixedText(zs.wsCommandBeforeCapture, L"z before");
  n.pSubLoops[1].ppNextLevelEx[0] = z.release();

  ExpPtr xy = MakeLevel(KV_EXP_XY_POS, 3, 0, 1);
  SKvExpXYPosLoop& p = xy->uLoopPars.sXYPosLoop;
  for (uint32_t i = 0; i < 3; ++i) {
    p.dPosX[i] = 100.0 * i + 0.5;
    p.dPosY[i] = -50.0 * i;
    p.dPosZ[i] = 1234.5 + i;
    p.dQFKOffset[i] = 0.25 * i;
    // Positions are named #1, #2 and #3.
    p.pPosName[i].Format(L"#%u", i + 1);
  }
  p.bUseZ = true;
  p.bRelativeXY = true;
  p.dReferenceX = 7.0;
  p.bKeepQFKOn = true;
  StoreFixedText(p.sZDevice, L"Z drive 1");
  FillAutoFocus(p.sAutoFocusBeforeCapture, 3);
  xy->pItemValid = kv::detail::AllocZeroed<bool>(3);
  // Positions 0 and 2 are enabled; position 1 stays false from the zeroed allocation.
  xy->pItemValid[0] = xy->pItemValid[2] = true;
  xy->uiRepeatCount = 2;
  ExpPtr discr = MakeLevel(KV_EXP_XY_DISCR, 2);
  // Only item 1's row and column are set, to 3 and 4.
  discr->uLoopPars.sXYDiscrLoop.uiRow[1] = 3;
  discr->uLoopPars.sXYDiscrLoop.uiCol[1] = 4;
  // Only the variant form keeps the grid's Z positions.
  discr->uLoopPars.sXYDiscrLoop.bUseZ = true;
  discr->uLoopPars.sXYDiscrLoop.dPosZ = kv::detail::AllocZeroed<double>(2);
  discr->uLoopPars.sXYDiscrLoop.dPosZ[1] = 1.5;
  // Moves the grid into the XY loop, that into NE slot 0, and NE into root slot 0; each Attach
  // empties the ExpPtr passed in.
  Attach(*xy, 0, std::move(discr));
  Attach(*ne, 0, std::move(xy));
  Attach(*root, 0, std::move(ne));

  ExpPtr polar = MakeLevel(KV_EXP_POLAR, 8, 0, 1);
  polar->uLoopPars.sPolarLoop.dAngleStart = -45.0;
  polar->uLoopPars.sPolarLoop.dAngleFinish = 45.0;
  polar->uLoopPars.sPolarLoop.bSceneRotates = true;
  ExpPtr custom = MakeLevel(KV_EXP_CUSTOM, 4, 0, 1);
  *custom->uLoopPars.sCustomLoop.wsDescription = L"wells";
  // No sample settings: the plane list's forms do not keep them.
  ExpPtr spectral = NewLevel();
  // Set up directly rather than through MakeLevel, passing 0 as the last argument; three channels
  // and one sub-level slot.
  EXPECT_EQ(KV_ExpSetupLevel(spectral.get(), KV_EXP_SPECTRAL, false, 3, 0, 1, 0), 0);
  SKvExpSpectLoop& s = spectral->uLoopPars.sSpectLoop;
  s.bMergeCameras = true;
  const wchar_t* names[] = {L"DAPI", L"Colour", L"Cy5"};
  for (uint32_t i = 0; i < 3; ++i) {
    SKvPicturePlaneDesc& plane = s.pPlanes->sPlane[i];
    plane.sDescription = names[i];
    // Colours 0x0000FF, 0x00FF00 and 0xFF0000 for channels 0 to 2.
    plane.uiColor = 0x0000FF << (8 * i);
    // Channel 1 has three components and the others one each, so the plane list's total set below
    // is 1 + 3 + 1 = 5.
    plane.uiCompCount = i == 1 ? 3 : 1;
    FillAutoFocus(s.pAutoFocus[i], int(i));
    s.wsCommandBeforeCapture[i].Format(L"before %u", i);
    s.wsCommandAfterCapture[i].Format(L"after %u", i);
    // Z-stack positions -1, 0 and 1.
    s.pZStackPos[i] = int32_t(i) - 1;
  }
  s.pPlanes->uiCompCount = 5;
  Attach(*spectral, 0, NewLevel());
  // The spectral level's sub-level is a bare level with only its repeat count set.
  spectral->ppNextLevelEx[0]->uiRepeatCount = 1;
  Attach(*custom, 0, std::move(spectral));
  Attach(*polar, 0, std::move(custom));
  Attach(*root, 1, std::move(polar));
  return root;
}

namespace {

void ExpectAutoFocusEqual(const SKvExpAutoFocus& a, const SKvExpAutoFocus& b) {
  // The drive name is checked separately with wcscmp, comparing the fixed buffers as text up to
  // their terminators.
  EXPECT_TRUE(KV_ExpAutoFocusEqual(&a, &b));
  EXPECT_EQ(std::wcscmp(a.sZDrive, b.sZDrive), 0);
}

void ExpectMaskEqual(const bool* a, const bool* b, uint32_t count) {
  // Both null or both set; a fatal failure here returns from this helper only, and the caller goes
  // on with its other checks.
  ASSERT_EQ(a == nullptr, b == nullptr);
  // count comes from the expected side.
  for (uint32_t i = 0; a && i < count; ++i) EXPECT_EQ(a[i], b[i]) << "item " << i;
}

void ExpectTimeLoopEqual(const SKvExpTimeLoop& a, const SKvExpTimeLoop& b, bool whole) {
  EXPECT_EQ(a.uiCount, b.uiCount);
  EXPECT_EQ(a.dStart, b.dStart);
  EXPECT_EQ(a.dPeriod, b.dPeriod);
  EXPECT_EQ(a.dDuration, b.dDuration);
  EXPECT_EQ(a.dMinPeriodDiff, b.dMinPeriodDiff);
  EXPECT_EQ(a.dMaxPeriodDiff, b.dMaxPeriodDiff);
  EXPECT_EQ(a.dAvgPeriodDiff, b.dAvgPeriodDiff);
  EXPECT_EQ(a.bDurationPref, b.bDurationPref);
  ExpectAutoFocusEqual(a.sAutoFocusBeforeCapture, b.sAutoFocusBeforeCapture);
  // Without whole, the phase name, loop type, group, stimulation count and autofocus before period
  // are skipped; Lite time loops are compared this way.
  if (!whole) return;
  EXPECT_STREQ(a.wsPhaseName, b.wsPhaseName);
  EXPECT_EQ(a.uiLoopType, b.uiLoopType);
  EXPECT_EQ(a.uiGroup, b.uiGroup);
  EXPECT_EQ(a.uiStimulationCount, b.uiStimulationCount);
  ExpectAutoFocusEqual(a.sAutoFocusBeforePeriod, b.sAutoFocusBeforePeriod);
}

void ExpectLevelsEqual(const SKvExperiment& a, const SKvExperiment& b, ExpForm form);

void ExpectSubLevelsEqual(SKvExperiment* const* a, uint32_t countA, SKvExperiment* const* b,
                          uint32_t countB, ExpForm form) {
  // The variant form leaves null entries out.
  std::vector<const SKvExperiment*> la, lb;
  // a is the expected side. Under the Variant form its null entries are dropped before counting,
  // while the actual side is kept as read. Example: expected {L, null, M} must match an actual
  // list of two levels, L then M.
  for (uint32_t i = 0; a && i < countA; ++i)
    if (a[i] || form != ExpForm::Variant) la.push_back(a[i]);
  for (uint32_t i = 0; b && i < countB; ++i) lb.push_back(b[i]);
  ASSERT_EQ(la.size(), lb.size());
  for (size_t i = 0; i < la.size(); ++i) {
    // In other forms, null entries must line up position by position.
    ASSERT_EQ(la[i] == nullptr, lb[i] == nullptr) << "sub-level " << i;
    if (la[i]) ExpectLevelsEqual(*la[i], *lb[i], form);
  }
}

void ExpectLoopEqual(const SKvExperiment& ea, const SKvExperiment& eb, ExpForm form) {
  const UKvExpParams& a = ea.uLoopPars;
  const UKvExpParams& b = eb.uLoopPars;
  // Lite skips finer fields per loop kind below; Variant adds the XY grid's Z checks.
  const bool lite = form == ExpForm::Lite;
  switch (ea.eType) {
    case KV_EXP_TIME:
      ExpectTimeLoopEqual(a.sTimeLoop, b.sTimeLoop, !lite);
      break;
    case KV_EXP_NE_TIME: {
      const SKvExpNETimeLoop& x = a.sNETimeLoop;
      const SKvExpNETimeLoop& y = b.sNETimeLoop;
      EXPECT_EQ(x.uiCount, y.uiCount);
      // ASSERT, since the period loop below indexes both sides' arrays by this count.
      ASSERT_EQ(x.uiPeriodCount, y.uiPeriodCount);
      ExpectAutoFocusEqual(x.sAutoFocusBeforeCapture, y.sAutoFocusBeforeCapture);
      ExpectAutoFocusEqual(x.sAutoFocusBeforePeriod, y.sAutoFocusBeforePeriod);
      for (uint32_t p = 0; p < x.uiPeriodCount; ++p) {
        ExpectTimeLoopEqual(x.pPeriod[p], y.pPeriod[p], true);
        EXPECT_EQ(x.wsCommandBeforePeriod[p], y.wsCommandBeforePeriod[p]);
        EXPECT_EQ(x.wsCommandAfterPeriod[p], y.wsCommandAfterPeriod[p]);
        // A missing period mask counts as every period enabled, so a null mask equals a mask of
        // all true entries.
        EXPECT_EQ(!x.pPeriodValid || x.pPeriodValid[p], !y.pPeriodValid || y.pPeriodValid[p]);
        // A level without pSubLoops is compared as if each period had an empty sub-level list.
        const SKvSubLoopsDefinition empty{0, nullptr};
        const SKvSubLoopsDefinition& sx = x.pSubLoops ? x.pSubLoops[p] : empty;
        const SKvSubLoopsDefinition& sy = y.pSubLoops ? y.pSubLoops[p] : empty;
        ExpectSubLevelsEqual(sx.ppNextLevelEx, sx.uiNextLevelCount, sy.ppNextLevelEx,
                             sy.uiNextLevelCount, form);
      }
      break;
    }
    case KV_EXP_XY_POS:
      // The library's equality takes each side's item mask along with the positions; autofocus is
      // checked on top of it.
      EXPECT_TRUE(KV_ExpXYPosLoopEqual(&a.sXYPosLoop, ea.pItemValid, &b.sXYPosLoop, eb.pItemValid));
      ExpectAutoFocusEqual(a.sXYPosLoop.sAutoFocusBeforeCapture,
                           b.sXYPosLoop.sAutoFocusBeforeCapture);
      break;
    case KV_EXP_XY_DISCR:
      EXPECT_EQ(a.sXYDiscrLoop.uiCount, b.sXYDiscrLoop.uiCount);
      for (uint32_t i = 0; !lite && i < a.sXYDiscrLoop.uiCount; ++i) {
        EXPECT_EQ(a.sXYDiscrLoop.uiRow[i], b.sXYDiscrLoop.uiRow[i]);
        EXPECT_EQ(a.sXYDiscrLoop.uiCol[i], b.sXYDiscrLoop.uiCol[i]);
      }
      // The actual loop's Z array is indexed without a null check, so under Variant it must hold
      // uiCount entries.
      if (form == ExpForm::Variant) {
        EXPECT_EQ(a.sXYDiscrLoop.bUseZ, b.sXYDiscrLoop.bUseZ);
        // A loop without Z positions reads back with zeros.
        for (uint32_t i = 0; i < a.sXYDiscrLoop.uiCount; ++i)
          EXPECT_EQ(a.sXYDiscrLoop.dPosZ ? a.sXYDiscrLoop.dPosZ[i] : 0.0, b.sXYDiscrLoop.dPosZ[i]);
      }
      break;
    case KV_EXP_ZSTACK:
      if (lite) {
        // Lite compares against a copy of the expected loop with both QFK offsets zeroed, so the
        // actual loop must hold zeros there.
        SKvExpZStackLoop stored = a.sZStackLoop;
        stored.dZLowQFKOffset = stored.dZHighQFKOffset = 0.0;
        EXPECT_TRUE(KV_ExpZStackLoopEqual(&stored, nullptr, &b.sZStackLoop, nullptr));
      } else {
        EXPECT_TRUE(KV_ExpZStackLoopEqual(&a.sZStackLoop, nullptr, &b.sZStackLoop, nullptr));
      }
      break;
    case KV_EXP_POLAR:
      EXPECT_EQ(a.sPolarLoop.uiCount, b.sPolarLoop.uiCount);
      if (!lite) {
        EXPECT_EQ(a.sPolarLoop.dAngleStart, b.sPolarLoop.dAngleStart);
        EXPECT_EQ(a.sPolarLoop.dAngleFinish, b.sPolarLoop.dAngleFinish);
        EXPECT_EQ(a.sPolarLoop.bSceneRotates, b.sPolarLoop.bSceneRotates);
      }
      break;
    case KV_EXP_CUSTOM:
      EXPECT_EQ(a.sCustomLoop.uiCount, b.sCustomLoop.uiCount);
      // The actual custom loop must have a description object in every form; its text is compared
      // only outside Lite.
      ASSERT_NE(b.sCustomLoop.wsDescription, nullptr);
      if (!lite) {
        EXPECT_EQ(*a.sCustomLoop.wsDescription, *b.sCustomLoop.wsDescription);
      }
      break;
    case KV_EXP_SPECTRAL: {
      const SKvExpSpectLoop& x = a.sSpectLoop;
      const SKvExpSpectLoop& y = b.sSpectLoop;
      ASSERT_EQ(x.uiCount, y.uiCount);
      EXPECT_EQ(x.bMergeCameras, y.bMergeCameras);
      ASSERT_EQ(x.pPlanes == nullptr, y.pPlanes == nullptr);
      // With no plane list on either side, the per-channel checks are skipped.
      if (!x.pPlanes) break;
      ASSERT_EQ(x.pPlanes->uiCount, y.pPlanes->uiCount);
      EXPECT_EQ(x.pPlanes->uiCompCount, y.pPlanes->uiCompCount);
      // Channels run to the loop's count, so the plane list and the per-channel arrays must hold
      // at least that many entries.
      for (uint32_t i = 0; i < x.uiCount; ++i) {
        EXPECT_EQ(x.pPlanes->sPlane[i].uiCompCount, y.pPlanes->sPlane[i].uiCompCount);
        EXPECT_EQ(x.pPlanes->sPlane[i].sDescription, y.pPlanes->sPlane[i].sDescription);
        EXPECT_EQ(x.pPlanes->sPlane[i].uiColor, y.pPlanes->sPlane[i].uiColor);
        ExpectAutoFocusEqual(x.pAutoFocus[i], y.pAutoFocus[i]);
        EXPECT_EQ(x.wsCommandBeforeCapture[i], y.wsCommandBeforeCapture[i]);
        EXPECT_EQ(x.wsCommandAfterCapture[i], y.wsCommandAfterCapture[i]);
        EXPECT_EQ(x.pZStackPos[i], y.pZStackPos[i]);
      }
      break;
    }
    default:
      // Other types compare only the item count, through the shared generic view of the union.
      EXPECT_EQ(a.sGenericLoop.uiCount, b.sGenericLoop.uiCount);
      break;
  }
}

void ExpectLevelsEqual(const SKvExperiment& a, const SKvExperiment& b, ExpForm form) {
  // Every failure below, in nested levels too, is reported with this level's type.
  SCOPED_TRACE(testing::Message() << "level of type " << a.eType);
  // Fatal, so the union is never read as a different loop kind than the level holds.
  ASSERT_EQ(a.eType, b.eType);
  EXPECT_EQ(a.wsApplicationDesc, b.wsApplicationDesc);
  EXPECT_EQ(a.wsUserDesc, b.wsUserDesc);
  EXPECT_EQ(a.aMeasProbesBase64, b.aMeasProbesBase64);
  EXPECT_EQ(a.wsCameraName, b.wsCameraName);
  EXPECT_EQ(a.wsCommandBeforeLoop, b.wsCommandBeforeLoop);
  EXPECT_EQ(a.wsCommandBeforeCapture, b.wsCommandBeforeCapture);
  EXPECT_EQ(a.wsCommandAfterCapture, b.wsCommandAfterCapture);
  EXPECT_EQ(a.wsCommandAfterLoop, b.wsCommandAfterLoop);
  EXPECT_EQ(a.bControlShutter, b.bControlShutter);
  EXPECT_EQ(a.bControlLight, b.bControlLight);
  EXPECT_EQ(a.bUseQFK, b.bUseQFK);
  EXPECT_EQ(a.bUseHWSequencer, b.bUseHWSequencer);
  EXPECT_EQ(a.bUseZelRecipe, b.bUseZelRecipe);
  EXPECT_EQ(a.bUseIntenzityCorrection, b.bUseIntenzityCorrection);
  EXPECT_EQ(a.uiRepeatCount, b.uiRepeatCount);
  ExpectAutoFocusEqual(a.sAutoFocusBeforeLoop, b.sAutoFocusBeforeLoop);
  EXPECT_TRUE(KV_ParallelExpEqual(&a.sParallelExperiment, &b.sParallelExperiment));
  // Item masks are compared over the expected level's item count.
  ExpectMaskEqual(a.pItemValid, b.pItemValid, a.uLoopPars.sGenericLoop.uiCount);
  ExpectLoopEqual(a, b, form);

  ASSERT_EQ(a.pLargeImage == nullptr, b.pLargeImage == nullptr);
  // Two descriptors are compared, the count AddSubRecords allocates.
  for (int i = 0; a.pLargeImage && i < 2; ++i) {
    const SKvLIDesc& x = a.pLargeImage[i];
    const SKvLIDesc& y = b.pLargeImage[i];
    EXPECT_EQ(x.iMethod, y.iMethod);
    EXPECT_EQ(x.iXFields, y.iXFields);
    EXPECT_EQ(x.iYFields, y.iYFields);
    EXPECT_EQ(x.dXmm, y.dXmm);
    EXPECT_EQ(x.dYmm, y.dYmm);
    EXPECT_EQ(x.bStitch, y.bStitch);
    EXPECT_EQ(x.bValid, y.bValid);
    EXPECT_EQ(x.bControlShutter, y.bControlShutter);
    EXPECT_EQ(x.dOverlap, y.dOverlap);
    EXPECT_EQ(x.uiOrder, y.uiOrder);
    EXPECT_EQ(x.uiStitchingChannel, y.uiStitchingChannel);
    EXPECT_STREQ(x.sPattern, y.sPattern);
    EXPECT_STREQ(x.sCamera, y.sCamera);
  }
  // DQ and recorded data are compared whole by their own operator==.
  ASSERT_EQ(a.pDQExperiment == nullptr, b.pDQExperiment == nullptr);
  if (a.pDQExperiment) {
    EXPECT_TRUE(*a.pDQExperiment == *b.pDQExperiment);
  }
  ASSERT_EQ(a.pRecordedData == nullptr, b.pRecordedData == nullptr);
  if (a.pRecordedData) {
    EXPECT_TRUE(*a.pRecordedData == *b.pRecordedData);
  }
  // Sub-levels come last, recursing through ExpectLevelsEqual for each pair.
  ExpectSubLevelsEqual(a.ppNextLevelEx, a.uiNextLevelCount, b.ppNextLevelEx, b.uiNextLevelCount,
                       form);
}

}  // namespace

void ExpectTreesEqual(const SKvExperiment& expected, const SKvExperiment& actual, ExpForm form) {
  // Expected goes first: under Variant, null sub-levels are dropped only from this side.
  ExpectLevelsEqual(expected, actual, form);
}

uint32_t CountLevels(const SKvExperiment& root) {
  // Counts this level plus every non-null sub-level, recursively; null entries add nothing.
  uint32_t n = 1;
  for (uint32_t i = 0; root.ppNextLevelEx && i < root.uiNextLevelCount; ++i)
    if (root.ppNextLevelEx[i]) n += CountLevels(*root.ppNextLevelEx[i]);
  // NE levels also count their period sub-loops, so pSubLoops must then have uiPeriodCount
  // entries. In BuildEveryLoopTree's tree the NE level adds its Z stack this way, for 9 in all.
  if (root.eType == KV_EXP_NE_TIME && root.uLoopPars.sNETimeLoop.pSubLoops) {
    const SKvExpNETimeLoop& ne = root.uLoopPars.sNETimeLoop;
    for (uint32_t p = 0; p < ne.uiPeriodCount; ++p)
      for (uint32_t i = 0; i < ne.pSubLoops[p].uiNextLevelCount; ++i)
        if (ne.pSubLoops[p].ppNextLevelEx[i]) n += CountLevels(*ne.pSubLoops[p].ppNextLevelEx[i]);
  }
  return n;
}

}  // namespace kvtest
