#include <cstdint>

#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"

// Loop indexes to sequence index. With uniform sub-trees this is the
// mixed-radix number of the indexes; where items of one level use sub-trees
// of different sizes (alternating sub-levels, NE periods) the frames of the
// items before count instead.

namespace kv::detail {

namespace {

// The walk from the deepest level back up: the offset of the indexes within
// the sub-tree, and m, the frames of the sub-tree (the caller's one item).
// The root's m is never used and not computed where it costs.
struct Walk {
  uint64_t offset = 0;
  uint64_t m = 0;
};

int Step(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
         uint32_t walked, FrameMemo& memo);

// An NE time loop with per-period levels: the frames of the periods before
// the item's and of the items before it in its period, then the frames
// before the indexes within the item.
int PeriodStep(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
               uint32_t walked, FrameMemo& memo) {
  const uint64_t x = indexes[0];
  walk.offset = 0;
  walk.m = walked ? Frames(level, &memo) : 0;
  const SKvExperiment* last = nullptr;
  uint64_t start = 0;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    const uint64_t items = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    last = NextLevel(level, static_cast<uint32_t>(start));
    const uint64_t before = x - start < items ? x - start : items;
    if (pattern && before)
      walk.offset =
          SatAdd(walk.offset, FramesBefore(candidates, SubFrames(candidates, 0, &memo), before));
    start += items;
    if (x < start) break;
  }
  if (const SKvExperiment* atX = NextLevel(level, static_cast<uint32_t>(x))) last = atX;
  Walk within;
  if (const int rc = Step(last, indexes + 1, k - 1, within, walked + 1, memo)) return rc;
  walk.offset = SatAdd(walk.offset, within.offset);
  return 0;
}

int Step(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
         uint32_t walked, FrameMemo& memo) {
  const LevelList subs = SubLevels(level);
  if (k == 0 || !level || walked >= KV_EXP_MAX_DEPTH ||
      (level->eType == KV_EXP_SPECTRAL && subs.count == 0)) {
    walk = Walk{0, 1};
    return 0;
  }
  if (HasPeriodLevels(level)) return PeriodStep(level, indexes, k, walk, walked, memo);
  const uint32_t x = indexes[0];
  uint64_t count;
  const SKvExperiment* next;
  if (level->eType == KV_EXP_SPECTRAL) {
    // Channels with sub-levels: the tallest channel's sub-tree stands for
    // all, and the channel index selects no frame.
    if (k < 2) return 0;
    count = 1;
    next = NextLevel(level, LargestChannel(level));
  } else {
    count = EnabledCount(level);
    next = NextLevel(level, x);
  }
  const bool openEnded = (level->eType == KV_EXP_TIME || IsNETime(level)) &&
                         level->uLoopPars.sGenericLoop.uiCount == 0;
  if (!openEnded && x >= (count > 1 ? count : 1)) return -4;
  if (const int rc = Step(next, indexes + 1, k - 1, walk, walked + 1, memo)) return rc;
  if (subs.count >= 2 && level->eType != KV_EXP_SPECTRAL && !IsNETime(level)) {
    // Items of different sub-levels hold different numbers of frames.
    const SubFrames frames(subs, 0, &memo);
    walk.offset = SatAdd(walk.offset, FramesBefore(subs, frames, x));
    if (walked == 0)
      walk.m = 0;
    else if (level->pItemValid)
      walk.m = Frames(level, &memo);
    else  // without a mask every item of the level counts
      walk.m = FramesBefore(subs, frames, level->uLoopPars.sGenericLoop.uiCount);
    return 0;
  }
  walk.offset = SatAdd(walk.offset, SatMul(walk.m, x));
  walk.m = SatMul(walk.m, count);
  return 0;
}

}  // namespace

int SequenceIndex(const SKvExperiment* root, const uint32_t* indexes, uint32_t levelCount,
                  uint32_t* outSeq) {
  *outSeq = 0;
  if (levelCount && !indexes) return -4;
  Walk walk;
  FrameMemo memo;
  if (const int rc = Step(root, indexes, levelCount, walk, 0, memo)) return rc;
  if (walk.offset > UINT32_MAX) return -9;
  *outSeq = static_cast<uint32_t>(walk.offset);
  return 0;
}

}  // namespace kv::detail

int KV_ExpGetSequenceIndex(const SKvExperiment* root, const uint32_t* indexes, uint32_t levelCount,
                           uint32_t* outSeq) {
  if (!outSeq) return -4;
  return kv::detail::SequenceIndex(root, indexes, levelCount, outSeq);
}
