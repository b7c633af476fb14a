/*
 * Checks the navigation functions over experiment trees built with kvtest::Tree and Lvl. They
 * cover level and frame counts, the mapping between a flat sequence index and one loop index per
 * level, sub-level selection by item and repeat count, and loop lookup by type. They also cover Z
 * home positions, camera names, large-image descriptions and the level visitor. IndexesOf and
 * SeqOf wrap the two index conversions so that expectations read as plain vectors and numbers. In
 * the traced cases, levels multiply their frame counts, a spectral level adds no frames, and
 * alternating sub-levels add their own frame counts item by item.
 */
#include "metadata/experiment_navigation.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "metadata/record_arrays.h"
#include "support/exp_tree_builder.h"

namespace {

using kvtest::Lvl;
using kvtest::NE;
using kvtest::Rep;
using kvtest::Tree;
using Indexes = std::vector<uint32_t>;

// Loop indexes of a sequence index; the result code in *rc.
Indexes IndexesOf(const SKvExperiment* root, uint32_t seq, int* rc = nullptr) {
  // The array is prefilled with 0xEEEEEEEE and given capacity 16; on success it is cut to the n
  // indexes written, and on failure it is emptied, with the code left in *rc.
  Indexes out(16, 0xEEEEEEEE);
  uint32_t n = 16;
  const int r = KV_ExpGetLoopIndexes(root, seq, out.data(), &n);
  if (rc) *rc = r;
  out.resize(r == 0 ? n : 0);
  return out;
}

// Sequence index of loop indexes, or the failure code as a negative value.
int64_t SeqOf(const SKvExperiment* root, const Indexes& indexes) {
  uint32_t seq = 0;
  const int rc =
      KV_ExpGetSequenceIndex(root, indexes.data(), static_cast<uint32_t>(indexes.size()), &seq);
  // Non-zero codes pass through unchanged, so a failing call shows as its negative code rather
  // than as an index.
  return rc ? rc : int64_t{seq};
}

TEST(ExperimentNavigation, TimeOverZStack) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 5)}));
  EXPECT_EQ(KV_ExpGetLevelCount(root.get()), 2u);
  // Three time points over five Z planes give 3 * 5 = 15 frames, and {2, 4} maps to 2 * 5 + 4 =
  // 14.
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 15u);
  EXPECT_EQ(SeqOf(root.get(), {2, 4}), 14);
  EXPECT_EQ(IndexesOf(root.get(), 14), (Indexes{2, 4}));
  // Time index 3 exceeds the time count and Z index 5 the Z count, so both are refused with -4.
  EXPECT_EQ(SeqOf(root.get(), {3, 0}), -4);
  EXPECT_EQ(SeqOf(root.get(), {0, 5}), -4);
  // A level with one sub-level does not check its own count.
  int rc = -1;
  // Sequence 15 is one past the last frame and still yields {3, 0} with success.
  EXPECT_EQ(IndexesOf(root.get(), 15, &rc), (Indexes{3, 0}));
  EXPECT_EQ(rc, 0);

  // An open-ended time loop takes any index.
  root->uLoopPars.sTimeLoop.uiCount = 0;
  // With the time count at 0, {7, 1} maps to 7 * 5 + 1 = 36.
  EXPECT_EQ(SeqOf(root.get(), {7, 1}), 36);
}

TEST(ExperimentNavigation, ChannelsAreComponentsNotFrames) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_SPECTRAL, 4)}));
  // The spectral level adds no frames, leaving 3 in all; {2, 3} maps to 2, and frame 2 maps back
  // to channel 0.
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 3u);
  EXPECT_EQ(SeqOf(root.get(), {2, 3}), 2);
  EXPECT_EQ(IndexesOf(root.get(), 2), (Indexes{2, 0}));
}

