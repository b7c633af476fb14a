#include <array>

#include "metadata/experiment_navigation.h"
#include "metadata/experiment_planes.h"
#include "metadata/nav_internal.h"
#include "metadata/picture_planes.h"
#include "metadata/spectral_merge.h"

// The component map: for the loop indexes of a shown frame, each branch of
// the tree that ends in channels contributes the frame of its latest item
// at or before the shown one, and its channels fill their slots of the
// merged channel list.

namespace {

using namespace kv::detail;

struct MapWalk {
  const SKvExperiment* root;
  const SKvExperiment* merged;
  std::array<uint32_t, KV_EXP_MAX_DEPTH> indexes;  // working copy; zeros past levelCount
  uint32_t levelCount;
  uint32_t* map;
  std::vector<uint64_t> firstSlot;  // per merged plane: its first map entry
  std::vector<CKvStringW> keys;     // per merged plane: its channel key
  uint32_t visitsLeft;
};

// Branches visited in one map at most: every branch level multiplies the
// visits, so a tree of many levels of branches is refused instead.
constexpr uint32_t kMaxVisits = 1u << 16;

// The merged channel list's slots: the components of its enabled planes.
bool MergedPlaneEnabled(const SKvExperiment* merged, uint32_t k) {
  return !merged->pItemValid || (k < merged->uLoopPars.sSpectLoop.uiCount && merged->pItemValid[k]);
}

// A spectral level: each enabled channel fills the slots of the same
// channel of the merged level with the frame of the current indexes. A
// channel acquired in a shorter Z stack than the tallest is taken from the
// frame at the tallest stack's home.
void MapChannels(const SKvExperiment* level, MapWalk& w) {
  uint32_t tallest = 0, home = 0;
  if (SubLevels(level).count) tallest = MaxZCount(w.root, &home);
  const SKvPicturePlanes* planes = level->uLoopPars.sSpectLoop.pPlanes;
  const SKvPicturePlanes* mergedPlanes = w.merged->uLoopPars.sSpectLoop.pPlanes;
  const uint32_t channels = level->uLoopPars.sSpectLoop.uiCount;
  ChannelMatcher matcher(w.keys);
  for (uint32_t j = 0; j < channels && j < PlaneCount(planes); ++j) {
    const int64_t k = matcher.Match(ChannelKey(*planes, j));
    const bool enabled = !level->pItemValid || level->pItemValid[j];
    if (!enabled || k < 0 || !MergedPlaneEnabled(w.merged, static_cast<uint32_t>(k))) continue;
    std::array<uint32_t, KV_EXP_MAX_DEPTH> indexes = w.indexes;
    const SKvExperiment* sub = NextLevel(level, j);
    if (sub && sub->uLoopPars.sGenericLoop.uiCount < tallest && w.levelCount)
      indexes[w.levelCount - 1] = home;
    uint32_t seq = 0;
    // A frame that cannot be named leaves its slots as they are.
    if (SequenceIndex(w.root, indexes.data(), w.levelCount, &seq) != 0) continue;
    const uint64_t first = w.firstSlot[k];
    for (uint32_t q = 0; q < mergedPlanes->sPlane[k].uiCompCount; ++q) w.map[first + q] = seq;
  }
}

// How a level's items pick their sub-levels: the candidates, the pattern
// length by which the picks repeat (0: they do not) and the item the
// pattern starts at.
struct Picking {
  LevelList candidates;
  uint64_t pattern = 0;
  uint64_t origin = 0;
  bool timeLoop = false;

