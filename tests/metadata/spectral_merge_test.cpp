#include "metadata/spectral_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/experiment_navigation.h"
#include "metadata/picture_planes.h"
#include "support/exp_tree_builder.h"

namespace {

using kvtest::Channels;
using kvtest::ExpPtr;
using kvtest::Lvl;
using kvtest::Rep;
using kvtest::Tree;
using Map = std::vector<uint32_t>;
constexpr uint32_t kNone = 0xFFFFFFFF;

ExpPtr Merge(const SKvExperiment* root) {
  SKvExperiment* merged = nullptr;
  EXPECT_EQ(KV_ExpMergeSpectLoops(root, &merged), 0);
  return ExpPtr(merged);
}

std::vector<std::wstring> Names(const SKvExperiment* merged) {
  std::vector<std::wstring> names;
  const SKvPicturePlanes* planes = merged->uLoopPars.sSpectLoop.pPlanes;
  for (uint32_t i = 0; i < planes->uiCount; ++i)
    names.emplace_back(planes->sPlane[i].sDescription.GetString());
  return names;
}

std::vector<bool> Enabled(const SKvExperiment* merged) {
  std::vector<bool> on;
  for (uint32_t i = 0; i < merged->uLoopPars.sSpectLoop.uiCount; ++i)
    on.push_back(merged->pItemValid[i]);
  return on;
}

Map MapAt(const SKvExperiment* root, std::vector<uint32_t> indexes, size_t slots) {
  Map map(slots + 1, 0xABABABAB);  // one guard entry past the slots
  EXPECT_EQ(KV_ExpGetComponentMap(root, indexes.data(), static_cast<uint32_t>(indexes.size()),
                                  map.data()),
            0);
  EXPECT_EQ(map.back(), 0xABABABABu);  // never written past the slots
  map.pop_back();
  return map;
}

TEST(SpectralMerge, OneSpectralLevelIsCopied) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Channels({L"A", L"B"})}));
  ExpPtr merged = Merge(root.get());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->eType, KV_EXP_SPECTRAL);
  EXPECT_EQ(Names(merged.get()), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(Enabled(merged.get()), (std::vector<bool>{true, true}));
  EXPECT_EQ(merged->uiNextLevelCount, 0u);
  EXPECT_TRUE(KV_ExpSpectLoopsIdentical(root.get()));

  auto same = Tree(Lvl(KV_EXP_XY_POS, 2, {Channels({L"A", L"B"}), Channels({L"A", L"B"})}));
  EXPECT_EQ(Names(Merge(same.get()).get()), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_TRUE(KV_ExpSpectLoopsIdentical(same.get()));
}

TEST(SpectralMerge, AlternatingBranchesWithDifferentChannels) {
  SKvExperiment* second = Channels({L"A", L"B", L"C"});
  second->uLoopPars.sSpectLoop.wsCommandBeforeCapture[2] = L"C command";
  auto root = Tree(Lvl(KV_EXP_TIME, 4, {Channels({L"A", L"B"}), second}));
  ExpPtr merged = Merge(root.get());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(Names(merged.get()), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  EXPECT_EQ(merged->uLoopPars.sSpectLoop.uiCount, 3u);
  EXPECT_EQ(merged->uLoopPars.sSpectLoop.wsCommandBeforeCapture[2], L"C command");
  EXPECT_FALSE(KV_ExpSpectLoopsIdentical(root.get()));

  // Each channel from the latest item at or before the shown one.
  EXPECT_EQ(MapAt(root.get(), {2, 0}, 3), (Map{2, 2, 1}));
  EXPECT_EQ(MapAt(root.get(), {3, 0}, 3), (Map{3, 3, 3}));
  // In the first pattern the other branch's first item stands in.
  EXPECT_EQ(MapAt(root.get(), {0, 0}, 3), (Map{0, 0, 1}));
}

TEST(SpectralMerge, SlotsFollowTheChannelNotThePlanePosition) {
  // The second branch holds only C: its plane 0 fills C's slot, never A's.
  auto root = Tree(Lvl(KV_EXP_TIME, 4, {Channels({L"A", L"B"}), Channels({L"C"})}));
  EXPECT_EQ(Names(Merge(root.get()).get()), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  EXPECT_EQ(MapAt(root.get(), {3, 0}, 3), (Map{2, 2, 3}));
  EXPECT_EQ(MapAt(root.get(), {2, 0}, 3), (Map{2, 2, 1}));

  // A channel disabled in the merged list has no slot.
  SKvExperiment* first = kvtest::Mask(Channels({L"A", L"B"}), {true, false});
  auto masked = Tree(Lvl(KV_EXP_TIME, 4, {first, Channels({L"C"})}));
  EXPECT_EQ(MapAt(masked.get(), {3, 0}, 2), (Map{2, 3}));
}

TEST(SpectralMerge, RepeatedChannelsMatchInOrder) {
  auto root = Tree(Lvl(KV_EXP_XY_POS, 2, {Channels({L"X", L"X"}), Channels({L"X", L"X"})}));
  ExpPtr merged = Merge(root.get());
  EXPECT_EQ(Names(merged.get()), (std::vector<std::wstring>{L"X", L"X"}));
  EXPECT_TRUE(KV_ExpSpectLoopsIdentical(root.get()));

  // A channel enabled only in the second branch is enabled in the merged list.
  auto half =
      Tree(Lvl(KV_EXP_XY_POS, 2,
               {kvtest::Mask(Channels({L"A", L"B"}), {true, false}), Channels({L"A", L"B"})}));
  EXPECT_EQ(Enabled(Merge(half.get()).get()), (std::vector<bool>{true, true}));
  EXPECT_FALSE(KV_ExpSpectLoopsIdentical(half.get()));
}

TEST(SpectralMerge, TreesWithoutChannels) {
  auto root = Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 2)}));
  EXPECT_EQ(Merge(root.get()), nullptr);
  EXPECT_TRUE(KV_ExpSpectLoopsIdentical(root.get()));
  uint32_t map[4] = {7, 7, 7, 7};
  const uint32_t indexes[2] = {0, 0};
  EXPECT_EQ(KV_ExpGetComponentMap(root.get(), indexes, 2, map), -9);
  EXPECT_EQ(map[0], 7u);
  SKvExperiment* merged = nullptr;
  EXPECT_EQ(KV_ExpMergeSpectLoops(nullptr, &merged), -4);
  EXPECT_EQ(KV_ExpMergeSpectLevels(nullptr, 0, nullptr), -4);
  EXPECT_EQ(KV_ExpGetComponentMap(nullptr, indexes, 2, map), -4);

  // A branch that does not end in channels.
  auto partial = Tree(Lvl(KV_EXP_TIME, 4, {Channels({L"A"}), Lvl(KV_EXP_ZSTACK, 1)}));
  EXPECT_EQ(KV_ExpGetComponentMap(partial.get(), indexes, 2, map), -9);
}

