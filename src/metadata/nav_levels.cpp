/*
 * Answers structural questions about an experiment tree: which sub-level an item uses, how many of
 * a level's items are enabled, and where a loop of a given type lies along a path. NextLevel does
 * the core work. For an ordinary level it reduces the item modulo the sub-levels' repeat sum and
 * picks the entry that covers that place. For an NE time loop it first finds the enabled period
 * that holds the item. The public KV_Exp functions walk down from the root with NextLevel, use
 * path items (0 once the path runs out) and stop at KV_EXP_MAX_DEPTH.
 */
#include <initializer_list>

#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"

namespace kv::detail {

bool LevelList::HasNull() const {
  for (uint32_t i = 0; i < count; ++i)
    if (!levels[i]) return true;
  return false;
}

uint64_t LevelList::RepeatSum() const {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A null entry leaves the pattern unknown, so 0 is returned instead of a partial sum, and
    // callers read 0 as no usable pattern.
    if (!levels[i]) return 0;
    sum += levels[i]->uiRepeatCount;  // at most 2^32 terms below 2^32
  }
  return sum;
}

LevelList SubLevels(const SKvExperiment* level) {
  if (!level || !level->ppNextLevelEx) return {};
  return {level->ppNextLevelEx, level->uiNextLevelCount};
}

uint64_t PatternLength(const LevelList& subs) {
  if (subs.count == 0 || subs.HasNull()) return 0;
  const uint64_t sum = subs.RepeatSum();
  // When every repeat count is 0 the modulus must still be nonzero. For example, repeat counts 0
  // and 0 give 1, so every item maps to place 0.
  return sum ? sum : 1;
}

bool IsNETime(const SKvExperiment* level) { return level && level->eType == KV_EXP_NE_TIME; }

bool HasPeriodLevels(const SKvExperiment* level) {
  return IsNETime(level) && level->uLoopPars.sNETimeLoop.pSubLoops;
}

uint32_t PeriodCount(const SKvExperiment* level) {
  const SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
  return ne.pPeriod ? ne.uiPeriodCount : 0;
}

bool PeriodEnabled(const SKvExperiment* level, uint32_t period) {
  const bool* valid = level->uLoopPars.sNETimeLoop.pPeriodValid;
  // Without a validity array every period counts as enabled.
  return !valid || valid[period];
}

LevelList PeriodCandidates(const SKvExperiment* level, uint32_t period, uint64_t* pattern) {
  const SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
  // Without per-period definitions each period uses the level's own sub-levels with PatternLength
  // (1 for an all-zero sum). With definitions the raw RepeatSum is used, which can be 0.
  if (!ne.pSubLoops) {
    const LevelList own = SubLevels(level);
    *pattern = PatternLength(own);
    return own;
  }
  const SKvSubLoopsDefinition& def = ne.pSubLoops[period];
  const LevelList list = def.ppNextLevelEx ? LevelList{def.ppNextLevelEx, def.uiNextLevelCount}
                                           : LevelList{};
  *pattern = list.RepeatSum();
  return list;
}

bool ItemEnabled(const SKvExperiment* level, uint64_t item) {
  // The mask is read only below uiCount, and items at or past it count as enabled.
  return !level->pItemValid || item >= level->uLoopPars.sGenericLoop.uiCount ||
         level->pItemValid[item];
}

uint64_t DisabledIn(const SKvExperiment* level, uint64_t first, uint64_t last) {
  if (!level->pItemValid) return 0;
  // Clipping to uiCount keeps the scan inside the counted items. For example, with count 5 the
  // range [3, 8) checks only items 3 and 4.
  const uint64_t end = last < level->uLoopPars.sGenericLoop.uiCount
                           ? last
                           : level->uLoopPars.sGenericLoop.uiCount;
  uint64_t disabled = 0;
  for (uint64_t i = first; i < end; ++i) disabled += !level->pItemValid[i];
  return disabled;
}

uint64_t EnabledCount(const SKvExperiment* level) {
  if (!level) return 0;
  if (IsNETime(level)) {
    uint64_t sum = 0;
    for (uint32_t p = 0; p < PeriodCount(level); ++p)
      if (PeriodEnabled(level, p)) sum += level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    return sum;
  }
  const uint32_t count = level->uLoopPars.sGenericLoop.uiCount;
  // For example, count 4 with mask {1, 0, 1, 1} gives 3.
  return count - DisabledIn(level, 0, count);
}