TEST(ExperimentNavigation, AlternatingSubLevels) {
  // Items 0 and 2 use A (2 frames), 1 and 3 use B (3 frames).
  SKvExperiment* a = Lvl(KV_EXP_ZSTACK, 2);
  SKvExperiment* b = Lvl(KV_EXP_ZSTACK, 3);
  // Four XY items alternate between sub-levels a and b, giving 2 + 3 + 2 + 3 = 10 frames.
  auto root = Tree(Lvl(KV_EXP_XY_POS, 4, {a, b}));
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), 0), a);
  EXPECT_EQ(KV_ExpGetNextLevel(root.get(), 3), b);
  EXPECT_EQ(KV_ExpGetSequenceCount(root.get()), 10u);
  // Frame 6: items 0 and 1 use 5 frames and item 2 starts at 5, so frame 6 is Z index 1 of item 2;
  // {3, 2} is 7 + 2 = 9.
  EXPECT_EQ(IndexesOf(root.get(), 6), (Indexes{2, 1}));
  EXPECT_EQ(SeqOf(root.get(), {2, 1}), 6);
  EXPECT_EQ(SeqOf(root.get(), {3, 2}), 9);
  EXPECT_EQ(IndexesOf(root.get(), 9), (Indexes{3, 2}));
  // Past the frames the root's own count is not checked (files being written).
  EXPECT_EQ(IndexesOf(root.get(), 10), (Indexes{4, 0}));
  // Different sub-levels under one level make the tree more than a single branch.
  EXPECT_FALSE(KV_ExpIsSingleBranch(root.get()));

  // Repeat counts 2 and 1: A, A, B, A, A, B.
  Rep(2, a);
  // With a repeated twice before b, items cycle through a, a, b in groups of three.
  std::vector<const SKvExperiment*> uses;
  for (uint32_t i = 0; i < 6; ++i) uses.push_back(KV_ExpNextLevel(root.get(), i));
  EXPECT_EQ(uses, (std::vector<const SKvExperiment*>{a, a, b, a, a, b}));
}

TEST(ExperimentNavigation, RepeatCountsOfZero) {
  // With both repeat counts 0, every XY item selects a; under the time loop, item 0 selects c and
  // item 1 selects none.
  SKvExperiment* a = Rep(0, Lvl(KV_EXP_ZSTACK, 2));
  SKvExperiment* b = Rep(0, Lvl(KV_EXP_ZSTACK, 3));
  auto xy = Tree(Lvl(KV_EXP_XY_POS, 4, {a, b}));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(KV_ExpGetNextLevel(xy.get(), i), a);
  SKvExperiment* c = Rep(0, Lvl(KV_EXP_ZSTACK, 2));
  auto time = Tree(Lvl(KV_EXP_TIME, 4, {c, Rep(0, Lvl(KV_EXP_ZSTACK, 3))}));
  EXPECT_EQ(KV_ExpGetNextLevel(time.get(), 0), c);
  EXPECT_EQ(KV_ExpGetNextLevel(time.get(), 1), nullptr);
}

TEST(ExperimentNavigation, NETimeLoopCounts) {
  auto ne = Tree(NE({3, 2}));
  // Periods of 3 and 2 points give 5 valid items and a loop size of 5; disabling period 0 leaves
  // the 2 points of period 1.
  EXPECT_EQ(KV_ExpGetValidCount(ne.get()), 5u);
  EXPECT_EQ(KV_ExpGetLoopSize(ne.get()), 5u);
  EXPECT_EQ(KV_ExpGetTimeCount(ne.get(), nullptr, 0), 5u);
  kvtest::PeriodMask(ne.get(), {false, true});
  EXPECT_EQ(KV_ExpGetValidCount(ne.get()), 2u);
  ne->uLoopPars.sNETimeLoop.pPeriod[1].uiCount = 0;
  EXPECT_EQ(KV_ExpGetLoopSize(ne.get()), 0u);  // an open-ended enabled period

  // Item 3 lies in the second period, which has its own sub-level.
  SKvExperiment* first = Lvl(KV_EXP_ZSTACK, 2);
  SKvExperiment* second = Lvl(KV_EXP_ZSTACK, 4);
  // Period 0 has 3 points using first with 2 frames, and period 1 has 2 points using second with 4
  // frames, so 3 * 2 + 2 * 4 = 14 frames.
  auto tree = Tree(NE({3, 2}, {{first}, {second}}));
  EXPECT_EQ(KV_ExpGetNextLevel(tree.get(), 2), first);
  EXPECT_EQ(KV_ExpGetNextLevel(tree.get(), 3), second);
  EXPECT_EQ(KV_ExpGetSequenceCount(tree.get()), 14u);
  // Frame 7: period 0 takes frames 0 to 5 and item 3 starts at 6, so frame 7 is Z index 1; frame
  // 13 is item 4 at 10 + 3; {1, 1} is 1 * 2 + 1 = 3.
  EXPECT_EQ(IndexesOf(tree.get(), 7), (Indexes{3, 1}));
  EXPECT_EQ(SeqOf(tree.get(), {3, 1}), 7);
  EXPECT_EQ(IndexesOf(tree.get(), 13), (Indexes{4, 3}));
  EXPECT_EQ(SeqOf(tree.get(), {4, 3}), 13);
  EXPECT_EQ(SeqOf(tree.get(), {1, 1}), 3);
}