  // The last item of the run of items from item on that pick the same
  // sub-level, within [item, end).
  uint64_t RunEnd(uint64_t item, uint64_t end) const {
    if (candidates.count <= 1) return end - 1;
    if (timeLoop && item == 0) return item;  // item 0 alone may pick a repeat count of 0
    const uint64_t rel = item - origin;
    const uint64_t place = pattern ? rel % pattern : rel;
    const uint64_t patternStart = rel - place;
    uint64_t relEnd = pattern ? patternStart + pattern : UINT64_MAX;  // no pick past the places
    uint64_t before = 0;
    for (uint32_t k = 0; k < candidates.count; ++k) {
      if (!candidates[k]) break;
      const uint64_t r = candidates[k]->uiRepeatCount;
      if (r == 0 && timeLoop) continue;
      if (r == 0 || place < before + r) {
        if (r) relEnd = patternStart + before + r;
        break;
      }
      before += r;
    }
    const uint64_t runEnd =
        relEnd == UINT64_MAX || relEnd > UINT64_MAX - origin ? UINT64_MAX : origin + relEnd;
    return (runEnd < end ? runEnd : end) - 1;
  }
  // Items further back than this from the end of a range pick no sub-level
  // that the nearer ones miss.
  uint64_t Window() const {
    if (pattern) return pattern;
    uint64_t places = 1;
    for (uint32_t k = 0; k < candidates.count && candidates[k]; ++k)
      places += candidates[k]->uiRepeatCount;
    return places;
  }
};

int MapStep(const SKvExperiment* level, uint32_t depth, MapWalk& w);

// Visits the items first .. end - 1 of a level as a visit of each in turn
// would leave the map, without visiting them all. A visit fails or not by
// the sub-level alone, so each sub-level is first visited at its first item
// (in order, so the first failure is the one met first); the last visit of a
// sub-level overwrites what its earlier ones wrote, so then each one is
// visited at its last item below `limit` (later items name no frame). A
// missing sub-level ends the range (missingEnds) or fails.
template <class Visit>
int VisitRange(const SKvExperiment* level, const Picking& picking, uint64_t first, uint64_t end,
               uint64_t limit, bool missingEnds, Visit visit) {
  if (first >= end) return 0;
  const uint64_t window = picking.Window();
  const SKvExperiment* seen[16];
  uint32_t seenCount = 0;
  for (uint64_t item = first; item < end && item - first < window;) {
    if (item > UINT32_MAX) {
      end = item;
      break;
    }
    const uint64_t last = picking.RunEnd(item, end);
    const SKvExperiment* sub = NextLevel(level, static_cast<uint32_t>(item));
    if (!sub && missingEnds) {
      end = item;
      break;
    }
    bool known = false;
    for (uint32_t i = 0; i < seenCount; ++i) known = known || seen[i] == sub;
    if (!known) {
      if (seenCount < 16) seen[seenCount++] = sub;
      if (const int rc = visit(item)) return rc;
    }
    item = last + 1;
  }
  const uint64_t named = end < limit ? end : limit;
  uint64_t item = named - first > window ? named - window : first;
  while (item < named && item <= UINT32_MAX) {
    const uint64_t last = picking.RunEnd(item, named);
    if (const int rc = visit(last)) return rc;
    item = last + 1;
  }
  return 0;
}

int MapStep(const SKvExperiment* level, uint32_t depth, MapWalk& w) {
  if (!level) return -4;
  if (level->eType == KV_EXP_SPECTRAL) {
    MapChannels(level, w);
    return 0;
  }
  if (depth + 1 >= KV_EXP_MAX_DEPTH) return -9;
  const uint64_t x = w.indexes[depth];
  Picking picking;
  uint64_t pattern = 0, start = 0;
  if (IsNETime(level)) {
    // The enabled period holding x.
    bool found = false;
    for (uint32_t p = 0; p < PeriodCount(level) && !found; ++p) {
      if (!PeriodEnabled(level, p)) continue;
      const uint64_t items = level->uLoopPars.sNETimeLoop.pPeriod[p].uiCount;
      if (x < start + items) {
        found = true;
        picking.candidates = PeriodCandidates(level, p, &pattern);
      } else {
        start += items;
      }
    }
    if (!found) return -9;
    picking.pattern = pattern;
    picking.origin = start;
  } else {
    picking.candidates = SubLevels(level);
    picking.pattern = PatternLength(picking.candidates);
    picking.timeLoop = level->eType == KV_EXP_TIME;
    // Every item of a Z stack is a place of its own.
    pattern =
        level->eType == KV_EXP_ZSTACK ? level->uLoopPars.sZStackLoop.uiCount : picking.pattern;
  }
  const LevelList& candidates = picking.candidates;
  if (candidates.count == 0) return -9;
  uint64_t q = 0, r = x;
  if (pattern) DivMod(x - start, pattern, &q, &r);
  const uint32_t saved = w.indexes[depth];
  auto visit = [&](uint64_t item) -> int {
    if (w.visitsLeft == 0) return -9;
    --w.visitsLeft;
    w.indexes[depth] = static_cast<uint32_t>(item);
    return MapStep(NextLevel(level, static_cast<uint32_t>(item)), depth + 1, w);
  };
  // Items from this one on name no frame (an open-ended loop has no end).
  uint64_t limit = UINT64_MAX;
  if (!HasPeriodLevels(level) && !((level->eType == KV_EXP_TIME || IsNETime(level)) &&
                                   level->uLoopPars.sGenericLoop.uiCount == 0)) {
    const uint64_t count = EnabledCount(level);
    limit = count > 1 ? count : 1;
  }
  // One sub-level for every item: its visit at x is the one that stays.
  if (candidates.count == 1) {
    const int rc = visit(x);
    w.indexes[depth] = saved;
    return rc;
  }
  int rc = 0;
  if (candidates[0] && candidates[0]->uiRepeatCount == 0) rc = visit(start);
  // Each place of the pattern contributes its latest item at or before x:
  // the places after x's from the previous pattern, then x's pattern.
  const uint64_t base = (q ? q - 1 : 0) * pattern + start;
  if (rc == 0 && pattern)
    rc = VisitRange(level, picking, base + r + 1, base + pattern, limit, true, visit);
  const uint64_t current = start + pattern * q;
  if (rc == 0) rc = VisitRange(level, picking, current, current + r + 1, limit, false, visit);
  w.indexes[depth] = saved;
  return rc < 0 ? rc : 0;
}

}  // namespace

