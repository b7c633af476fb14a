/*
 * Tests fitting an experiment loop tree to a frame count and inserting loop levels at a given
 * depth. The trees come from the kvtest builder: Lvl makes a level from a type, an item count and
 * optional sub-levels; Rep sets a level's repeat count; and Tree owns the root and frees it. Count
 * reads a level's count through the generic-loop view of its parameter union.
 */
#include <gtest/gtest.h>

#include <vector>

#include "metadata/experiment_navigation.h"
#include "support/exp_tree_builder.h"

namespace {

using kvtest::Lvl;
using kvtest::NE;
using kvtest::Rep;
using kvtest::Tree;

uint32_t Count(const SKvExperiment* level) { return level->uLoopPars.sGenericLoop.uiCount; }

TEST(ExperimentFit, TimeLoopKeepsTheItemsTheFramesFill) {
  auto root = Tree(Lvl(KV_EXP_TIME, 10, {Lvl(KV_EXP_ZSTACK, 5)}));
  SKvExpTimeLoop& time = root->uLoopPars.sTimeLoop;
  time.dStart = time.dPeriod = time.dDuration = 1;
  time.dMinPeriodDiff = time.dMaxPeriodDiff = time.dAvgPeriodDiff = 2;
  // 23 frames over 5-frame sub-levels fill only four whole items, so the time count drops from 10
  // to 4 and the period and duration fields are zeroed.
  ASSERT_EQ(KV_ExpSetSequenceCount(root.get(), 23), 0);
  EXPECT_EQ(Count(root.get()), 4u);
  EXPECT_EQ(time.dStart + time.dPeriod + time.dDuration, 0);
  EXPECT_EQ(time.dMinPeriodDiff + time.dMaxPeriodDiff + time.dAvgPeriodDiff, 0);
  EXPECT_EQ(Count(root->ppNextLevelEx[0]), 5u);  // sub-levels keep theirs
  // 20 frames, exactly four items, also give 4.
  ASSERT_EQ(KV_ExpSetSequenceCount(root.get(), 20), 0);
  EXPECT_EQ(Count(root.get()), 4u);

  auto leaf = Tree(Lvl(KV_EXP_XY_POS, 3));
  // A leaf level takes the frame count itself.
  ASSERT_EQ(KV_ExpSetSequenceCount(leaf.get(), 7), 0);
  EXPECT_EQ(Count(leaf.get()), 7u);
  // A null level reports -9.
  EXPECT_EQ(KV_ExpSetSequenceCount(nullptr, 7), -9);

  // An open-ended loop is fitted to the frames.
  auto open = Tree(Lvl(KV_EXP_TIME, 0, {Lvl(KV_EXP_ZSTACK, 5)}));
  KV_ExpSetSequenceCount(open.get(), 12);
  // 12 frames over 5-frame stacks fill two items.
  EXPECT_EQ(Count(open.get()), 2u);
}

TEST(ExperimentFit, AlternatingSubLevelsNeverGrowTheLevel) {
  // Items use A (2 frames) and B (3 frames) in turn.
  auto root = Tree(Lvl(KV_EXP_XY_POS, 4, {Lvl(KV_EXP_ZSTACK, 2), Lvl(KV_EXP_ZSTACK, 3)}));
  // 6 frames cover A and then B, 5 frames in all, but not a third item, so the count is 2.
  KV_ExpSetSequenceCount(root.get(), 6);
  EXPECT_EQ(Count(root.get()), 2u);
  // More frames than the level describes: four items, not four patterns.
  root->uLoopPars.sGenericLoop.uiCount = 4;
  KV_ExpSetSequenceCount(root.get(), 100);
  EXPECT_EQ(Count(root.get()), 4u);
  root->uLoopPars.sGenericLoop.uiCount = 3;
  // 7 frames cover A, B and A again (2 + 3 + 2), which is three items and within the count of 3.
  KV_ExpSetSequenceCount(root.get(), 7);
  EXPECT_EQ(Count(root.get()), 3u);
}

TEST(ExperimentFit, NETimeLoopPeriods) {
  // Each call builds a fresh tree of two periods with 3 and 2 items, whose candidates take 2 and 4
  // frames, then checks both fitted period counts and the loop's total.
  auto fit = [](uint32_t frames, std::vector<uint32_t> expected, uint32_t total) {
    auto ne = Tree(NE({3, 2}, {{Lvl(KV_EXP_ZSTACK, 2)}, {Lvl(KV_EXP_ZSTACK, 4)}}));
    ASSERT_EQ(KV_ExpSetSequenceCount(ne.get(), frames), 0);
    const SKvExpNETimeLoop& loop = ne->uLoopPars.sNETimeLoop;
    EXPECT_EQ(loop.pPeriod[0].uiCount, expected[0]) << frames;
    EXPECT_EQ(loop.pPeriod[1].uiCount, expected[1]) << frames;
    EXPECT_EQ(loop.uiCount, total) << frames;
  };
  // 14 frames equal 3×2 + 2×4, which fills both periods, and more frames keep the same counts.
  fit(14, {3, 2}, 5);
  fit(100, {3, 2}, 5);
  // 10 frames equal 6 + 4, so the second period keeps one item and the total is 4.
  fit(10, {3, 1}, 4);
  // 9 frames leave 3 after the first period, too few for one 4-frame item.
  fit(9, {3, 0}, 3);
  // 5 frames fill only two 2-frame items of the first period.
  fit(5, {2, 0}, 2);

  // A period whose candidates all repeat 0 times has no use: the fit ends.
  auto zero = Tree(NE({3, 2}, {{Rep(0, Lvl(KV_EXP_ZSTACK, 2)), Rep(0, Lvl(KV_EXP_ZSTACK, 2))},
                               {Lvl(KV_EXP_ZSTACK, 4)}}));
  ASSERT_EQ(KV_ExpSetSequenceCount(zero.get(), 10), 0);
  // Both periods keep their original counts of 3 and 2.
  EXPECT_EQ(zero->uLoopPars.sNETimeLoop.pPeriod[0].uiCount, 3u);
  EXPECT_EQ(zero->uLoopPars.sNETimeLoop.pPeriod[1].uiCount, 2u);
  // A period without candidates takes the frame count.
  auto bare = Tree(NE({3, 2}));
  KV_ExpSetSequenceCount(bare.get(), 7);
  EXPECT_EQ(bare->uLoopPars.sNETimeLoop.pPeriod[0].uiCount, 7u);
}

TEST(ExperimentInsert, LevelsGoWhereTheDepthSays) {
  SKvExperiment* root = nullptr;
  SKvExperiment* z = Lvl(KV_EXP_ZSTACK, 5, {Lvl(KV_EXP_XY_POS, 2)});  // its sub-level is dropped
  // In an empty tree the level becomes the root, whatever the depth.
  ASSERT_EQ(KV_ExpInsertLevel(&root, z, 3), 0);
  EXPECT_EQ(root, z);
  EXPECT_EQ(z->uiNextLevelCount, 0u);
  SKvExperiment* time = Lvl(KV_EXP_TIME, 3);
  // Depth 0 puts the new level above the old root, which gets a repeat count of 1.
  ASSERT_EQ(KV_ExpInsertLevel(&root, time, 0), 0);
  EXPECT_EQ(root, time);
  ASSERT_EQ(time->uiNextLevelCount, 1u);
  EXPECT_EQ(time->ppNextLevelEx[0], z);
  EXPECT_EQ(z->uiRepeatCount, 1u);
  // Deeper than the tree: under its last level.
  SKvExperiment* spectral = Lvl(KV_EXP_SPECTRAL, 2);
  ASSERT_EQ(KV_ExpInsertLevel(&root, spectral, 9), 0);
  EXPECT_EQ(z->ppNextLevelEx[0], spectral);
  EXPECT_EQ(KV_ExpGetLevelCount(root), 3u);
  // A null level reports -4.
  EXPECT_EQ(KV_ExpInsertLevel(&root, nullptr, 0), -4);
  // Deleting the root frees the whole tree, including the inserted levels.
  KV_ExpDelete(root);

  // Every sub-tree at the depth gets its own copy.
  // The inserted level takes over the repeat count of the level it tops.
  auto tree =
      Tree(Lvl(KV_EXP_XY_POS, 3, {Rep(2, Lvl(KV_EXP_ZSTACK, 2)), Lvl(KV_EXP_ZSTACK, 3)}));
  // The root is released to the call, which may replace it, and is taken back by tree afterwards.
  SKvExperiment* treeRoot = tree.release();
  SKvExperiment* polar = Lvl(KV_EXP_POLAR, 4);
  ASSERT_EQ(KV_ExpInsertLevel(&treeRoot, polar, 1), 0);
  tree.reset(treeRoot);
  SKvExperiment* first = tree->ppNextLevelEx[0];
  SKvExperiment* second = tree->ppNextLevelEx[1];
  EXPECT_EQ(first, polar);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, polar);
  EXPECT_EQ(second->eType, KV_EXP_POLAR);
  EXPECT_EQ(Count(second), 4u);
  // Each copy tops its own sub-tree, with counts 2 and 3 below it.
  EXPECT_EQ(Count(first->ppNextLevelEx[0]), 2u);
  EXPECT_EQ(Count(second->ppNextLevelEx[0]), 3u);
  // The repeat count 2 moved from the z-stack to the polar level above it, leaving the z-stack at
  // 1.
  EXPECT_EQ(first->uiRepeatCount, 2u);
  EXPECT_EQ(first->ppNextLevelEx[0]->uiRepeatCount, 1u);
  // The three positions use the first branch twice, as its repeat count is 2, then the second: 4×2
  // + 4×2 + 4×3 = 28 frames.
  EXPECT_EQ(KV_ExpGetSequenceCount(tree.get()), 28u);
}

}  // namespace