TEST(ExperimentNavigation, LoopLookupAlongAPath) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3,
                       {Lvl(KV_EXP_XY_POS, 2, {Lvl(KV_EXP_TIME, 4, {Lvl(KV_EXP_ZSTACK, 5)})})}));
  uint32_t depth = 99;
  SKvExperiment* found = nullptr;
  // Searching for a time loop when two exist returns -100 but still reports the first one, the
  // root at depth 0.
  EXPECT_EQ(KV_ExpFindLoop(root.get(), KV_EXP_TIME, nullptr, 0, &depth, &found), -100);
  EXPECT_EQ(depth, 0u);
  EXPECT_EQ(found, root.get());
  // The Z stack lies under time, XY and time, so it is found at depth 3.
  EXPECT_EQ(KV_ExpFindLoop(root.get(), KV_EXP_ZSTACK, nullptr, 0, &depth, &found), 0);
  EXPECT_EQ(depth, 3u);
  EXPECT_EQ(KV_ExpFindLoop(root.get(), KV_EXP_POLAR, nullptr, 0, &depth, nullptr), -13);
  EXPECT_EQ(KV_ExpFindLoop(nullptr, KV_EXP_TIME, nullptr, 0, nullptr, nullptr), -4);
  EXPECT_EQ(KV_ExpGetXYPosCount(root.get(), nullptr, 0), 2u);
  EXPECT_EQ(KV_ExpGetTimeCount(root.get(), nullptr, 0), 0u);  // two time loops
  EXPECT_EQ(KV_ExpGetCustomLoopCount(root.get(), nullptr, 0), 0u);
  uint32_t count = 77;
  // A failed count lookup leaves count untouched at 77.
  EXPECT_EQ(KV_ExpGetLoopCount(root.get(), KV_EXP_POLAR, nullptr, 0, &count), -13);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(KV_ExpGetLoopSizeAtDepth(root.get(), 3, nullptr, 0, &count), 0);
  EXPECT_EQ(count, 5u);
  // With a null root the size call fails with -13 and still writes 0 to count.
  EXPECT_EQ(KV_ExpGetLoopSizeAtDepth(nullptr, 1, nullptr, 0, &count), -13);
  EXPECT_EQ(count, 0u);
}

TEST(ExperimentNavigation, IndexArrayCapacity) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 5)}));
  uint32_t out[2] = {7, 7};
  uint32_t n = 1;
  // Two indexes are needed but the capacity is 1: the call fails with -4, reports the needed 2 in
  // n and writes nothing to out.
  EXPECT_EQ(KV_ExpGetLoopIndexes(root.get(), 4, out, &n), -4);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[0], 7u);
  n = 0;
  // A null array with capacity 0 only queries how many indexes there are.
  EXPECT_EQ(KV_ExpGetLoopIndexes(root.get(), 4, nullptr, &n), 0);
  EXPECT_EQ(n, 2u);
  // An index array whose capacity is not given is refused.
  EXPECT_EQ(KV_ExpGetLoopIndexes(root.get(), 4, out, nullptr), -4);
  EXPECT_EQ(out[0], 7u);
  // Indexes are read only as far as the count given; the levels below count
  // as one frame.
  const uint32_t one[1] = {2};
  uint32_t seq = 0;
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), one, 1, &seq), 0);
  EXPECT_EQ(seq, 2u);
  // With no indexes at all, the sequence index is 0.
  EXPECT_EQ(KV_ExpGetSequenceIndex(root.get(), nullptr, 0, &seq), 0);
  EXPECT_EQ(seq, 0u);
}

TEST(ExperimentNavigation, ZStacksAndHome) {
  SKvExperiment* z = Lvl(KV_EXP_ZSTACK, 11);
  z->uLoopPars.sZStackLoop.iType = 1;  // home in the middle: 5
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {z}));
  uint32_t seq = 0;
  // A time loop over an 11-plane stack with iType 1 reports its home as sequence index 5.
  EXPECT_EQ(KV_ExpGetZHomeSeqIndex(root.get(), &seq), 0);
  EXPECT_EQ(seq, 5u);
  auto noStack = Tree(Lvl(KV_EXP_TIME, 3));
  // A tree without a Z stack, or no tree at all, gives -9.
  EXPECT_EQ(KV_ExpGetZHomeSeqIndex(noStack.get(), &seq), -9);
  EXPECT_EQ(KV_ExpGetZHomeSeqIndex(nullptr, &seq), -9);
  uint32_t home = 99;
  // Without a Z stack the maximum Z count is 0, and home is set to 0.
  EXPECT_EQ(KV_ExpGetMaxZCount(noStack.get(), &home), 0u);
  EXPECT_EQ(home, 0u);

  SKvExperiment* seven = Lvl(KV_EXP_ZSTACK, 7);
  SKvExperiment* nine = Lvl(KV_EXP_ZSTACK, 9);
  nine->uLoopPars.sZStackLoop.iType = 2;
  nine->uLoopPars.sZStackLoop.dZStep = 1;
  nine->uLoopPars.sZStackLoop.dZHome = 6;
  auto two = Tree(Lvl(KV_EXP_XY_POS, 2, {seven, nine}));
  // Across XY branches of 7 and 9 planes the taller, 9, is reported; with iType 2, dZStep 1 and
  // dZHome 6, the home is 6.
  EXPECT_EQ(KV_ExpGetMaxZCount(two.get(), &home), 9u);
  EXPECT_EQ(home, 6u);

  // Channels in Z stacks of their own: a frame per level of the tallest.
  auto channels = Tree(
      Lvl(KV_EXP_TIME, 2, {Lvl(KV_EXP_SPECTRAL, 2, {Lvl(KV_EXP_ZSTACK, 3), Lvl(KV_EXP_ZSTACK, 5)})}));
  // Each time point takes 5 frames, the taller of the two channel stacks, so 2 * 5 = 10; frame 7
  // is time 1, channel 0, plane 2.
  EXPECT_EQ(KV_ExpGetSequenceCount(channels.get()), 10u);
  EXPECT_EQ(IndexesOf(channels.get(), 7), (Indexes{1, 0, 2}));
  EXPECT_EQ(SeqOf(channels.get(), {1, 0, 2}), 7);
  EXPECT_EQ(SeqOf(channels.get(), {1, 1, 2}), -4);  // the channel index selects no frame
}

