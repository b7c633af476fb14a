/*
 * Builds one spectral level holding every distinct channel of a loop tree, and tests whether every
 * branch ends in those same channels. MergeAt walks the tree depth-first through NE time loop
 * periods or ordinary sub-levels, and stops at the first spectral level on each branch, which it
 * clones. MergeList hands each clone to AddChannels, which always either keeps it as the
 * accumulator or deletes it. Channels are matched by ChannelKey through ChannelMatcher. Missing
 * channels are appended together with their per-channel arrays and item mask, so all stay at one
 * length. Branches deeper than KV_EXP_MAX_DEPTH contribute nothing and count as different.
 */
#include "metadata/spectral_merge.h"

#include <new>

#include "base/failure.h"
#include "lut/range_mask.h"
#include "metadata/experiment_planes.h"
#include "metadata/nav_internal.h"
#include "metadata/picture_planes.h"
#include "metadata/record_arrays.h"

// The merged spectral level: a copy of the first spectral level met, to
// which the channels of later spectral levels that it lacks are appended.

namespace kv::detail {

CKvStringW ChannelKey(const SKvPicturePlanes& planes, uint32_t plane) {
  // A missing plane array or an out-of-range plane gives an empty key.
  if (!planes.sPlane || plane >= planes.uiCount) return CKvStringW();
  const SKvPicturePlaneDesc& p = planes.sPlane[plane];
  // "%s::%s::%08x", put together directly: keys are made for every channel
  // of every frame the component map names.
  wchar_t hex[11] = L"::00000000";
  // Index 9 takes the lowest nibble, so colour 0x00FF8000 becomes "::00ff8000".
  for (int i = 0; i < 8; ++i) hex[9 - i] = L"0123456789abcdef"[(p.uiColor >> (4 * i)) & 0xF];
  const CKvStringW config = planes.GetOpticalConfigName(plane);
  // The 12 reserved characters cover the two "::" separators and the 8 hex digits.
  CKvStringW key(p.sDescription.GetLength() + config.GetLength() + 12);
  key.Append(p.sDescription);
  key.Append(L"::");
  key.Append(config);
  key.Append(hex);
  return key;
}

std::vector<CKvStringW> ChannelMatcher::KeysOf(const SKvPicturePlanes* merged) {
  std::vector<CKvStringW> keys;
  const uint32_t n = PlaneCount(merged);
  keys.reserve(n);
  for (uint32_t k = 0; k < n; ++k) keys.push_back(ChannelKey(*merged, k));
  return keys;
}

int64_t ChannelMatcher::Match(const CKvStringW& key) {
  // A key seen for the first time starts at 0. The reference stays valid because std::map never
  // moves its elements. For example, with merged keys A, B, A, successive Match(A) calls give 0, 2
  // and then -1.
  uint32_t& start = m_start.try_emplace(key, 0).first->second;
  for (uint32_t k = start; k < m_keys.size(); ++k) {
    if (m_keys[k] != key) continue;
    start = k + 1;
    return k;
  }
  start = static_cast<uint32_t>(m_keys.size());
  return -1;
}

}  // namespace kv::detail

