#pragma once

// Small experiment trees written as nested calls, for the navigation tests:
//   Tree(Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 5)}))

#include <cstdint>
#include <vector>

#include "metadata/experiment.h"
#include "support/experiment_fixture.h"

namespace kvtest {

// A level set up as eType with items, taking over the given sub-levels
// (null entries allowed) with repeat count 1 each unless set otherwise. A
// spectral level gets items channels (without plane records).
SKvExperiment* Lvl(int32_t eType, uint32_t items, std::vector<SKvExperiment*> subs = {});
// Sets the level's repeat count; returns it.
SKvExperiment* Rep(uint32_t repeat, SKvExperiment* level);
// An NE time loop with periods of the given item counts. With periodSubs
// each period gets its own sub-levels (pSubLoops); subs are its own.
SKvExperiment* NE(const std::vector<uint32_t>& periods,
                  std::vector<std::vector<SKvExperiment*>> periodSubs = {},
                  std::vector<SKvExperiment*> subs = {});
// Gives the level an item mask (or an NE level a period mask).
SKvExperiment* Mask(SKvExperiment* level, const std::vector<bool>& enabled);
SKvExperiment* PeriodMask(SKvExperiment* level, const std::vector<bool>& enabled);
ExpPtr Tree(SKvExperiment* root);
// A spectral level of one-component channels named as given (the name is
// also the channel's command before capture; its colour follows from the
// name, so equal names are equal channels).
SKvExperiment* Channels(const std::vector<const wchar_t*>& names,
                        std::vector<SKvExperiment*> subs = {});
// depth levels of eType (spectral ones of one channel), each the only
// sub-level of the one before; with inPeriods an NE time loop holds it in
// its period's sub-loops instead.
ExpPtr Chain(int32_t eType, uint32_t depth, bool inPeriods = false);
// Every loop kind Chain makes.
inline constexpr int32_t kChainLoopKinds[] = {KV_EXP_TIME,   KV_EXP_XY_POS, KV_EXP_XY_DISCR,
                                              KV_EXP_ZSTACK, KV_EXP_POLAR,  KV_EXP_SPECTRAL,
                                              KV_EXP_CUSTOM, KV_EXP_NE_TIME};

}  // namespace kvtest