namespace {

// The sub-level at position i of a repetition pattern: the first whose
// repeat count exceeds what is left of i. A repeat count of 0 takes the
// position when zeroTakes says so and is passed over otherwise. A null entry
// ends the search (*hitNull set).
const SKvExperiment* PickInPattern(const LevelList& subs, uint64_t i, bool zeroTakes,
                                   bool* hitNull) {
  for (uint32_t k = 0; k < subs.count; ++k) {
    const SKvExperiment* sub = subs[k];
    if (!sub) {
      *hitNull = true;
      return nullptr;
    }
    const uint32_t r = sub->uiRepeatCount;
    // With repeat counts 2 and 3 and i = 3, the first entry fails (2 > 3 is false) and leaves i =
    // 1, so the second entry (3 > 1) is picked. A zero-repeat entry leaves i unchanged when it is
    // passed over.
    if (r == 0 ? zeroTakes : r > i) return sub;
    i -= r;
  }
  return nullptr;
}

const SKvExperiment* NextInPeriods(const SKvExperiment* level, uint32_t item) {
  uint64_t remaining = item;
  for (uint32_t p = 0; p < PeriodCount(level); ++p) {
    if (!PeriodEnabled(level, p)) continue;
    const uint32_t u = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
    // A period with count 0 is never skipped, so it takes every remaining item. Periods that the
    // item lies past are skipped, and their items are subtracted.
    if (u != 0 && u <= remaining) {
      remaining -= u;
      continue;
    }
    uint64_t pattern = 0;
    const LevelList candidates = PeriodCandidates(level, p, &pattern);
    // A single candidate serves every item of the period, whatever its repeat count.
    if (candidates.count == 1) return candidates[0];
    if (candidates.count == 0) return nullptr;
    // A period definition whose repeat sum is 0 gives pattern 0, and then the unreduced offset is
    // used.
    const uint64_t i = pattern ? remaining % pattern : remaining;
    bool hitNull = false;
    // Zero-repeat candidates take only the period's first item. A null candidate ends the search
    // with null.
    const SKvExperiment* sub = PickInPattern(candidates, i, remaining == 0, &hitNull);
    if (sub || hitNull) return sub;
  }
  return nullptr;
}

}  // namespace

const SKvExperiment* NextLevel(const SKvExperiment* level, uint32_t item) {
  if (!level) return nullptr;
  if (IsNETime(level)) return NextInPeriods(level, item);
  const LevelList subs = SubLevels(level);
  if (subs.count == 0) return nullptr;
  if (subs.count == 1) return subs[0];
  const uint64_t pattern = PatternLength(subs);
  // With repeat counts 1 and 2 the pattern is 3, so item 7 gives place 1, which is the second
  // sub-level.
  const uint64_t i = pattern ? item % pattern : item;
  // A time loop gives a sub-level of repeat count 0 only its first item.
  const bool zeroTakes = level->eType != KV_EXP_TIME || item == 0;
  bool hitNull = false;
  return PickInPattern(subs, i, zeroTakes, &hitNull);
}

uint32_t LargestChannel(const SKvExperiment* level) {
  // Items beyond one pattern repeat the sub-levels of the first pattern.
  const LevelList subs = SubLevels(level);
  uint64_t distinct = subs.count <= 1 ? 1 : PatternLength(subs);
  if (distinct == 0) {  // a null entry: the items before it, then all alike
    // For example, repeat counts 2, 1 and then a null give 3 + 1 = 4 distinct items.
    for (uint32_t k = 0; k < subs.count && subs[k]; ++k) distinct += subs[k]->uiRepeatCount;
    ++distinct;
  }
  const uint64_t channels = EnabledCount(level);
  // Later items repeat the first pattern, so only the distinct ones are scanned. The strict >
  // keeps the earliest of several equal channels.
  const uint64_t scan = distinct < channels ? distinct : channels;
  uint32_t item = 0, largest = 0;
  for (uint32_t j = 0; j < scan; ++j) {
    const SKvExperiment* sub = NextLevel(level, j);
    if (sub && sub->uLoopPars.sGenericLoop.uiCount > largest) {
      largest = sub->uLoopPars.sGenericLoop.uiCount;
      item = j;
    }
  }
  return item;
}

}  // namespace kv::detail

using namespace kv::detail;

const SKvExperiment* KV_ExpGetNextLevel(const SKvExperiment* level, uint32_t item) {
  return NextLevel(level, item);
}

const SKvExperiment* KV_ExpNextLevel(const SKvExperiment* level, uint32_t item) {
  return NextLevel(level, item);
}

namespace {

uint32_t PathItem(const uint32_t* path, uint32_t pathLength, uint32_t depth) {
  return path && depth < pathLength ? path[depth] : 0;
}

}  // namespace

