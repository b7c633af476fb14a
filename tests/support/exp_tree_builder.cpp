/*
 * Builds experiment levels for tree tests. Each helper creates or edits one SKvExperiment and
 * returns it, so calls nest. Sub-level arrays are allocated here and attached directly to each
 * level. Tree hands the finished root to an ExpPtr, and Chain combines the other helpers into a
 * straight line of levels.
 */
#include "support/exp_tree_builder.h"

#include <gtest/gtest.h>

#include "base/memory.h"
#include "metadata/picture_planes.h"
#include "metadata/record_arrays.h"

namespace kvtest {

namespace {

// The array copies the pointers, null entries included; no sub-levels gives a null array rather
// than an empty allocation.
SKvExperiment** LevelArray(const std::vector<SKvExperiment*>& subs) {
  if (subs.empty()) return nullptr;
  auto** array = kv::detail::AllocZeroed<SKvExperiment*>(subs.size());
  for (size_t i = 0; i < subs.size(); ++i) array[i] = subs[i];
  return array;
}

}  // namespace

SKvExperiment* Lvl(int32_t eType, uint32_t items, std::vector<SKvExperiment*> subs) {
  SKvExperiment* level = nullptr;
  // EXPECT rather than ASSERT, since gtest's fatal assertions only compile in functions returning
  // void.
  EXPECT_EQ(KV_ExpCreate(&level), 0);
  // No sub-level slots are requested from setup; the array from LevelArray is attached below
  // instead.
  EXPECT_EQ(KV_ExpSetupLevel(level, eType, false, items, 0, 0, 1), 0);
  if (eType == KV_EXP_SPECTRAL) level->uLoopPars.sSpectLoop.uiCount = items;
  level->ppNextLevelEx = LevelArray(subs);
  level->uiNextLevelCount = static_cast<uint32_t>(subs.size());
  return level;
}

SKvExperiment* Rep(uint32_t repeat, SKvExperiment* level) {
  level->uiRepeatCount = repeat;
  return level;
}

SKvExperiment* NE(const std::vector<uint32_t>& periods,
                  std::vector<std::vector<SKvExperiment*>> periodSubs,
                  std::vector<SKvExperiment*> subs) {
  SKvExperiment* level = nullptr;
  EXPECT_EQ(KV_ExpCreate(&level), 0);
  uint32_t items = 0;
  // Items are the sum of the period counts: periods {2, 3} give 5 items in 2 periods.
  for (uint32_t u : periods) items += u;
  const auto n = static_cast<uint32_t>(periods.size());
  EXPECT_EQ(KV_ExpSetupLevel(level, KV_EXP_NE_TIME, false, items, n, 0, 1), 0);
  SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
  for (uint32_t p = 0; p < n; ++p) ne.pPeriod[p].uiCount = periods[p];
  if (!periodSubs.empty()) {
    ne.pSubLoops = kv::detail::AllocZeroed<SKvSubLoopsDefinition>(n);
    // Periods past the end of periodSubs keep zeroed entries, meaning no sub-levels.
    for (uint32_t p = 0; p < n && p < periodSubs.size(); ++p) {
      ne.pSubLoops[p].ppNextLevelEx = LevelArray(periodSubs[p]);
      ne.pSubLoops[p].uiNextLevelCount = static_cast<uint32_t>(periodSubs[p].size());
    }
  }
  level->ppNextLevelEx = LevelArray(subs);
  level->uiNextLevelCount = static_cast<uint32_t>(subs.size());
  return level;
}

SKvExperiment* Mask(SKvExperiment* level, const std::vector<bool>& enabled) {
  // The previous mask is freed and replaced; the new one has one entry per given flag.
  KV_Free(level->pItemValid);
  level->pItemValid = kv::detail::AllocZeroed<bool>(enabled.size());
  for (size_t i = 0; i < enabled.size(); ++i) level->pItemValid[i] = enabled[i];
  return level;
}

SKvExperiment* PeriodMask(SKvExperiment* level, const std::vector<bool>& enabled) {
  bool*& mask = level->uLoopPars.sNETimeLoop.pPeriodValid;
  KV_Free(mask);
  mask = kv::detail::AllocZeroed<bool>(enabled.size());
  for (size_t i = 0; i < enabled.size(); ++i) mask[i] = enabled[i];
  return level;
}

ExpPtr Tree(SKvExperiment* root) {
  return ExpPtr(root);
}

SKvExperiment* Channels(const std::vector<const wchar_t*>& names,
                        std::vector<SKvExperiment*> subs) {
  const auto n = static_cast<uint32_t>(names.size());
  SKvExperiment* level = Lvl(KV_EXP_SPECTRAL, n, std::move(subs));
  SKvExpSpectLoop& spect = level->uLoopPars.sSpectLoop;
  EXPECT_NE(spect.pPlanes, nullptr);
  EXPECT_EQ(spect.pPlanes->uiCount, n);
  for (uint32_t i = 0; i < n; ++i) {
    spect.pPlanes->sPlane[i].sDescription = names[i];
    // The colour repeats the first character's code in each byte: L"chained" starts with 99
    // (0x63), giving 0x636363.
    spect.pPlanes->sPlane[i].uiColor = 0x010101u * static_cast<uint32_t>(names[i][0]);
    spect.wsCommandBeforeCapture[i] = names[i];
  }
  return level;
}

ExpPtr Chain(int32_t eType, uint32_t depth, bool inPeriods) {
  SKvExperiment* level = nullptr;
  // Built from the innermost level outward: the first pass has no sub-level, and each later pass
  // wraps the level made before it. With inPeriods, the innermost NE level gets an empty sub-loop
  // list for its one period. Depth 0 gives a tree over null.
  for (uint32_t i = 0; i < depth; ++i) {
    std::vector<SKvExperiment*> next;
    if (level != nullptr) next.push_back(level);
    if (eType == KV_EXP_SPECTRAL)
      level = Channels({L"chained"}, next);
    else if (eType == KV_EXP_NE_TIME && inPeriods)
      level = NE({2}, {next});
    else if (eType == KV_EXP_NE_TIME)
      level = NE({2}, {}, next);
    else
      level = Lvl(eType, 2, next);
  }
  return Tree(level);
}

}  // namespace kvtest
