#include <array>
#include <cstdint>

#include "base/failure.h"
#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"
#include "metadata/zstack_geometry.h"

// Sequence index to loop indexes: from the root down, each level's item is
// the one whose frames hold the sequence index, which then becomes the
// frame within that item.

namespace {

using namespace kv::detail;

// One level of the walk: the item holding frame s (s is left as the frame
// within that item) and the sub-level it uses.
struct Descent {
  uint64_t element = 0;
  const SKvExperiment* next = nullptr;
};

// A level whose items run through its sub-levels pattern by pattern.
int DescendPattern(const SKvExperiment* level, const LevelList& subs, uint64_t& s, Descent& d,
                   FrameMemo& memo) {
  if (subs.HasNull()) {  // the pattern is not known
    PrintFailure();
    return -9;
  }
  // Channels in Z stacks of their own all take as many frames as the tallest.
  const SubFrames frames(subs, level->eType == KV_EXP_SPECTRAL ? MaxZCount(level, nullptr) : 0,
                         &memo);
  auto repeatOf = [&](uint32_t k) -> uint64_t {
    return subs.count == 1 && subs[k]->uiRepeatCount == 0 ? 1 : subs[k]->uiRepeatCount;
  };
  uint64_t pattern = 0, perPattern = 0;
  for (uint32_t k = 0; k < subs.count; ++k) {
    pattern += repeatOf(k);
    perPattern = SatAdd(perPattern, SatMul(frames[k], repeatOf(k)));
  }
  if (perPattern == 0 || pattern == 0) PrintFailure();
  if (perPattern == 0) return -9;
  uint64_t whole;
  DivMod(s, perPattern, &whole, &s);
  d.element = SatMul(pattern, whole);
  for (uint32_t k = 0; k < subs.count; ++k) {
    const uint64_t f = frames[k], r = repeatOf(k);
    const uint64_t held = SatMul(f, r);
    if (held > s) {
      uint64_t within;
      DivMod(s, f, &within, &s);
      d.element += within;
      d.next = subs[k];
      return 0;
    }
    d.element += r;
    s -= held;
  }
  return -9;
}

// An NE time loop with per-period levels: the periods' items in order, each
// running through its period's pattern.
int DescendPeriods(const SKvExperiment* level, uint64_t& s, Descent& d, FrameMemo& memo) {
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint64_t items = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    if (candidates.count == 0 || pattern == 0) {
      PrintFailure();
      d.element += items;  // items without frames
      continue;
    }
    const SubFrames frames(candidates, 0, &memo);
    uint64_t perPattern = 0;
    for (uint32_t k = 0; k < candidates.count; ++k)
      perPattern = SatAdd(perPattern, SatMul(frames[k], candidates[k]->uiRepeatCount));
    if (perPattern == 0) {
      d.element += items;
      continue;
    }
    // Whole patterns first, then candidate by candidate.
    const uint64_t passes = items / pattern < s / perPattern ? items / pattern : s / perPattern;
    d.element += passes * pattern;
    s -= passes * perPattern;
    items -= passes * pattern;
    for (uint32_t k = 0; k < candidates.count && items; ++k) {
      const uint64_t f = frames[k];
      const uint64_t r =
          candidates[k]->uiRepeatCount < items ? candidates[k]->uiRepeatCount : items;
      if (f > 0 && s < SatMul(r, f)) {
        d.element += s / f;
        s %= f;
        d.next = candidates[k];
        return 0;
      }
      d.element += r;
      s -= SatMul(r, f);
      items -= r;
    }
  }
  return -9;
}

}  // namespace

int KV_ExpGetLoopIndexes(const SKvExperiment* root, uint32_t seqIndex, uint32_t* outIndexes,
                         uint32_t* ioLevelCount) {
  const uint32_t levels = KV_ExpGetLevelCount(root);
  const uint32_t capacity = ioLevelCount ? *ioLevelCount : 0;
  if (ioLevelCount) *ioLevelCount = levels;
  if (!outIndexes) return 0;
  if (!ioLevelCount || capacity < levels) return -4;
  const SKvExperiment* level = root;
  uint64_t s = seqIndex;
  FrameMemo memo;
  for (uint32_t e = 0;; ++e) {
    if (!level) return -4;
    const LevelList subs = SubLevels(level);
    const bool periods = HasPeriodLevels(level);
    if (e >= levels) return -9;
    const bool leaf = subs.count == 0 || (subs.count == 1 && !subs[0]);
    if (leaf && !periods) {
      outIndexes[e] = static_cast<uint32_t>(s);
      return 0;
    }
    Descent d;
    const int rc =
        periods ? DescendPeriods(level, s, d, memo) : DescendPattern(level, subs, s, d, memo);
    if (rc) return rc;
    if (d.element > UINT32_MAX) return -9;
    outIndexes[e] = static_cast<uint32_t>(d.element);
    level = d.next;
  }
}

int KV_ExpGetZHomeSeqIndex(const SKvExperiment* root, uint32_t* outSeq) {
  if (!root) return -9;
  const uint32_t levels = KV_ExpGetLevelCount(root);
  std::array<uint32_t, KV_EXP_MAX_DEPTH> indexes{};
  const SKvExperiment* level = root;
  uint32_t depth = 0;
  while (level && depth < levels && level->eType != KV_EXP_ZSTACK) {
    level = NextLevel(level, 0);
    ++depth;
  }
  if (!level || depth >= levels) return -9;
  KV_ExpZStackGetHomeIndex(&level->uLoopPars.sZStackLoop, &indexes[depth],
                           KV_ZSTACK_HOME_TOLERANCE);
  uint32_t seq = 0;
  if (const int rc = SequenceIndex(root, indexes.data(), levels, &seq)) return rc;
  if (outSeq) *outSeq = seq;
  return 0;
}