TEST(SpectralMerge, ChannelKeyText) {
  auto level = Tree(Channels({L"DAPI"}));
  level->uLoopPars.sSpectLoop.pPlanes->sPlane[0].uiColor = 0xFF0000;
  EXPECT_EQ(kv::detail::ChannelKey(*level->uLoopPars.sSpectLoop.pPlanes, 0), L"DAPI::::00ff0000");
}

TEST(SpectralMerge, PeriodsMapWithinTheirPeriod) {
  auto ne = Tree(kvtest::NE({2, 2}, {{Channels({L"A", L"B"})}, {Channels({L"A", L"C"})}}));
  EXPECT_EQ(Names(Merge(ne.get()).get()), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  EXPECT_FALSE(KV_ExpSpectLoopsIdentical(ne.get()));
  EXPECT_EQ(MapAt(ne.get(), {3, 0}, 3), (Map{3, kNone, 3}));
  EXPECT_EQ(MapAt(ne.get(), {1, 0}, 3), (Map{1, 1, kNone}));
  uint32_t map[3];
  const uint32_t beyond[2] = {4, 0};
  EXPECT_EQ(KV_ExpGetComponentMap(ne.get(), beyond, 2, map), -9);
}

TEST(SpectralMerge, DamagedAndHugeTrees) {
  // A spectral level whose count is below its planes: its arrays hold the
  // count's entries and are not read past them.
  SKvExperiment* damaged = Channels({L"A", L"B", L"C"});
  damaged->uLoopPars.sSpectLoop.uiCount = 2;
  auto root = Tree(Lvl(KV_EXP_TIME, 2, {Channels({L"A"}), damaged}));
  ExpPtr merged = Merge(root.get());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->uLoopPars.sSpectLoop.uiCount, merged->uLoopPars.sSpectLoop.pPlanes->uiCount);
  MapAt(root.get(), {1, 0}, merged->uLoopPars.sSpectLoop.uiCount);

  // Repetition patterns of billions of places are mapped without visiting
  // every place.
  auto huge = Tree(Lvl(KV_EXP_POLAR, UINT32_MAX,
                       {Rep(0x7FFFFFFF, Channels({L"A"})), Rep(0x7FFFFFFF, Channels({L"B"}))}));
  const Map map = MapAt(huge.get(), {0xFFFFFFF0u, 0}, 2);
  EXPECT_EQ(map, (Map{0x7FFFFFFE, 0xFFFFFFF0u}));

  // Branches within branches multiply the visits: a chain of 30 levels that
  // each alternate between channels and the next level is refused, not
  // walked for ever.
  SKvExperiment* chain = Channels({L"A"});
  for (int i = 0; i < 30; ++i) chain = Lvl(KV_EXP_POLAR, 4, {Channels({L"B"}), chain});
  auto deep = Tree(chain);
  std::vector<uint32_t> indexes(KV_ExpGetLevelCount(deep.get()), 3);
  uint32_t slots[2];
  EXPECT_EQ(KV_ExpGetComponentMap(deep.get(), indexes.data(), static_cast<uint32_t>(indexes.size()),
                                  slots),
            -9);
}

}  // namespace
