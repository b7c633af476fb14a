#include <array>

#include "base/failure.h"
#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"
#include "metadata/zstack_geometry.h"

// Sequence index <-> loop indexes. With uniform sub-trees this is the
// mixed-radix number of the indexes; alternating sub-levels and NE periods
// give each item the frames of the sub-tree it uses.

namespace kv::detail {

namespace {

// The walk from the deepest level back up: offset of the indexes within the
// sub-tree, and m, the frames of one item of it.
struct Walk {
  uint64_t offset = 0;
  uint64_t m = 0;
};

int Step(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
         uint32_t walked);

// Frames of the first x items of a level (or NE period) whose items run
// through the sub-levels' repetition pattern: whole patterns, then the
// pattern's first places.
uint64_t FramesBefore(const LevelList& subs, uint64_t x) {
  if (subs.HasNull()) return kTooMany;  // the pattern is not known
  uint64_t pattern = 0, perPattern = 0;
  for (uint32_t k = 0; k < subs.count; ++k) {
    pattern += subs[k]->uiRepeatCount;
    perPattern = SatAdd(perPattern, SatMul(subs[k]->uiRepeatCount, Frames(subs[k])));
  }
  if (pattern == 0) return 0;
  uint64_t before = SatMul(x / pattern, perPattern);
  uint64_t places = x % pattern;
  for (uint32_t k = 0; k < subs.count && places; ++k) {
    const uint64_t used = subs[k]->uiRepeatCount < places ? subs[k]->uiRepeatCount : places;
    before = SatAdd(before, SatMul(used, Frames(subs[k])));
    places -= used;
  }
  return before;
}

// An NE time loop with per-period levels: the frames of the periods before
// the item's and of the items before it in its period, then the frames
// before the indexes within the item.
int PeriodStep(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
               uint32_t walked) {
  const uint64_t x = indexes[0];
  walk.offset = 0;
  walk.m = Frames(level);
  const SKvExperiment* last = nullptr;
  uint64_t start = 0;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    const uint64_t items = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    last = NextLevel(level, static_cast<uint32_t>(start));
    const uint64_t before = x - start < items ? x - start : items;
    if (pattern) walk.offset = SatAdd(walk.offset, FramesBefore(candidates, before));
    start += items;
    if (x < start) break;
  }
  if (const SKvExperiment* atX = NextLevel(level, static_cast<uint32_t>(x))) last = atX;
  Walk within;
  if (const int rc = Step(last, indexes + 1, k - 1, within, walked + 1)) return rc;
  walk.offset = SatAdd(walk.offset, within.offset);
  return 0;
}

int Step(const SKvExperiment* level, const uint32_t* indexes, uint32_t k, Walk& walk,
         uint32_t walked) {
  const LevelList subs = SubLevels(level);
  if (k == 0 || !level || walked >= KV_EXP_MAX_DEPTH ||
      (level->eType == KV_EXP_SPECTRAL && subs.count == 0)) {
    walk = Walk{0, 1};
    return 0;
  }
  if (HasPeriodLevels(level)) return PeriodStep(level, indexes, k, walk, walked);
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
  if (const int rc = Step(next, indexes + 1, k - 1, walk, walked + 1)) return rc;
  if (subs.count >= 2 && level->eType != KV_EXP_SPECTRAL && !IsNETime(level)) {
    // Items of different sub-levels hold different numbers of frames: the
    // frames before the item count, as the sequence-index walk counts them.
    walk.offset = SatAdd(walk.offset, FramesBefore(subs, x));
    walk.m = Frames(level);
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
  if (const int rc = Step(root, indexes, levelCount, walk, 0)) return rc;
  if (walk.offset > UINT32_MAX) return -9;
  *outSeq = static_cast<uint32_t>(walk.offset);
  return 0;
}

}  // namespace kv::detail

using namespace kv::detail;

int KV_ExpGetSequenceIndex(const SKvExperiment* root, const uint32_t* indexes,
                           uint32_t levelCount, uint32_t* outSeq) {
  if (!outSeq) return -4;
  return SequenceIndex(root, indexes, levelCount, outSeq);
}

namespace {

// One level of the sequence-index walk: the item of this level holding
// frame s (left as the frame within that item) and the sub-level it uses.
struct Descent {
  uint64_t element = 0;
  const SKvExperiment* next = nullptr;
};

// A level whose items run through its sub-levels pattern by pattern.
int DescendPattern(const SKvExperiment* level, const LevelList& subs, uint64_t& s, Descent& d) {
  // Channels in Z stacks of their own all take as many frames as the tallest.
  const uint64_t sameFrames = level->eType == KV_EXP_SPECTRAL ? MaxZCount(level, nullptr) : 0;
  auto framesOf = [&](const SKvExperiment* sub) { return sameFrames ? sameFrames : Frames(sub); };
  auto repeatOf = [&](const SKvExperiment* sub) -> uint64_t {
    return subs.count == 1 && sub->uiRepeatCount == 0 ? 1 : sub->uiRepeatCount;
  };
  if (subs.HasNull()) {  // the pattern is not known
    PrintFailure();
    return -9;
  }
  uint64_t pattern = 0, perPattern = 0;
  for (uint32_t k = 0; k < subs.count; ++k) {
    pattern += repeatOf(subs[k]);
    perPattern = SatAdd(perPattern, SatMul(framesOf(subs[k]), repeatOf(subs[k])));
  }
  if (perPattern == 0 || pattern == 0) PrintFailure();
  if (perPattern == 0) return -9;
  d.element = SatMul(pattern, s / perPattern);
  s %= perPattern;
  for (uint32_t k = 0; k < subs.count; ++k) {
    const uint64_t f = framesOf(subs[k]), r = repeatOf(subs[k]);
    const uint64_t frames = SatMul(f, r);
    if (frames > s) {
      d.element += s / f;
      s %= f;
      d.next = subs[k];
      return 0;
    }
    d.element += r;
    s -= frames;
  }
  return -9;
}

// An NE time loop with per-period levels: the periods' items in order, each
// running through its period's pattern.
int DescendPeriods(const SKvExperiment* level, uint64_t& s, Descent& d) {
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    uint64_t items = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    uint64_t perPattern = 0;
    for (uint32_t k = 0; pattern && k < candidates.count; ++k)
      perPattern = SatAdd(perPattern,
                          SatMul(Frames(candidates[k]), candidates[k]->uiRepeatCount));
    if (candidates.count == 0 || pattern == 0) PrintFailure();
    if (pattern == 0 || perPattern == 0) {  // items without frames
      d.element += items;
      continue;
    }
    // Whole patterns first, then candidate by candidate.
    const uint64_t passes = items / pattern < s / perPattern ? items / pattern : s / perPattern;
    d.element += passes * pattern;
    s -= passes * perPattern;
    items -= passes * pattern;
    for (uint32_t k = 0; k < candidates.count && items; ++k) {
      const uint64_t f = Frames(candidates[k]);
      const uint64_t r = candidates[k]->uiRepeatCount < items ? candidates[k]->uiRepeatCount : items;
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
    const int rc = periods ? DescendPeriods(level, s, d) : DescendPattern(level, subs, s, d);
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