int KV_ExpGetComponentMapWithMerged(const SKvExperiment* root, const SKvExperiment* merged,
                                    const uint32_t* loopIndexes, uint32_t levelCount,
                                    uint32_t* outMap) {
  if (!root || !outMap || (levelCount && !loopIndexes)) return -4;
  if (!merged) return -9;
  MapWalk w{root,   merged, {}, levelCount < KV_EXP_MAX_DEPTH ? levelCount : KV_EXP_MAX_DEPTH,
            outMap, {},     {}, kMaxVisits};
  for (uint32_t d = 0; d < w.levelCount; ++d) w.indexes[d] = loopIndexes[d];
  const SKvPicturePlanes* planes = merged->uLoopPars.sSpectLoop.pPlanes;
  uint64_t slots = 0;
  try {
    w.keys = ChannelMatcher::KeysOf(planes);
    for (uint32_t k = 0; k < PlaneCount(planes); ++k) {
      w.firstSlot.push_back(slots);
      if (MergedPlaneEnabled(merged, k)) slots += planes->sPlane[k].uiCompCount;
    }
  } catch (const std::bad_alloc&) {
    return -3;
  }
  for (uint64_t i = 0; i < slots; ++i) outMap[i] = 0xFFFFFFFF;
  return MapStep(root, 0, w);
}

int KV_ExpGetComponentMap(const SKvExperiment* root, const uint32_t* loopIndexes,
                          uint32_t levelCount, uint32_t* outMap) {
  SKvExperiment* merged = nullptr;
  if (const int rc = KV_ExpMergeSpectLoops(root, &merged)) return rc;
  const int rc = KV_ExpGetComponentMapWithMerged(root, merged, loopIndexes, levelCount, outMap);
  KV_ExpDelete(merged);
  return rc;
}
