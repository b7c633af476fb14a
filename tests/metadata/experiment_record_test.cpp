/*
 * Checks the life cycle of SKvExperiment records: construction defaults, and KV_ExpSetupLevel
 * sizing a level's loop arrays, mask and sub-level slots. It also covers clearing and deletion,
 * deep copies by clone, copy and assignment, the depth cap on copies, and the per-loop equality
 * functions. Levels come from the fixture's NewLevel and MakeLevel and are owned through ExpPtr.
 * Sub-levels are attached by raw pointer, so a test that detaches or frees them by hand must still
 * free each level exactly once.
 */
#include "metadata/experiment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/memory.h"
#include "metadata/experiment_dq.h"
#include "metadata/recorded_data.h"
#include "support/experiment_fixture.h"

namespace {

using kvtest::ExpForm;
using kvtest::ExpPtr;
using kvtest::MakeLevel;
using kvtest::NewLevel;

TEST(ExperimentRecord, ConstructedAndSetUpDefaults) {
  // A constructed level has type 0, shutter control on, the other flags off, repeat count 0, and
  // no mask or sub-levels.
  ExpPtr level = NewLevel();
  EXPECT_EQ(level->eType, 0);
  EXPECT_TRUE(level->bControlShutter);
  EXPECT_FALSE(level->bControlLight || level->bUseQFK || level->bUseHWSequencer ||
               level->bUseZelRecipe || level->bUseIntenzityCorrection);
  EXPECT_EQ(level->uiRepeatCount, 0u);
  EXPECT_EQ(level->uLoopPars.sGenericLoop.uiCount, 0u);
  EXPECT_EQ(level->pItemValid, nullptr);
  EXPECT_EQ(level->ppNextLevelEx, nullptr);
  EXPECT_EQ(KV_ExpCreate(nullptr), -4);

  // Sets the level up as a 5-point Z stack with two sub-level slots left null; a mask is made with
  // all five items enabled.
  ASSERT_EQ(KV_ExpSetupLevel(level.get(), KV_EXP_ZSTACK, true, 5, 0, 2, 1), 0);
  EXPECT_EQ(level->uiRepeatCount, 1u);
  EXPECT_EQ(level->uiNextLevelCount, 2u);
  ASSERT_NE(level->ppNextLevelEx, nullptr);
  EXPECT_EQ(level->ppNextLevelEx[1], nullptr);
  const SKvExpZStackLoop& z = level->uLoopPars.sZStackLoop;
  EXPECT_EQ(z.uiCount, 5u);
  // Z-stack defaults after setup: step -1, TIRF position 0.000333, QFK offset -1, and not
  // absolute.
  EXPECT_EQ(z.dZStep, -1.0);
  EXPECT_EQ(z.dTIRFPosition, 0.000333);
  EXPECT_EQ(z.dTIRFQFKOffset, -1.0);
  EXPECT_FALSE(z.bAbsolute);
  ASSERT_NE(level->pItemValid, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(level->pItemValid[i]);
}

TEST(ExperimentRecord, SetUpMakesTheArraysOfEachLoop) {
  // An empty XY loop has no position arrays, and setting it up again with zero points makes no
  // mask.
  ExpPtr xy = MakeLevel(KV_EXP_XY_POS, 0);
  EXPECT_EQ(xy->uLoopPars.sXYPosLoop.dPosX, nullptr);
  EXPECT_EQ(xy->uLoopPars.sXYPosLoop.pPosName, nullptr);
  ASSERT_EQ(KV_ExpSetupLevel(xy.get(), KV_EXP_XY_POS, true, 0, 0, 0, 1), 0);
  EXPECT_EQ(xy->pItemValid, nullptr);

  // Set up again over a loop that owns arrays: the old ones are released.
  ASSERT_EQ(KV_ExpSetupLevel(xy.get(), KV_EXP_XY_POS, false, 4, 0, 0, 1), 0);
  // After the four-point setup, every coordinate array is zeroed and every position name is empty.
  const SKvExpXYPosLoop& p = xy->uLoopPars.sXYPosLoop;
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.dPosX[i] + p.dPosY[i] + p.dPosZ[i] + p.dQFKOffset[i], 0.0);
    EXPECT_TRUE(p.pPosName[i].IsEmpty());
  }

