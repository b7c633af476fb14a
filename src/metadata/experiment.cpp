/*
 * Creates and destroys experiment levels in KV_Alloc memory and tears down whole sub-level trees.
 * Destroying a level first moves every sub-level into an explicit pending stack, including those
 * of NE periods. Each popped level has its own children moved out before it is deleted, so
 * deleting never recurses. KV_ExpCreate and KV_ExpDelete must be used as a pair.
 */
#include "metadata/experiment.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/memory.h"
#include "base/result_codes.h"
#include "metadata/experiment_internal.h"

namespace {

// Moves every sub-level of the level (and of its NE periods) to pending and
// leaves the entries null. A level that pending cannot take is destroyed at
// once instead.
void TakeChildren(SKvExperiment** levels, uint32_t count, std::vector<SKvExperiment*>& pending) {
  for (uint32_t i = 0; levels && i < count; ++i) {
    SKvExperiment* child = levels[i];
    // Nulling the entry before the child is handed on means no later pass over this array can
    // reach the child again.
    levels[i] = nullptr;
    if (!child) continue;
    try {
      pending.push_back(child);
    } catch (...) {
      // This child's destructor takes care of its own subtree.
      KV_ExpDelete(child);
    }
  }
}

void TakeAllChildren(SKvExperiment* level, std::vector<SKvExperiment*>& pending) {
  if (level->eType == KV_EXP_NE_TIME) {
    SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
    for (uint32_t p = 0; ne.pSubLoops && p < ne.uiPeriodCount; ++p)
      TakeChildren(ne.pSubLoops[p].ppNextLevelEx, ne.pSubLoops[p].uiNextLevelCount, pending);
  }
  TakeChildren(level->ppNextLevelEx, level->uiNextLevelCount, pending);
}

}  // namespace

namespace kv::detail {

void DestroySubLevels(SKvExperiment* level) {
  std::vector<SKvExperiment*> pending;
  TakeAllChildren(level, pending);
  // The explicit stack keeps call depth constant, whatever the depth of the tree.
  while (!pending.empty()) {
    SKvExperiment* next = pending.back();
    pending.pop_back();
    TakeAllChildren(next, pending);
    KV_ExpDelete(next);  // has no sub-levels left: no recursion
  }
}

void DeleteLevelArray(SKvExperiment**& levels, uint32_t count) {
  // Null entries are ignored by KV_ExpDelete; the reference is then nulled so the caller cannot
  // free the array twice.
  for (uint32_t i = 0; levels && i < count; ++i) KV_ExpDelete(levels[i]);
  KV_Free(levels);
  levels = nullptr;
}

}  // namespace kv::detail

SKvExperiment::SKvExperiment()
    : eType(KV_EXP_NONE),
      pItemValid(nullptr),
      bControlShutter(true),
      bControlLight(false),
      bUseQFK(false),
      bUseHWSequencer(false),
      bUseZelRecipe(false),
      bUseIntenzityCorrection(false),
      pLargeImage(nullptr),
      pDQExperiment(nullptr),
      pRecordedData(nullptr),
      sParallelExperiment{0, nullptr},
      ppNextLevelEx(nullptr),
      uiNextLevelCount(0),
      uiRepeatCount(0) {
  // The union members have no constructors; zeroing gives null pointers and zero counts whatever
  // eType is set later.
  std::memset(static_cast<void*>(&uLoopPars), 0, sizeof(uLoopPars));
  KV_ExpAutoFocusReset(&sAutoFocusBeforeLoop);
}

SKvExperiment::~SKvExperiment() {
  // Sub-levels are destroyed first because KV_ExpClear frees the arrays that hold them without
  // touching their entries.
  kv::detail::DestroySubLevels(this);
  KV_ExpClear(this);
  KV_ParallelExpFree(&sParallelExperiment);
}

int KV_ExpCreate(SKvExperiment** out) {
  if (!out) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // The object is built with placement new in this block, so it has to be released with
  // KV_ExpDelete, which runs the destructor and then KV_Free.
  void* block = KV_Alloc(0, sizeof(SKvExperiment));
  if (!block) return KV_ERR_NO_MEMORY;
  *out = new (block) SKvExperiment();
  return KV_OK;
}

void KV_ExpDelete(SKvExperiment* level) {
  if (!level) return;
  level->~SKvExperiment();
  KV_Free(level);
}

void KV_ExpDeleteLevel(SKvExperiment* level) {
  if (!level) return;
  // With the direct array detached, the destructor finds no direct sub-levels, so both they and
  // the array stay with whoever holds them.
  level->ppNextLevelEx = nullptr;
  level->uiNextLevelCount = 0;
  KV_ExpDelete(level);
}