int KV_ExpFindLoop(const SKvExperiment* root, uint32_t eType, const uint32_t* path,
                   uint32_t pathLength, uint32_t* outDepth, SKvExperiment** outLevel) {
  if (!root) return -4;
  // -13 means no level of that type lies on the path. A second match sets -100 but keeps the
  // outputs of the first match.
  int result = -13;
  uint32_t depth = 0;
  for (const SKvExperiment* level = root; level && depth < KV_EXP_MAX_DEPTH; ++depth) {
    if (static_cast<uint32_t>(level->eType) == eType) {
      if (result == -13) {
        result = 0;
        if (outDepth) *outDepth = depth;
        if (outLevel) *outLevel = const_cast<SKvExperiment*>(level);
      } else {
        result = -100;
      }
    }
    // Past pathLength, or with no path at all, each level follows its item 0.
    level = NextLevel(level, PathItem(path, pathLength, depth));
  }
  return result;
}

int KV_ExpGetLoopCount(const SKvExperiment* root, uint32_t eType, const uint32_t* path,
                       uint32_t pathLength, uint32_t* outCount) {
  SKvExperiment* found = nullptr;
  const int rc = KV_ExpFindLoop(root, eType, path, pathLength, nullptr, &found);
  // The count is the found level's enabled items, clamped to 32 bits.
  if (rc == 0 && outCount) *outCount = KV_ExpGetValidCount(found);
  return rc;
}

namespace {

uint32_t CountOrZero(const SKvExperiment* root, uint32_t eType, const uint32_t* path,
                     uint32_t pathLength, bool* found = nullptr) {
  uint32_t count = 0;
  const int rc = KV_ExpGetLoopCount(root, eType, path, pathLength, &count);
  if (found) *found = rc == 0;
  return rc == 0 ? count : 0;
}

}  // namespace

uint32_t KV_ExpGetXYPosCount(const SKvExperiment* root, const uint32_t* path,
                             uint32_t pathLength) {
  return CountOrZero(root, KV_EXP_XY_POS, path, pathLength);
}

uint32_t KV_ExpGetCustomLoopCount(const SKvExperiment* root, const uint32_t* path,
                                  uint32_t pathLength) {
  return CountOrZero(root, KV_EXP_CUSTOM, path, pathLength);
}

uint32_t KV_ExpGetTimeCount(const SKvExperiment* root, const uint32_t* path, uint32_t pathLength) {
  // The types are tried in order, and the first one found wins even when its count is 0.
  for (uint32_t type : {KV_EXP_TIME, KV_EXP_NE_TIME, KV_EXP_TIME_ALIAS}) {
    bool found = false;
    const uint32_t count = CountOrZero(root, type, path, pathLength, &found);
    if (found) return count;
  }
  return 0;
}

uint32_t KV_ExpGetValidCount(const SKvExperiment* level) { return ClampU32(EnabledCount(level)); }

uint32_t KV_ExpGetLoopSize(const SKvExperiment* level) {
  if (!level) return 0;
  if (IsNETime(level)) {
    uint64_t sum = 0;
    for (uint32_t p = 0; p < PeriodCount(level); ++p) {
      if (!PeriodEnabled(level, p)) continue;
      const uint32_t u = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
      if (u == 0) return 0;  // an open-ended period has no size yet
      sum += u;
    }
    return ClampU32(sum);
  }
  const uint32_t count = level->uLoopPars.sGenericLoop.uiCount;
  // A plain time loop reports its raw uiCount with no mask applied, and a count of 0 is returned
  // as it is.
  if (level->eType == KV_EXP_TIME || count == 0) return count;
  return ClampU32(EnabledCount(level));
}

int KV_ExpGetLoopSizeAtDepth(const SKvExperiment* root, uint32_t depth, const uint32_t* path,
                             uint32_t pathLength, uint32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!root) return -13;
  const SKvExperiment* level = root;
  for (uint32_t d = 0; d < depth && d < KV_EXP_MAX_DEPTH; ++d) {
    uint32_t item = PathItem(path, pathLength, d);
    // A spectral level always descends through its largest channel, whatever the path gives.
    if (level->eType == KV_EXP_SPECTRAL) item = LargestChannel(level);
    const SKvExperiment* next = NextLevel(level, item);
    // The walk stops at the deepest level reached, so a depth past the tree reports that level's
    // count.
    if (!next) break;
    level = next;
  }
  if (outCount) *outCount = KV_ExpGetValidCount(level);
  return 0;
}

uint32_t KV_ExpGetLevelCount(const SKvExperiment* root) {
  uint32_t count = 0;
  // Levels are counted along item 0 of each level, and the count never exceeds KV_EXP_MAX_DEPTH.
  for (const SKvExperiment* level = root; level && count < KV_EXP_MAX_DEPTH;
       level = NextLevel(level, 0))
    ++count;
  return count;
}