namespace {

using namespace kv::detail;

SKvExpSpectLoop& Spect(SKvExperiment* level) {
  return level->uLoopPars.sSpectLoop;
}
const SKvExpSpectLoop& Spect(const SKvExperiment* level) {
  return level->uLoopPars.sSpectLoop;
}

// No mask means all channels are enabled. With a mask, an index at or beyond uiCount counts as
// disabled.
bool ChannelEnabled(const SKvExperiment* level, uint32_t j) {
  return !level->pItemValid || (j < Spect(level).uiCount && level->pItemValid[j]);
}

// The per-channel arrays of the merged level made anew for count channels:
// the old entries kept, then one entry per new channel of cur, in order.
int GrowChannelArrays(SKvExperiment* merged, uint32_t oldCount, uint32_t count,
                      const SKvExperiment* cur, const std::vector<uint32_t>& added) {
  SKvExpSpectLoop& s = Spect(merged);
  const SKvExpSpectLoop& c = Spect(cur);
  auto* autoFocus = AllocZeroed<SKvExpAutoFocus>(count);
  auto* before = NewTexts(count);
  auto* after = NewTexts(count);
  auto* zPos = AllocZeroed<int32_t>(count);
  bool* valid = AllocZeroed<bool>(count);
  // A zero count needs no allocation. Otherwise, any failed allocation frees the rest and returns
  // with the merged level unchanged.
  if (count && !(autoFocus && before && after && zPos && valid)) {
    KV_Free(autoFocus);
    DeleteTexts(before);
    DeleteTexts(after);
    KV_Free(zPos);
    KV_Free(valid);
    return -3;
  }
  for (uint32_t i = 0; i < oldCount && i < count; ++i) {
    if (s.pAutoFocus) autoFocus[i] = s.pAutoFocus[i];
    if (s.wsCommandBeforeCapture) before[i] = s.wsCommandBeforeCapture[i];
    if (s.wsCommandAfterCapture) after[i] = s.wsCommandAfterCapture[i];
    if (s.pZStackPos) zPos[i] = s.pZStackPos[i];
    // A merged level without a mask had every old channel enabled.
    valid[i] = !merged->pItemValid || merged->pItemValid[i];
  }
  // n walks added in step with the new slots, so slot oldCount + n takes cur's channel added[n].
  for (uint32_t i = oldCount, n = 0; i < count; ++i, ++n) {
    valid[i] = true;
    const bool known = n < added.size() && added[n] < c.uiCount;
    if (!known) {  // an appended channel without entries of its own keeps the defaults
      PrintFailure();
      continue;
    }
    const uint32_t j = added[n];
    if (c.pAutoFocus) autoFocus[i] = c.pAutoFocus[j];
    if (c.wsCommandBeforeCapture) before[i] = c.wsCommandBeforeCapture[j];
    if (c.wsCommandAfterCapture) after[i] = c.wsCommandAfterCapture[j];
    if (c.pZStackPos) zPos[i] = c.pZStackPos[j];
    valid[i] = ChannelEnabled(cur, j);
  }
  // Old arrays are freed only after every new one is filled, and uiCount is set last, so the
  // arrays and the count always agree.
  KV_Free(s.pAutoFocus);
  DeleteTexts(s.wsCommandBeforeCapture);
  DeleteTexts(s.wsCommandAfterCapture);
  KV_Free(s.pZStackPos);
  KV_Free(merged->pItemValid);
  s.pAutoFocus = autoFocus;
  s.wsCommandBeforeCapture = before;
  s.wsCommandAfterCapture = after;
  s.pZStackPos = zPos;
  merged->pItemValid = valid;
  s.uiCount = count;
  return 0;
}

// Adds the channels of cur (a merged level of one sub-tree, taken over)
// that the merged level lacks; channels it has become enabled where cur
// enables them.
int AddChannels(SKvExperiment*& merged, SKvExperiment* cur) {
  // cur is consumed on every path: it is kept as the new merged level or deleted, including on
  // errors.
  const SKvPicturePlanes* curPlanes = Spect(cur).pPlanes;
  const uint32_t n = PlaneCount(curPlanes);
  if (!merged) {
    if (n)
      merged = cur;  // the first channels met
    else
      KV_ExpDeleteLevel(cur);
    return 0;
  }
  std::vector<uint32_t> added;
  try {
    // Keys are taken once from the merged planes before anything is appended, so channels of cur
    // never match each other. A repeated channel in cur matches the next equal merged plane or is
    // added.
    const std::vector<CKvStringW> keys = ChannelMatcher::KeysOf(Spect(merged).pPlanes);
    ChannelMatcher matcher(keys);
    for (uint32_t j = 0; j < n; ++j) {
      const int64_t k = matcher.Match(ChannelKey(*curPlanes, j));
      if (k < 0)
        added.push_back(j);
      else if (ChannelEnabled(cur, j) && merged->pItemValid && k < Spect(merged).uiCount)
        merged->pItemValid[k] = true;
    }
  } catch (const std::bad_alloc&) {
    KV_ExpDeleteLevel(cur);
    return -3;
  }
  int rc = 0;
  if (!added.empty() && Spect(cur).uiCount != 0) {
    CKvRangeMask components;
    uint64_t first = 0;
    size_t next = 0;
    // Planes occupy consecutive runs of components. For example, component counts 1, 3, 1 with
    // added = {1} select components 1 to 3.
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t comps = curPlanes->sPlane[j].uiCompCount;
      if (next < added.size() && added[next] == j) {
        for (uint64_t c = first; c < first + comps && c < UINT32_MAX; ++c)
          components.Set(static_cast<uint32_t>(c), true);
        ++next;
      }
      first += comps;
    }
    SKvExpSpectLoop& s = Spect(merged);
    if (!s.pPlanes) s.pPlanes = new (std::nothrow) SKvPicturePlanes();
    if (s.pPlanes) {
      const uint32_t oldCount = s.uiCount;
      s.pPlanes->AppendSelected(*curPlanes, components);
      // The new count is the plane count after the append, and channels past oldCount take their
      // entries from cur through added.
      rc = GrowChannelArrays(merged, oldCount, s.pPlanes->uiCount, cur, added);
      if (rc) KeepPlanes(s.pPlanes, oldCount);
    } else {
      rc = -3;
    }
  }
  KV_ExpDeleteLevel(cur);
  return rc;
}

int MergeAt(const SKvExperiment* level, SKvExperiment** out, uint32_t depth);

