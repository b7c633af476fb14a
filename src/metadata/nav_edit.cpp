#include "base/memory.h"
#include "metadata/experiment_internal.h"
#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"

// The two edits of a tree: fitting a level's item counts to the frames a
// file really holds, and inserting a level.

namespace {

using namespace kv::detail;

// The items of a level with sub-levels whose frames stay within seqCount:
// the pattern runs cycle after cycle (at most `cycles`) and stops at the
// first use that passes seqCount. Whole cycles are counted at once.
uint64_t FitPattern(const LevelList& subs, uint64_t cycles, uint64_t seqCount) {
  // The only sub-level counts once per item even without a repeat count.
  auto repeatOf = [&](const SKvExperiment* sub) -> uint64_t {
    return subs.count == 1 && sub->uiRepeatCount == 0 ? 1 : sub->uiRepeatCount;
  };
  uint64_t perCycleItems = 0, perCycleFrames = 0;
  for (uint32_t k = 0; k < subs.count; ++k) {
    if (!subs[k]) continue;
    perCycleItems += repeatOf(subs[k]);
    perCycleFrames = SatAdd(perCycleFrames, SatMul(repeatOf(subs[k]), Frames(subs[k])));
  }
  // A level is fitted down, never up: at most as many items as it had.
  const uint64_t most = perCycleItems ? cycles : 0;
  const uint64_t whole = perCycleFrames ? seqCount / perCycleFrames : cycles;
  if (whole >= cycles) return most;
  uint64_t frames = whole * perCycleFrames;
  uint64_t items = whole * perCycleItems;
  for (uint32_t k = 0; k < subs.count; ++k) {
    if (!subs[k]) continue;
    const uint64_t r = repeatOf(subs[k]), f = Frames(subs[k]);
    if (f) {
      const uint64_t passing = (seqCount - frames) / f + 1;  // the use that passes seqCount
      if (passing <= r) return items + passing - 1 < most ? items + passing - 1 : most;
    }
    frames = SatAdd(frames, SatMul(r, f));
    items += r;
  }
  return items < most ? items : most;
}

// One NE period: candidates used in pattern order, use p = 0, 1, ... The
// period ends at the first use not below its count (count kept) or at the
// use that passes seqCount (count = p). Returns p; frames advance.
uint64_t FitPeriod(const LevelList& candidates, uint32_t& count, uint64_t seqCount,
                   uint64_t& frames) {
  uint64_t perPass = 0, perPassFrames = 0;
  for (uint32_t k = 0; k < candidates.count; ++k) {
    if (!candidates[k]) continue;
    perPass += candidates[k]->uiRepeatCount;
    perPassFrames =
        SatAdd(perPassFrames, SatMul(candidates[k]->uiRepeatCount, Frames(candidates[k])));
  }
  if (perPass == 0) return 0;  // no use at all: the period ends at once
  const uint64_t cap = count;
  uint64_t passes = cap / perPass;
  if (perPassFrames && (seqCount - frames) / perPassFrames < passes)
    passes = (seqCount - frames) / perPassFrames;
  uint64_t p = passes * perPass;
  frames += passes * perPassFrames;
  // The period ends within the next pass; a second one is never needed.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t k = 0; k < candidates.count; ++k) {
      if (!candidates[k]) continue;
      const uint64_t r = candidates[k]->uiRepeatCount, f = Frames(candidates[k]);
      const uint64_t room = cap - p;
      const uint64_t passing = f ? (seqCount - frames) / f + 1 : UINT64_MAX;
      if (passing <= r && passing <= room) {
        p += passing - 1;
        count = static_cast<uint32_t>(p);
        frames = SatAdd(frames, SatMul(passing, f));
        return p;
      }
      if (room < r) {
        frames = SatAdd(frames, SatMul(room, f));
        return cap;
      }
      p += r;
      frames = SatAdd(frames, SatMul(r, f));
    }
  }
  return p;
}

void FitPeriods(SKvExperiment* level, uint32_t seqCount) {
  SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
  uint64_t frames = 0, total = 0;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint32_t& count = ne.pPeriod[p].uiCount;
    if (frames > seqCount) {
      count = 0;
      continue;
    }
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    if (candidates.count == 0) {
      count = seqCount;
      continue;
    }
    total += FitPeriod(candidates, count, seqCount, frames);
  }
  ne.uiCount = ClampU32(total);
}

}  // namespace

int KV_ExpSetSequenceCount(SKvExperiment* level, uint32_t seqCount) {
  if (!level) return -9;
  if (IsNETime(level)) {
    FitPeriods(level, seqCount);
    return 0;
  }
  uint32_t& count = level->uLoopPars.sGenericLoop.uiCount;
  const LevelList subs = SubLevels(level);
  if (subs.count == 0)
    count = seqCount;
  else
    count = ClampU32(FitPattern(subs, count ? count : seqCount, seqCount));
  if (level->eType == KV_EXP_TIME) {
    SKvExpTimeLoop& time = level->uLoopPars.sTimeLoop;
    time.dStart = time.dPeriod = time.dDuration = 0;
    time.dMinPeriodDiff = time.dMaxPeriodDiff = time.dAvgPeriodDiff = 0;
  }
  return 0;
}

namespace {

// The level as the only sub-level of parent.
int AttachOnly(SKvExperiment* parent, SKvExperiment* level) {
  void* array = KV_Realloc(parent->ppNextLevelEx, sizeof(SKvExperiment*), 0);
  if (!array) return -3;
  parent->ppNextLevelEx = static_cast<SKvExperiment**>(array);
  parent->ppNextLevelEx[0] = level;
  parent->uiNextLevelCount = 1;
  level->uiRepeatCount = 1;
  return 0;
}

int InsertAt(SKvExperiment** root, SKvExperiment* level, uint32_t depth) {
  if (!*root) {
    *root = level;
    return 0;
  }
  if (depth == 0) {
    // The level takes the place of the old top in its parent's pattern.
    const uint32_t repeat = (*root)->uiRepeatCount;
    if (const int rc = AttachOnly(level, *root)) return rc;
    level->uiRepeatCount = repeat;
    *root = level;
    return 0;
  }
  SKvExperiment* parent = *root;
  if (!parent->ppNextLevelEx || parent->uiNextLevelCount == 0) return AttachOnly(parent, level);
  // Every further sub-tree gets a copy of the level as it is now, alone.
  for (uint32_t k = 1; k < parent->uiNextLevelCount; ++k) {
    SKvExperiment* copy = nullptr;
    if (const int rc = KV_ExpClone(&copy, level, false)) {
      KV_ExpDelete(copy);
      return rc;
    }
    if (const int rc = InsertAt(&parent->ppNextLevelEx[k], copy, depth - 1)) {
      KV_ExpDelete(copy);
      return rc;
    }
  }
  return InsertAt(&parent->ppNextLevelEx[0], level, depth - 1);
}

}  // namespace

int KV_ExpInsertLevel(SKvExperiment** root, SKvExperiment* level, uint32_t depth) {
  if (!level || !root) return -4;
  // The level comes without sub-levels of its own: any it had are released.
  kv::detail::DeleteLevelArray(level->ppNextLevelEx, level->uiNextLevelCount);
  level->uiNextLevelCount = 0;
  return InsertAt(root, level, depth);
}