  // The grid's rows and columns start at 0 rather than uninitialised.
  ExpPtr discr = MakeLevel(KV_EXP_XY_DISCR, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(discr->uLoopPars.sXYDiscrLoop.uiRow[i], 0u);
    EXPECT_EQ(discr->uLoopPars.sXYDiscrLoop.uiCol[i], 0u);
  }
  // Only rows and columns are made for the grid; dPosZ stays null.
  EXPECT_EQ(discr->uLoopPars.sXYDiscrLoop.dPosZ, nullptr);

  // Twelve items over three periods: each period is enabled with an empty phase name, and no
  // sub-loop array is made.
  ExpPtr ne = MakeLevel(KV_EXP_NE_TIME, 12, 3);
  const SKvExpNETimeLoop& n = ne->uLoopPars.sNETimeLoop;
  EXPECT_EQ(n.uiPeriodCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(n.pPeriodValid[i]);
    EXPECT_EQ(n.pPeriod[i].wsPhaseName[0], 0);
  }
  EXPECT_EQ(n.pSubLoops, nullptr);

  ExpPtr custom = MakeLevel(KV_EXP_CUSTOM, 2);
  ASSERT_NE(custom->uLoopPars.sCustomLoop.wsDescription, nullptr);

  // No plane list can be made for the channels here: the loop has none.
  ExpPtr spectral = MakeLevel(KV_EXP_SPECTRAL, 3);
  // The spectral count stays 0 whatever count was asked for, and the autofocus and command arrays
  // stay null.
  EXPECT_EQ(spectral->uLoopPars.sSpectLoop.uiCount, 0u);
  EXPECT_EQ(spectral->uLoopPars.sSpectLoop.pAutoFocus, nullptr);
  EXPECT_EQ(spectral->uLoopPars.sSpectLoop.wsCommandBeforeCapture, nullptr);
}

TEST(ExperimentRecord, ClearKeepsSubLevelsDestroyTakesThem) {
  // Two slots are filled with an empty level and a Z stack; recorded and DQ data are attached as
  // well, so Clear has something to release.
  ExpPtr parent = MakeLevel(KV_EXP_TIME, 2, 0, 2);
  SKvExperiment* a = NewLevel().release();
  SKvExperiment* b = MakeLevel(KV_EXP_ZSTACK, 3).release();
  parent->ppNextLevelEx[0] = a;
  parent->ppNextLevelEx[1] = b;
  parent->pRecordedData = new SKvRecordedData();
  parent->pDQExperiment = new SKvExperimentDQ();
  // Clear resets the level with repeat count 1 and drops its slot array and recorded data, yet b
  // stays alive.
  KV_ExpClear(parent.get());
  EXPECT_EQ(parent->eType, 0);
  EXPECT_EQ(parent->ppNextLevelEx, nullptr);
  EXPECT_EQ(parent->uiNextLevelCount, 0u);
  EXPECT_EQ(parent->pRecordedData, nullptr);
  EXPECT_EQ(parent->uiRepeatCount, 1u);
  EXPECT_EQ(b->uLoopPars.sZStackLoop.uiCount, 3u);  // still alive

  ASSERT_EQ(KV_ExpSetupLevel(parent.get(), KV_EXP_TIME, false, 2, 0, 2, 1), 0);
  parent->ppNextLevelEx[0] = a;
  parent->ppNextLevelEx[1] = b;
  SKvExperiment** kept = parent->ppNextLevelEx;
  // DeleteLevel frees only the parent; the kept slot array and both sub-levels outlive it and are
  // freed here one by one.
  KV_ExpDeleteLevel(parent.release());
  EXPECT_EQ(kept[1]->uLoopPars.sZStackLoop.uiCount, 3u);  // usable after the parent went
  KV_ExpDelete(kept[0]);
  KV_ExpDelete(kept[1]);
  KV_Free(kept);
  // Both delete functions accept null.
  KV_ExpDelete(nullptr);
  KV_ExpDeleteLevel(nullptr);
}

