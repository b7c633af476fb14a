#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "metadata/experiment_navigation.h"
#include "support/exp_tree_builder.h"

// The navigation against a plain mixed-radix enumeration: for random trees
// whose sub-trees at each depth hold the same frames, the sequence index of
// the k-th tuple of loop indexes in lexicographic order is k, and back.

namespace {

using kvtest::Lvl;
using Indexes = std::vector<uint32_t>;

constexpr int32_t kPlainTypes[] = {KV_EXP_TIME,  KV_EXP_XY_POS, KV_EXP_XY_DISCR,
                                   KV_EXP_ZSTACK, KV_EXP_POLAR,  KV_EXP_CUSTOM};

// One depth of a uniform tree: every level at this depth is built alike.
struct Depth {
  int32_t type = KV_EXP_TIME;
  uint32_t count = 1;
  std::vector<uint32_t> repeats;  // one per sub-level (alternating when 2 or more)
  std::vector<bool> mask;         // item mask (single sub-level or leaf only)
  std::vector<uint32_t> periods;  // NE time loop
  std::vector<bool> periodMask;
  bool periodLevels = false;  // each NE period gets its own sub-level
};

uint32_t Enabled(const std::vector<bool>& mask, uint32_t count) {
  if (mask.empty()) return count;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += mask[i];
  return n;
}

// The radix of a depth: the enabled items (channels count as one).
uint32_t Radix(const Depth& d) {
  if (d.type == KV_EXP_SPECTRAL) return 1;
  if (d.type != KV_EXP_NE_TIME) return Enabled(d.mask, d.count);
  uint32_t n = 0;
  for (size_t p = 0; p < d.periods.size(); ++p)
    if (d.periodMask.empty() || d.periodMask[p]) n += d.periods[p];
  return n;
}

SKvExperiment* Build(const std::vector<Depth>& shape, size_t at) {
  const Depth& d = shape[at];
  const bool leaf = at + 1 == shape.size();
  std::vector<SKvExperiment*> subs;
  if (!leaf && !(d.type == KV_EXP_NE_TIME && d.periodLevels))
    for (uint32_t r : d.repeats) subs.push_back(kvtest::Rep(r, Build(shape, at + 1)));
  SKvExperiment* level;
  if (d.type == KV_EXP_NE_TIME) {
    std::vector<std::vector<SKvExperiment*>> periodSubs;
    if (!leaf && d.periodLevels)
      for (size_t p = 0; p < d.periods.size(); ++p) periodSubs.push_back({Build(shape, at + 1)});
    level = kvtest::NE(d.periods, periodSubs, subs);
    if (!d.periodMask.empty()) kvtest::PeriodMask(level, d.periodMask);
  } else {
    level = Lvl(d.type, d.count, subs);
    if (!d.mask.empty()) kvtest::Mask(level, d.mask);
  }
  return level;
}

std::vector<bool> RandomMask(std::mt19937& rng, uint32_t count) {
  std::vector<bool> mask(count);
  for (uint32_t i = 0; i < count; ++i) mask[i] = rng() % 3 != 0;
  mask[rng() % count] = true;
  return mask;
}

std::vector<Depth> RandomUniformShape(std::mt19937& rng) {
  const size_t depths = 1 + rng() % 5;
  std::vector<Depth> shape(depths);
  for (size_t at = 0; at < depths; ++at) {
    Depth& d = shape[at];
    const bool leaf = at + 1 == depths;
    d.type = kPlainTypes[rng() % 6];
    d.count = 1 + rng() % 5;
    if (leaf && rng() % 4 == 0) d.type = KV_EXP_SPECTRAL;
    if (at == 0 && rng() % 3 == 0) {
      d.type = KV_EXP_NE_TIME;
      for (uint32_t p = 0, n = 1 + rng() % 3; p < n; ++p) d.periods.push_back(1 + rng() % 4);
      if (rng() % 2) d.periodMask = RandomMask(rng, static_cast<uint32_t>(d.periods.size()));
      d.periodLevels = !leaf && rng() % 2;
    }
    const bool alternating = !leaf && d.type != KV_EXP_NE_TIME && rng() % 3 == 0;
    if (!leaf) d.repeats = alternating ? std::vector<uint32_t>(2 + rng() % 2, 0) : std::vector<uint32_t>{1};
    for (uint32_t& r : d.repeats) r = alternating ? 1 + rng() % 3 : rng() % 2;
    if (!alternating && d.type != KV_EXP_NE_TIME && d.type != KV_EXP_SPECTRAL && rng() % 4 == 0)
      d.mask = RandomMask(rng, d.count);
  }
  return shape;
}

// The k-th tuple of the radices in lexicographic order, for k = 0, 1, ...
bool NextTuple(Indexes& tuple, const Indexes& radices) {
  for (size_t i = tuple.size(); i-- > 0;) {
    if (++tuple[i] < radices[i]) return true;
    tuple[i] = 0;
  }
  return false;
}

TEST(NavigationProperty, UniformTreesAreMixedRadixNumbers) {
  std::mt19937 rng(20260101);
  for (int trial = 0; trial < 300; ++trial) {
    const std::vector<Depth> shape = RandomUniformShape(rng);
    Indexes radices;
    uint64_t total = 1;
    for (const Depth& d : shape) {
      radices.push_back(Radix(d));
      total *= radices.back();
    }
    auto root = kvtest::Tree(Build(shape, 0));
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ASSERT_EQ(KV_ExpGetLevelCount(root.get()), shape.size());
    ASSERT_EQ(KV_ExpGetSequenceCount(root.get()), total);
    if (total == 0) continue;
    Indexes tuple(shape.size(), 0);
    uint32_t position = 0;
    do {
      uint32_t seq = 0;
      ASSERT_EQ(KV_ExpGetSequenceIndex(root.get(), tuple.data(),
                                       static_cast<uint32_t>(tuple.size()), &seq),
                0);
      ASSERT_EQ(seq, position);
      Indexes back(shape.size(), 0xEEEEEEEE);
      uint32_t n = static_cast<uint32_t>(back.size());
      ASSERT_EQ(KV_ExpGetLoopIndexes(root.get(), position, back.data(), &n), 0);
      ASSERT_EQ(back, tuple);
      ++position;
    } while (NextTuple(tuple, radices));
    ASSERT_EQ(position, total);
  }
}

// Any tree of one depth on every branch: each frame's loop indexes lead
// back to it, and the frames are visited in storage order.
SKvExperiment* RandomTree(std::mt19937& rng, uint32_t depthsLeft, bool root) {
  if (depthsLeft == 1) return Lvl(kPlainTypes[rng() % 6], 1 + rng() % 4);
  if (root && rng() % 3 == 0) {
    std::vector<uint32_t> periods;
    std::vector<std::vector<SKvExperiment*>> periodSubs;
    for (uint32_t p = 0, n = 1 + rng() % 3; p < n; ++p) {
      periods.push_back(1 + rng() % 3);
      periodSubs.push_back({RandomTree(rng, depthsLeft - 1, false)});
    }
    return kvtest::NE(periods, periodSubs);
  }
  std::vector<SKvExperiment*> subs;
  for (uint32_t k = 0, n = 1 + rng() % 3; k < n; ++k)
    subs.push_back(kvtest::Rep(1 + rng() % 2, RandomTree(rng, depthsLeft - 1, false)));
  return Lvl(kPlainTypes[rng() % 6], 1 + rng() % 5, subs);
}

TEST(NavigationProperty, EveryFrameRoundTripsThroughItsIndexes) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const uint32_t depths = 1 + rng() % 4;
    auto root = kvtest::Tree(RandomTree(rng, depths, true));
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const uint32_t frames = KV_ExpGetSequenceCount(root.get());
    Indexes previous;
    for (uint32_t seq = 0; seq < frames; ++seq) {
      Indexes indexes(depths, 0);
      uint32_t n = depths;
      ASSERT_EQ(KV_ExpGetLoopIndexes(root.get(), seq, indexes.data(), &n), 0) << seq;
      ASSERT_EQ(n, depths);
      uint32_t back = 0;
      ASSERT_EQ(KV_ExpGetSequenceIndex(root.get(), indexes.data(), depths, &back), 0) << seq;
      ASSERT_EQ(back, seq);
      ASSERT_LT(previous, indexes);
      previous = indexes;
    }
  }
}

}  // namespace