TEST(ExperimentNavigation, CameraNamesAndLargeImages) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 2)}));
  root->wsCameraName = L"Cam A";
  CKvStringW first = L"x", second = L"y";
  bool merged = true;
  // One camera name is found, the root's; the second name is emptied and merged reads false.
  EXPECT_EQ(KV_ExpGetCameraNames(root.get(), &first, &second, &merged), 1u);
  EXPECT_EQ(first, L"Cam A");
  EXPECT_EQ(second, L"");
  EXPECT_FALSE(merged);
  auto spectral = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_SPECTRAL, 2)}));
  spectral->ppNextLevelEx[0]->uLoopPars.sSpectLoop.bMergeCameras = true;
  KV_ExpGetCameraNames(spectral.get(), nullptr, nullptr, &merged);
  EXPECT_TRUE(merged);

  SKvLIDesc desc{};
  // When no level holds large-image descriptions, or there is no tree, the call returns -9.
  EXPECT_EQ(KV_ExpGetLargeImageDesc(root.get(), &desc, nullptr), -9);
  EXPECT_EQ(KV_ExpGetLargeImageDesc(nullptr, &desc, nullptr), -9);
  SKvExperiment* z = root->ppNextLevelEx[0];
  z->pLargeImage = kv::detail::AllocZeroed<SKvLIDesc>(2);
  z->pLargeImage[0].iXFields = 1;
  z->pLargeImage[1].iXFields = 2;
  wcscpy(z->pLargeImage[1].sCamera, L"Cam A");
  // The descriptions sit on the Z stack below the root; an empty name picks the entry whose
  // sCamera matches the root camera, which is entry 1.
  EXPECT_EQ(KV_ExpGetLargeImageDesc(root.get(), &desc, L""), 0);  // the root's camera
  EXPECT_EQ(desc.iXFields, 2);
  EXPECT_EQ(KV_ExpGetLargeImageDesc(root.get(), &desc, L"Other"), 0);  // neither: the first
  EXPECT_EQ(desc.iXFields, 1);
  // A null output pointer is accepted, and the call still succeeds.
  EXPECT_EQ(KV_ExpGetLargeImageDesc(root.get(), nullptr, nullptr), 0);
}

TEST(ExperimentNavigation, VisitStopsAtTheFirstResult) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_XY_POS, 2, {Lvl(KV_EXP_ZSTACK, 5)})}));
  // A null callback is refused with -4; a null root visits nothing and returns 0.
  EXPECT_EQ(KV_ExpVisitLevels(root.get(), nullptr, nullptr, 0), -4);
  EXPECT_EQ(KV_ExpVisitLevels(nullptr, [](const SKvExperiment*, uint32_t, void*) { return 1; },
                              nullptr, 0),
            0);
  std::vector<uint32_t> depths;
  // Depths start at the given 10; the callback returns 5 at the XY level, depth 11, so the visit
  // ends there and the Z stack below is never reached.
  const int rc = KV_ExpVisitLevels(
      root.get(),
      [](const SKvExperiment* level, uint32_t depth, void* context) -> int32_t {
        static_cast<std::vector<uint32_t>*>(context)->push_back(depth);
        return level->eType == KV_EXP_XY_POS ? 5 : 0;
      },
      &depths, 10);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(depths, (std::vector<uint32_t>{10, 11}));
  // One sub-level per level makes a single branch, and so does a null tree.
  EXPECT_TRUE(KV_ExpIsSingleBranch(root.get()));
  EXPECT_TRUE(KV_ExpIsSingleBranch(nullptr));
}

}  // namespace
