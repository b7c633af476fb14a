#include <gtest/gtest.h>

#include <vector>

#include "metadata/experiment_navigation.h"
#include "support/exp_tree_builder.h"

// Trees at the edges of the numbers: frame counts past 32 bits, repetition
// patterns past 32 bits, masks shorter than the patterns that read them,
// trees deeper than any walk goes.

namespace {

using kvtest::Lvl;
using kvtest::Rep;
using kvtest::Tree;

TEST(NavigationLimits, FrameCountsPast32Bits) {
  auto root = Tree(Lvl(KV_EXP_TIME, 100000, {Lvl(KV_EXP_ZSTACK, 100000)}));
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), UINT32_MAX);  // 10^10 frames: capped
  uint32_t seq = 0;
  const uint32_t last[] = {42949, 67295};  // 4294967295, the last 32-bit index
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), last, 2, &seq), 0);
  EXPECT_EQ(seq, UINT32_MAX);
  const uint32_t past[] = {42949, 67296};
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), past, 2, &seq), -9);  // not wrapped to 0
  const uint32_t far[] = {99999, 99999};
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), far, 2, &seq), -9);
  uint32_t out[2] = {0, 0}, n = 2;
  ASSERT_EQ(KV_ExpGetLoopIndexes(root.get(), UINT32_MAX, out, &n), 0);
  EXPECT_EQ(out[0], 42949u);
  EXPECT_EQ(out[1], 67295u);

  // Products of many levels do not wrap to small numbers either.
  auto deep = Tree(Lvl(KV_EXP_TIME, 65536,
                       {Lvl(KV_EXP_XY_POS, 65536, {Lvl(KV_EXP_ZSTACK, 65536, {Lvl(KV_EXP_POLAR, 65536)})})}));
  EXPECT_EQ(KV_ExpGetSequenceCount(deep.get()), UINT32_MAX);
  const uint32_t one[] = {1, 0, 0, 0};
  EXPECT_EQ(KV_ExpGetSequenceIndex(deep.get(), one, 4, &seq), -9);
  // Fitting such a level counts in 64 bits.
  KV_ExpSetSequenceCount(root.get(), 1000000);
  EXPECT_EQ(root->uLoopPars.sTimeLoop.uiCount, 10u);
}

TEST(NavigationLimits, PatternsPast32Bits) {
  // Repeat counts whose sum does not fit 32 bits: a 32-bit sum would wrap
  // to 0xFFFFFFFE and send the last item to the first sub-level.
  SKvExperiment* a = Rep(UINT32_MAX, Lvl(KV_EXP_ZSTACK, 1));
  SKvExperiment* b = Rep(UINT32_MAX, Lvl(KV_EXP_ZSTACK, 1));
  auto root = Tree(Lvl(KV_EXP_XY_POS, 3, {a, b}));
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), 0), a);
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), UINT32_MAX - 1), a);
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), UINT32_MAX), b);
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 3u);
  root->uLoopPars.sGenericLoop.uiCount = UINT32_MAX;
  uint32_t out[2] = {0, 0}, n = 2;
  ASSERT_EQ(KV_ExpGetLoopIndexes(root.get(), UINT32_MAX - 1, out, &n), 0);
  EXPECT_EQ(out[0], UINT32_MAX - 1);
}

TEST(NavigationLimits, MasksShorterThanThePattern) {
  // Three items over a pattern of four places: the mask (three entries) is
  // never read past its end, and disabled items hold no frames.
  auto root = Tree(kvtest::Mask(
      Lvl(KV_EXP_XY_POS, 3, {Rep(2, Lvl(KV_EXP_ZSTACK, 2)), Rep(2, Lvl(KV_EXP_ZSTACK, 3))}),
      {true, false, true}));
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 5u);
  EXPECT_EQ(KV_ExpGetValidCount(root.get()), 2u);
  kvtest::Mask(root.get(), {true, true, true});
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 7u);
  // A spectral level scans its channels only as far as the pattern repeats.
  auto channels = Tree(Lvl(KV_EXP_SPECTRAL, UINT32_MAX, {Lvl(KV_EXP_ZSTACK, 2), Lvl(KV_EXP_ZSTACK, 4)}));
  uint32_t count = 0;
  EXPECT_EQ(KV_ExpGetLoopSizeAtDepth(channels.get(), 1, nullptr, 0, &count), 0);
  EXPECT_EQ(count, 4u);
}

TEST(NavigationLimits, MissingSubLevels) {
  // A null entry among two or more sub-levels: no pattern, no frames, and
  // walks that meet it fail instead of reading it.
  auto root = Tree(Lvl(KV_EXP_XY_POS, 4, {Lvl(KV_EXP_ZSTACK, 2), nullptr}));
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 0u);
  EXPECT_NE(KV_ExpGetNextLevel(root.get(), 0), nullptr);
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), 1), nullptr);
  uint32_t out[2], n = 2;
  EXPECT_EQ(KV_ExpGetLoopIndexes(root.get(), 0, out, &n), -9);
  const uint32_t indexes[] = {0, 0};
  uint32_t seq = 0;
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), indexes, 2, &seq), -9);
  EXPECT_TRUE(KV_ExpSetSequenceCount(root.get(), 5) == 0);

  // An NE time loop without period records has no items.
  auto ne = Tree(kvtest::NE({}));
  EXPECT_EQ(KV_ExpGetValidCount(ne.get()), 0u);
  EXPECT_EQ(KV_ExpGetSequenceCount(ne.get()), 0u);
  EXPECT_EQ(KV_ExpGetNextLevel(ne.get(), 0), nullptr);
}

TEST(NavigationLimits, TreesDeeperThanAnyWalk) {
  SKvExperiment* chain = Lvl(KV_EXP_ZSTACK, 2);
  for (int i = 0; i < 200; ++i) chain = Lvl(KV_EXP_TIME, 1, {chain});
  auto root = Tree(chain);
  EXPECT_EQ(KV_ExpGetLevelCount(root.get()), KV_EXP_MAX_DEPTH);
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 1u);  // levels past the limit count as none
  std::vector<uint32_t> out(KV_EXP_MAX_DEPTH);
  uint32_t n = KV_EXP_MAX_DEPTH;
  EXPECT_EQ(KV_ExpGetLoopIndexes(root.get(), 0, out.data(), &n), -9);
  EXPECT_EQ(KV_ExpGetMaxZCount(root.get(), nullptr), 0u);
  EXPECT_TRUE(KV_ExpIsSingleBranch(root.get()));
  uint32_t seq = 0;
  EXPECT_EQ(KV_ExpGetZHomeSeqIndex(root.get(), &seq), -9);
}

}  // namespace