TEST(ExperimentRecord, DeepCopyOfEveryLoopType) {
  ExpPtr tree = kvtest::BuildEveryLoopTree();
  // The fixture tree has 9 levels, which the copy must keep after the source is gone.
  ASSERT_EQ(kvtest::CountLevels(*tree), 9u);

  SKvExperiment* clone = nullptr;
  ASSERT_EQ(KV_ExpClone(&clone, tree.get(), true), 0);
  ExpPtr owned(clone);
  kvtest::ExpectTreesEqual(*tree, *clone, ExpForm::Copy);
  // The copy shares nothing: the source goes first and the copy stays whole.
  tree.reset();
  EXPECT_EQ(kvtest::CountLevels(*clone), 9u);
  EXPECT_EQ(clone->ppNextLevelEx[0]->uLoopPars.sNETimeLoop.pSubLoops[1].ppNextLevelEx[0]->eType,
            KV_EXP_ZSTACK);

  ExpPtr copy = NewLevel();
  // Copying twice into the same level, and then onto itself, must leave a tree equal to the clone.
  ASSERT_EQ(KV_ExpCopy(copy.get(), clone, true), 0);
  ASSERT_EQ(KV_ExpCopy(copy.get(), clone, true), 0);  // over a full tree: no leak
  ASSERT_EQ(KV_ExpCopy(copy.get(), copy.get(), true), 0);
  kvtest::ExpectTreesEqual(*clone, *copy, ExpForm::Copy);
  EXPECT_EQ(KV_ExpCopy(nullptr, clone, true), -4);
  EXPECT_EQ(KV_ExpClone(nullptr, clone, true), -4);
}

TEST(ExperimentRecord, CopyWithoutSubLevels) {
  ExpPtr tree = kvtest::BuildEveryLoopTree();
  SKvExperiment* clone = nullptr;
  ASSERT_EQ(KV_ExpClone(&clone, tree.get(), false), 0);
  ExpPtr owned(clone);
  // Without sub-levels the clone has no slots, and copying the NE level yields a single level that
  // keeps its 2 periods.
  EXPECT_EQ(clone->uiNextLevelCount, 0u);
  EXPECT_EQ(clone->ppNextLevelEx, nullptr);

  ExpPtr ne = NewLevel();
  ASSERT_EQ(KV_ExpCopy(ne.get(), tree->ppNextLevelEx[0], false), 0);
  EXPECT_EQ(kvtest::CountLevels(*ne), 1u);
  EXPECT_EQ(ne->uLoopPars.sNETimeLoop.uiPeriodCount, 2u);
}

TEST(ExperimentRecord, AssignedNETimeLoopWithoutMaskEnablesEveryPeriod) {
  // The source NE loop has three periods and no period mask; assigning it over an XY level gives
  // the target a mask with all three periods enabled.
  ExpPtr src = MakeLevel(KV_EXP_NE_TIME, 9, 3);
  KV_Free(src->uLoopPars.sNETimeLoop.pPeriodValid);
  src->uLoopPars.sNETimeLoop.pPeriodValid = nullptr;
  ExpPtr dst = MakeLevel(KV_EXP_XY_POS, 5);
  *dst = *src;
  ASSERT_EQ(dst->eType, KV_EXP_NE_TIME);
  ASSERT_NE(dst->uLoopPars.sNETimeLoop.pPeriodValid, nullptr);
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(dst->uLoopPars.sNETimeLoop.pPeriodValid[p]);

  src->eType = 42;  // no loop: nothing of the loop is copied
  *dst = *src;
  // Assigning a source whose type is 42 leaves the target with type 0; the source type is restored
  // before the source is destroyed.
  EXPECT_EQ(dst->eType, 0);
  src->eType = KV_EXP_NE_TIME;
}

TEST(ExperimentRecord, DeepTreesNeitherOverflowNorCopyPastTheCap) {
  // A chain far deeper than any recursion could take is destroyed level by
  // level; a copy stops at the depth cap and says so.
  ExpPtr root = NewLevel();
  // A 100000-level chain: cloning it fails with -9 but still hands back a copy of exactly
  // KV_EXP_MAX_DEPTH levels, which the test must delete.
  SKvExperiment* tail = root.get();
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(KV_ExpSetupLevel(tail, KV_EXP_TIME, false, 1, 0, 1, 1), 0);
    ASSERT_EQ(KV_ExpCreate(&tail->ppNextLevelEx[0]), 0);
    tail = tail->ppNextLevelEx[0];
  }
  SKvExperiment* copy = nullptr;
  EXPECT_EQ(KV_ExpClone(&copy, root.get(), true), -9);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(kvtest::CountLevels(*copy), KV_EXP_MAX_DEPTH);
  KV_ExpDelete(copy);
  // Resetting the root destroys the whole chain.
  root.reset();
}