int MergeList(SKvExperiment* const* levels, uint32_t count, SKvExperiment** merged,
              uint32_t depth) {
  for (uint32_t i = 0; levels && i < count; ++i) {
    SKvExperiment* cur = nullptr;
    // A sub-tree whose merge fails or finds no spectral level is skipped; only AddChannels errors
    // stop the list.
    if (MergeAt(levels[i], &cur, depth) != 0 || !cur) continue;
    if (const int rc = AddChannels(*merged, cur)) return rc;
  }
  return 0;
}

int MergeAt(const SKvExperiment* level, SKvExperiment** out, uint32_t depth) {
  // *out is nulled first, so every return leaves it defined.
  if (!out) return -4;
  *out = nullptr;
  if (!level) return -4;
  // At the depth limit the branch yields no level, without an error.
  if (depth >= KV_EXP_MAX_DEPTH) return 0;
  // Levels with NE periods merge each period's sub-levels and not the ordinary sub-level list.
  if (HasPeriodLevels(level)) {
    const SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
    for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
      const SKvSubLoopsDefinition& def = ne.pSubLoops[p];
      if (const int rc = MergeList(def.ppNextLevelEx, def.uiNextLevelCount, out, depth + 1))
        return rc;
    }
    return 0;
  }
  if (level->eType == KV_EXP_SPECTRAL) {
    if (const int rc = KV_ExpClone(out, level, false)) {
      KV_ExpDelete(*out);
      *out = nullptr;
      return rc;
    }
    SKvExperiment* copy = *out;
    const uint32_t count = Spect(copy).uiCount;
    // A full mask is made so AddChannels can enable merged channels and the comparison can read a
    // mask. A level that already has a mask keeps it.
    if (!copy->pItemValid && count) {
      copy->pItemValid = AllocZeroed<bool>(count);
      if (!copy->pItemValid) {
        KV_ExpDelete(copy);
        *out = nullptr;
        return -3;
      }
      for (uint32_t i = 0; i < count; ++i) copy->pItemValid[i] = true;
    }
    return 0;
  }
  // Any other level type descends into its sub-levels.
  const LevelList subs = SubLevels(level);
  return MergeList(subs.levels, subs.count, out, depth + 1);
}

// Every branch below level ends in the channels of the merged level.
bool SameChannels(const SKvExperiment* level, const SKvExperiment* merged, uint32_t depth) {
  if (!level || depth >= KV_EXP_MAX_DEPTH) return false;
  if (level->eType == KV_EXP_SPECTRAL) {
    const uint32_t count = Spect(level).uiCount;
    // A spectral level with two or more sub-levels, or with a different channel count, counts as
    // different.
    if (SubLevels(level).count >= 2 || count != Spect(merged).uiCount) return false;
    const SKvPicturePlanes* planes = Spect(level).pPlanes;
    const SKvPicturePlanes* mergedPlanes = Spect(merged).pPlanes;
    if (count > PlaneCount(planes) || count > PlaneCount(mergedPlanes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      // Disabled channels are compared only by their state; their keys are ignored.
      const bool off = !ChannelEnabled(level, i);
      if (off != !ChannelEnabled(merged, i)) return false;
      if (!off && ChannelKey(*planes, i) != ChannelKey(*mergedPlanes, i)) return false;
    }
    return true;
  }
  // NE periods with sub-levels of their own are branches as well.
  bool any = false;
  auto allSame = [&](const LevelList& subs) {
    for (uint32_t k = 0; k < subs.count; ++k) {
      // any records whether at least one sub-level was met. A non-spectral level with no
      // sub-levels at all therefore fails the test.
      any = true;
      if (!SameChannels(subs[k], merged, depth + 1)) return false;
    }
    return true;
  };
  if (HasPeriodLevels(level)) {
    const SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
    for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
      const SKvSubLoopsDefinition& def = ne.pSubLoops[p];
      // A period without a sub-level array is skipped.
      if (def.ppNextLevelEx && !allSame({def.ppNextLevelEx, def.uiNextLevelCount})) return false;
    }
  }
  return allSame(SubLevels(level)) && any;
}

}  // namespace

int KV_ExpMergeSpectLoops(const SKvExperiment* root, SKvExperiment** outMerged) {
  return MergeAt(root, outMerged, 0);
}

// *merged may already hold a level from earlier calls. The given levels are cloned, not consumed.
int KV_ExpMergeSpectLevels(SKvExperiment* const* levels, uint32_t count, SKvExperiment** merged) {
  if (!merged) return -4;
  return MergeList(levels, count, merged, 0);
}

bool KV_ExpSpectLoopsIdentical(const SKvExperiment* root) {
  SKvExperiment* merged = nullptr;
  // A failed merge, or a tree without a spectral level, reports true.
  if (KV_ExpMergeSpectLoops(root, &merged) != 0 || !merged) return true;
  const bool same = SameChannels(root, merged, 0);
  KV_ExpDelete(merged);
  return same;
}
