#include "base/failure.h"
#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"

// Frames of a sub-tree: the items of each level times the frames of the
// sub-levels they use. Channels of a spectral level are components of one
// frame, not frames of their own.

namespace kv::detail {

namespace {

uint64_t FramesAt(const SKvExperiment* level, uint32_t depth);

bool ProducesNoFrames(uint32_t loopType) { return (loopType & 3u) != 0; }

// Items of a level with at most one sub-level.
uint64_t OwnItems(const SKvExperiment* level) {
  if (level->eType == KV_EXP_TIME && ProducesNoFrames(level->uLoopPars.sTimeLoop.uiLoopType))
    return 0;
  if (!IsNETime(level)) return EnabledCount(level);
  uint64_t sum = 0;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    const SKvExpTimeLoop& period = level->uLoopPars.sNETimeLoop.pPeriod[p];
    if (PeriodEnabled(level, p) && !ProducesNoFrames(period.uiLoopType)) sum += period.uiCount;
  }
  return sum;
}

// A level whose items run through two or more sub-levels: per sub-level the
// items that use it (enabled ones only) times its frames.
uint64_t AlternatingFrames(const SKvExperiment* level, const LevelList& subs, uint32_t depth) {
  const uint64_t pattern = PatternLength(subs);
  if (pattern == 0) return 0;  // a missing sub-level: the pattern is unknown
  const uint64_t count = level->uLoopPars.sGenericLoop.uiCount;
  const uint64_t q = count / pattern, m = count % pattern;
  uint64_t start = 0, total = 0;
  for (uint32_t k = 0; k < subs.count; ++k) {
    const uint64_t r = subs[k]->uiRepeatCount;
    const uint64_t e = r - DisabledIn(level, start, start + r);
    uint64_t items;
    if (m <= start)
      items = e * q;
    else if (start + e >= m)
      items = e * q + (m - start - DisabledIn(level, start, m));
    else
      items = e * (q + 1);
    total = SatAdd(total, SatMul(items, FramesAt(subs[k], depth + 1)));
    start += e;
  }
  return total;
}

// An NE time loop: per enabled period, its items spread over the period's
// candidates by their repeat counts.
uint64_t PeriodFrames(const SKvExperiment* level, uint32_t depth) {
  uint64_t total = 0;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    if (level->pItemValid)
      for (uint32_t k = 0; k < candidates.count; ++k) PrintFailure();  // the mask is not applied
    if (pattern == 0) continue;
    const uint64_t u = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    const uint64_t q = u / pattern, m = u % pattern;
    uint64_t start = 0;
    for (uint32_t k = 0; k < candidates.count; ++k) {
      const uint64_t r = candidates[k]->uiRepeatCount;
      uint64_t items;
      if (m <= start)
        items = r * q;
      else if (start + r < m)
        items = r * (q + 1);
      else
        items = m - start + r * q;
      total = SatAdd(total, SatMul(items, FramesAt(candidates[k], depth + 1)));
      start += r;
    }
  }
  return total;
}

uint64_t FramesAt(const SKvExperiment* level, uint32_t depth) {
  if (!level || depth >= KV_EXP_MAX_DEPTH) return 0;
  while (level->eType == KV_EXP_SPECTRAL) {
    const LevelList subs = SubLevels(level);
    const SKvExperiment* first = subs.count ? subs[0] : nullptr;
    if (!first) return 1;
    // Channels in Z stacks of their own: as many frames as the tallest.
    if (first->eType == KV_EXP_ZSTACK) return MaxZCount(level, nullptr);
    level = first;
    if (++depth >= KV_EXP_MAX_DEPTH) return 0;
  }
  // Levels past the deepest walk count as none.
  if (depth + 1 >= KV_EXP_MAX_DEPTH) return OwnItems(level);
  const LevelList subs = SubLevels(level);
  if (subs.count <= 1 && !HasPeriodLevels(level)) {
    const uint64_t items = OwnItems(level);
    const SKvExperiment* only = subs.count ? subs[0] : nullptr;
    return only ? SatMul(items, FramesAt(only, depth + 1)) : items;
  }
  if (!IsNETime(level)) return AlternatingFrames(level, subs, depth);
  return PeriodFrames(level, depth);
}

}  // namespace

uint64_t Frames(const SKvExperiment* level) { return FramesAt(level, 0); }

}  // namespace kv::detail

uint32_t KV_ExpGetSequenceCount(const SKvExperiment* level) {
  return kv::detail::ClampU32(kv::detail::Frames(level));
}
