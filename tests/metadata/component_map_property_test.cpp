/*
 * Builds 300 random experiment trees from a fixed seed and merges their spectral loops. For every
 * index of the root loop, it compares the library's component map and return code with those of a
 * reference walk. The reference, Step, goes down level by level. At each spectral leaf, Channels
 * writes the sequence index of the current index path into the slot of each matched, valid
 * channel. Visits made later overwrite earlier entries. Maps are compared only where both walks
 * return zero.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "metadata/experiment_navigation.h"
#include "metadata/picture_planes.h"
#include "metadata/spectral_merge.h"
#include "support/exp_tree_builder.h"

// The component map against a plain reading of its definition that visits
// every place of every repetition pattern, on random trees whose branches
// end in random channel lists.

namespace {

using kvtest::Channels;
using kvtest::Lvl;
using Map = std::vector<uint32_t>;

// State of one reference walk: the index path is rewritten as levels are visited, and map collects
// the expected result.
struct Reference {
  const SKvExperiment* root;
  const SKvExperiment* merged;
  std::vector<uint32_t> indexes;
  Map map;
  // For merged channel k, the count of valid merged channels before it, which is its slot in the
  // map.
  std::vector<uint32_t> firstSlot;
};

// Declared ahead because Step and Visit call each other.
int Step(Reference& ref, const SKvExperiment* level, uint32_t depth);

// Channels that match no merged channel, items marked invalid and failed sequence lookups leave
// the map untouched.
void Channels(Reference& ref, const SKvExperiment* level) {
  const SKvPicturePlanes* planes = level->uLoopPars.sSpectLoop.pPlanes;
  const auto keys = kv::detail::ChannelMatcher::KeysOf(ref.merged->uLoopPars.sSpectLoop.pPlanes);
  kv::detail::ChannelMatcher matcher(keys);
  for (uint32_t j = 0; j < planes->uiCount; ++j) {
    const int64_t k = matcher.Match(kv::detail::ChannelKey(*planes, j));
    if (k < 0 || (level->pItemValid && !level->pItemValid[j])) continue;
    uint32_t seq = 0;
    if (KV_ExpGetSequenceIndex(ref.root, ref.indexes.data(),
                               static_cast<uint32_t>(ref.indexes.size()), &seq) == 0)
      ref.map[ref.firstSlot[k]] = seq;
  }
}

// A missing next level reaches Step as null and returns -4.
int Visit(Reference& ref, const SKvExperiment* level, uint32_t depth, uint64_t item) {
  ref.indexes[depth] = static_cast<uint32_t>(item);
  return Step(ref, KV_ExpGetNextLevel(level, static_cast<uint32_t>(item)), depth + 1);
}

int Step(Reference& ref, const SKvExperiment* level, uint32_t depth) {
  if (!level) return -4;
  if (level->eType == KV_EXP_SPECTRAL) {
    Channels(ref, level);
    return 0;
  }
  const uint32_t count = level->uiNextLevelCount;
  // A non-spectral level with no sub-levels ends the walk with -9.
  if (count == 0) return -9;
  uint64_t pattern = 0;
  for (uint32_t k = 0; k < count; ++k) pattern += level->ppNextLevelEx[k]->uiRepeatCount;
  // Every sub-level repeating zero times gives a pattern of zero, taken as one so the division
  // below is defined.
  if (pattern == 0) pattern = 1;
  const uint64_t x = ref.indexes[depth];
  // With sub-levels repeating 2 and 3 the pattern is 5, and index 12 gives q 2 and r 2. The loops
  // then visit 8 and 9 of the previous pattern, then 10, 11 and 12.
  const uint64_t q = x / pattern, r = x % pattern;
  // Visit overwrites this depth's index, so it is put back before returning and the caller's path
  // stays as it was.
  const uint32_t saved = ref.indexes[depth];
  int rc = 0;
  if (level->ppNextLevelEx[0]->uiRepeatCount == 0) rc = Visit(ref, level, depth, 0);
  const uint64_t base = (q ? q - 1 : 0) * pattern;
  for (uint64_t k = r + 1; rc == 0 && k < pattern; ++k) {
    // Stops at the first item the level lacks instead of visiting it, which would end the walk
    // with -4.
    if (!KV_ExpGetNextLevel(level, static_cast<uint32_t>(base + k))) break;
    rc = Visit(ref, level, depth, base + k);
  }
  for (uint64_t k = 0; rc == 0 && k <= r; ++k) rc = Visit(ref, level, depth, pattern * q + k);
  ref.indexes[depth] = saved;
  return rc;
}

SKvExperiment* RandomChannels(std::mt19937& rng) {
  static const wchar_t* const kNames[] = {L"A", L"B", L"C", L"D"};
  std::vector<const wchar_t*> names;
  for (uint32_t i = 0, n = 1 + rng() % 3; i < n; ++i) names.push_back(kNames[rng() % 4]);
  return Channels(names);
}

// The last level is a random channel list. Each level above holds one to three sub-branches,
// wrapped by Rep with 0 to 3, under a time, XY or polar level.
SKvExperiment* RandomBranch(std::mt19937& rng, uint32_t depthsLeft) {
  if (depthsLeft == 1) return RandomChannels(rng);
  std::vector<SKvExperiment*> subs;
  for (uint32_t k = 0, n = 1 + rng() % 3; k < n; ++k)
    subs.push_back(kvtest::Rep(rng() % 4, RandomBranch(rng, depthsLeft - 1)));
  static const int32_t kTypes[] = {KV_EXP_TIME, KV_EXP_XY_POS, KV_EXP_POLAR};
  return Lvl(kTypes[rng() % 3], 1 + rng() % 6, subs);
}

TEST(ComponentMapProperty, AgreesWithEveryPlaceVisited) {
  std::mt19937 rng(99);
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // Trees of two or three levels.
    const uint32_t depths = 2 + rng() % 2;
    auto root = kvtest::Tree(RandomBranch(rng, depths));
    SKvExperiment* mergedLevel = nullptr;
    ASSERT_EQ(KV_ExpMergeSpectLoops(root.get(), &mergedLevel), 0);
    kvtest::ExpPtr merged(mergedLevel);
    ASSERT_NE(merged, nullptr);
    const SKvPicturePlanes* planes = merged->uLoopPars.sSpectLoop.pPlanes;
    Reference ref{root.get(), merged.get(), {}, {}, {}};
    uint32_t slots = 0;
    for (uint32_t k = 0; k < planes->uiCount; ++k) {
      ref.firstSlot.push_back(slots);
      slots += merged->pItemValid[k] ? 1 : 0;
    }
    const uint32_t levels = KV_ExpGetLevelCount(root.get());
    for (uint32_t x = 0; x < root->uLoopPars.sGenericLoop.uiCount; ++x) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " index " << x);
      ref.indexes.assign(levels, 0);
      ref.indexes[0] = x;
      ref.map.assign(slots, 0xFFFFFFFF);
      const int expected = Step(ref, root.get(), 0);
      Map map(slots, 0);
      // The library gets a copy of the path as the reference walk restored it, so both start from
      // the same indexes.
      const std::vector<uint32_t> indexes = ref.indexes;
      ASSERT_EQ(KV_ExpGetComponentMapWithMerged(root.get(), merged.get(), indexes.data(), levels,
                                                map.data()),
                expected);
      if (expected == 0) {
        ASSERT_EQ(map, ref.map);
        ++compared;
      }
    }
  }
  // Requires more than 300 successful comparisons, so the check does not rest mostly on error
  // cases.
  EXPECT_GT(compared, 300);
}

}  // namespace