// One equality case: change edits one or both levels, and equal is the expected result of the
// comparison.
struct EqualityCase {
  const char* name;
  void (*change)(SKvExperiment& a, SKvExperiment& b);
  bool equal;
};

TEST(ExperimentRecord, LoopEqualityRules) {
  // Time-loop equality ignores autofocus settings and uiGroup; a NaN start compares unequal even
  // to itself; a mask on only one side makes the loops differ.
  const EqualityCase cases[] = {
      {"time: autofocus and group differ",
       [](SKvExperiment& a, SKvExperiment&) {
         a.uLoopPars.sTimeLoop.sAutoFocusBeforeCapture.dStep = 3.0;
         a.uLoopPars.sTimeLoop.uiGroup = 7;
       },
       true},
      {"time: NaN start",
       [](SKvExperiment& a, SKvExperiment& b) {
         a.uLoopPars.sTimeLoop.dStart = b.uLoopPars.sTimeLoop.dStart = std::nan("");
       },
       false},
      {"time: one has a mask",
       [](SKvExperiment& a, SKvExperiment&) {
         a.pItemValid = static_cast<bool*>(KV_Alloc(KV_ALLOC_ZERO, 4));
       },
       false},
  };
  for (const EqualityCase& c : cases) {
    ExpPtr a = MakeLevel(KV_EXP_TIME, 4), b = MakeLevel(KV_EXP_TIME, 4);
    c.change(*a, *b);
    EXPECT_EQ(KV_ExpTimeLoopEqual(&a->uLoopPars.sTimeLoop, a->pItemValid, &b->uLoopPars.sTimeLoop,
                                  b->pItemValid),
              c.equal)
        << c.name;
  }

  // za starts without sub-levels and is set up again with a mask, while zb comes from MakeLevel;
  // the two compare equal.
  ExpPtr za = MakeLevel(KV_EXP_ZSTACK, 4, 0, 0), zb = MakeLevel(KV_EXP_ZSTACK, 4);
  ASSERT_EQ(KV_ExpSetupLevel(za.get(), KV_EXP_ZSTACK, true, 4, 0, 0, 1), 0);
  EXPECT_TRUE(KV_ExpZStackLoopEqual(&za->uLoopPars.sZStackLoop, za->pItemValid,
                                    &zb->uLoopPars.sZStackLoop, zb->pItemValid));
  // A non-empty after-capture command makes the stacks differ, even with both masks passed as
  // null.
  zb->uLoopPars.sZStackLoop.wsCommandAfterCapture[0] = L'x';
  zb->uLoopPars.sZStackLoop.wsCommandAfterCapture[1] = 0;
  EXPECT_FALSE(KV_ExpZStackLoopEqual(&za->uLoopPars.sZStackLoop, nullptr,
                                     &zb->uLoopPars.sZStackLoop, nullptr));

  ExpPtr xa = MakeLevel(KV_EXP_XY_POS, 5), xb = MakeLevel(KV_EXP_XY_POS, 5);
  ASSERT_EQ(KV_ExpSetupLevel(xb.get(), KV_EXP_XY_POS, true, 5, 0, 0, 1), 0);
  EXPECT_TRUE(KV_ExpXYPosLoopEqual(&xa->uLoopPars.sXYPosLoop, xa->pItemValid,
                                   &xb->uLoopPars.sXYPosLoop, xb->pItemValid));
  // Disabling one item in xb's mask makes otherwise equal XY loops differ.
  xb->pItemValid[3] = false;
  EXPECT_FALSE(KV_ExpXYPosLoopEqual(&xa->uLoopPars.sXYPosLoop, xa->pItemValid,
                                    &xb->uLoopPars.sXYPosLoop, xb->pItemValid));
}

}  // namespace
