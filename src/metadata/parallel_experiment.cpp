/*
 * Manages the task array of a parallel experiment: freeing, deep copying, lookup, removal, ordered
 * event insertion and comparison. Tasks are always reached by identifier through a linear scan,
 * never by position, so their order in the array carries no meaning. The mutating functions keep
 * m_uiTaskCount and each uiEventCount equal to the live entries. Blocks are never shrunk, so an
 * event block can be larger than its count.
 */
#include "metadata/parallel_experiment.h"

#include <cstring>

#include "base/result_codes.h"
#include "metadata/record_arrays.h"

using kv::detail::AllocZeroed;

namespace {

// Every field is compared, the command through FixedTextEqual, so two events differing only in
// uiROIs are unequal.
bool EventsEqual(const SKvParallelTaskEvent& a, const SKvParallelTaskEvent& b) {
  return a.dTimeStart == b.dTimeStart && a.dTimeDuration == b.dTimeDuration &&
         a.dTimeStep == b.dTimeStep && a.uiCount == b.uiCount && a.uiTriggerID == b.uiTriggerID &&
         kv::detail::FixedTextEqual(a.sCommand, b.sCommand) && a.uiROIs == b.uiROIs;
}

// Returns the first match, so with duplicate identifiers the later tasks cannot be found, removed
// or compared by any function here.
SKvParallelTask* FindTask(const SKvParallelExperiment* pe, uint32_t taskId) {
  for (uint32_t i = 0; i < pe->m_uiTaskCount; ++i)
    if (pe->m_pTasks[i].uiTaskID == taskId) return &pe->m_pTasks[i];
  return nullptr;
}

}  // namespace

// Event blocks go first, while the task array that points at them is still there; both counts end
// at 0 so the experiment reads as empty.
int KV_ParallelExpFree(SKvParallelExperiment* pe) {
  if (!pe) return KV_ERR_ARGUMENT;
  for (uint32_t i = 0; pe->m_pTasks && i < pe->m_uiTaskCount; ++i) {
    kv::detail::FreeArray(pe->m_pTasks[i].pEvents);
    pe->m_pTasks[i].uiEventCount = 0;
  }
  kv::detail::FreeArray(pe->m_pTasks);
  pe->m_uiTaskCount = 0;
  return KV_OK;
}

int KV_ParallelExpCopy(SKvParallelExperiment* dst, const SKvParallelExperiment* src) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  // Without this, the free on the next line would destroy src before it is read.
  if (dst == src) return KV_OK;
  // dst is emptied before anything is allocated, so every return below leaves it either with the
  // full copy or without tasks.
  KV_ParallelExpFree(dst);
  if (src->m_uiTaskCount == 0 || !src->m_pTasks) return KV_OK;
  // The copy is built in a local so that a failed event duplication frees only the partial copy.
  // AllocZeroed leaves tasks without events at count 0 and a null block.
  SKvParallelExperiment copy{src->m_uiTaskCount, AllocZeroed<SKvParallelTask>(src->m_uiTaskCount)};
  if (!copy.m_pTasks) return KV_ERR_NO_MEMORY;
  for (uint32_t i = 0; i < copy.m_uiTaskCount; ++i) {
    const SKvParallelTask& from = src->m_pTasks[i];
    SKvParallelTask& to = copy.m_pTasks[i];
    to.uiTaskID = from.uiTaskID;
    if (from.uiEventCount == 0 || !from.pEvents) continue;
    to.pEvents = kv::detail::DupArray(from.pEvents, from.uiEventCount);
    if (!to.pEvents) {
      KV_ParallelExpFree(&copy);
      return KV_ERR_NO_MEMORY;
    }
    to.uiEventCount = from.uiEventCount;
  }
  *dst = copy;
  return KV_OK;
}

int KV_ParallelExpFindTask(const SKvParallelExperiment* pe, uint32_t taskId, uint32_t* outIndex) {
  if (!pe) return KV_ERR_ARGUMENT;
  const SKvParallelTask* task = FindTask(pe, taskId);
  if (!task) return KV_ERR_NOT_PRESENT;
  if (outIndex) *outIndex = uint32_t(task - pe->m_pTasks);
  return KV_OK;
}

int KV_ParallelExpRemoveTask(SKvParallelExperiment* pe, uint32_t taskId) {
  if (!pe) return KV_ERR_ARGUMENT;
  SKvParallelTask* task = FindTask(pe, taskId);
  if (!task) return KV_ERR_NOT_PRESENT;
  // Example: with 4 tasks, removing index 1 moves 4 - 1 - 1 = 2 tasks down one slot.
  KV_Free(task->pEvents);
  const uint32_t index = uint32_t(task - pe->m_pTasks);
  std::memmove(static_cast<void*>(task), task + 1,
               sizeof(SKvParallelTask) * (pe->m_uiTaskCount - index - 1));
  --pe->m_uiTaskCount;
  // The slot left at the end is zeroed, but the array keeps its size.
  std::memset(static_cast<void*>(&pe->m_pTasks[pe->m_uiTaskCount]), 0, sizeof(SKvParallelTask));
  return KV_OK;
}

int KV_ParallelExpRemoveEvent(SKvParallelExperiment* pe, uint32_t taskId, uint32_t eventIndex) {
  if (!pe) return KV_ERR_ARGUMENT;
  SKvParallelTask* task = FindTask(pe, taskId);
  if (!task || eventIndex >= task->uiEventCount) return KV_ERR_NOT_PRESENT;
  // The tail moves down one slot and the block is not shrunk.
  std::memmove(static_cast<void*>(&task->pEvents[eventIndex]), &task->pEvents[eventIndex + 1],
               sizeof(SKvParallelTaskEvent) * (task->uiEventCount - eventIndex - 1));
  --task->uiEventCount;
  return KV_OK;
}

int KV_ParallelExpInsertEvent(SKvParallelExperiment* pe, uint32_t taskId, uint32_t uiCount,
                              uint32_t uiTriggerID, const wchar_t* sCommand, uint32_t uiROIs,
                              uint32_t* outIndex, double dTimeStart, double dTimeDuration,
                              double dTimeStep) {
  if (!pe) return KV_ERR_ARGUMENT;
  SKvParallelTask* task = FindTask(pe, taskId);
  // Both blocks are grown before anything is changed, so running out of
  // memory leaves every task and event as it was.
  if (!task) {
    // Guards m_uiTaskCount + 1 against wrapping to 0.
    if (pe->m_uiTaskCount == UINT32_MAX) return KV_ERR_NO_MEMORY;
    // The new task's one-event block is taken before the task array grows, so a failure of either
    // allocation leaves the experiment unchanged.
    auto* events = AllocZeroed<SKvParallelTaskEvent>(1);
    if (!events) return KV_ERR_NO_MEMORY;
    void* tasks =
        KV_Realloc(pe->m_pTasks, uint64_t(pe->m_uiTaskCount + 1) * sizeof(SKvParallelTask), 0);
    if (!tasks) {
      KV_Free(events);
      return KV_ERR_NO_MEMORY;
    }
    pe->m_pTasks = static_cast<SKvParallelTask*>(tasks);
    // A new task always goes at the end of the array.
    task = &pe->m_pTasks[pe->m_uiTaskCount++];
    *task = SKvParallelTask{taskId, 0, events};
  } else {
    if (task->uiEventCount == UINT32_MAX) return KV_ERR_NO_MEMORY;
    void* events = KV_Realloc(task->pEvents,
                              uint64_t(task->uiEventCount + 1) * sizeof(SKvParallelTaskEvent), 0);
    if (!events) return KV_ERR_NO_MEMORY;
    task->pEvents = static_cast<SKvParallelTaskEvent*>(events);
  }

  // Defaults to appending. Events with a trigger never decide the position. Example: starts 0
  // (untriggered), 5 (trigger 2), 10 (untriggered); inserting at 7 skips 0, passes over the
  // triggered 5 and lands at index 2, before 10.
  uint32_t index = task->uiEventCount;
  for (uint32_t i = 0; i < task->uiEventCount; ++i) {
    const SKvParallelTaskEvent& e = task->pEvents[i];
    if (e.uiTriggerID == 0 && e.dTimeStart >= dTimeStart) {
      index = i;
      break;
    }
  }
  // When index equals the count, zero bytes are moved.
  std::memmove(static_cast<void*>(&task->pEvents[index + 1]), &task->pEvents[index],
               sizeof(SKvParallelTaskEvent) * (task->uiEventCount - index));
  SKvParallelTaskEvent& e = task->pEvents[index];
  e.dTimeStart = dTimeStart;
  e.dTimeDuration = dTimeDuration;
  e.dTimeStep = dTimeStep;
  e.uiCount = uiCount;
  e.uiTriggerID = uiTriggerID;
  e.uiROIs = uiROIs;
  // The command is stored into the fixed 256-character array of the event.
  kv::detail::StoreFixedText(e.sCommand, sCommand);
  ++task->uiEventCount;
  if (outIndex) *outIndex = index;
  return KV_OK;
}

// Two nulls are equal and one null is not. Tasks are matched by identifier in any order, while
// events must match position by position.
bool KV_ParallelExpEqual(const SKvParallelExperiment* a, const SKvParallelExperiment* b) {
  if (!a || !b) return a == b;
  if (a->m_uiTaskCount != b->m_uiTaskCount) return false;
  for (uint32_t i = 0; i < a->m_uiTaskCount; ++i) {
    const SKvParallelTask& ta = a->m_pTasks[i];
    const SKvParallelTask* tb = FindTask(b, ta.uiTaskID);
    if (!tb || tb->uiEventCount != ta.uiEventCount) return false;
    for (uint32_t e = 0; e < ta.uiEventCount; ++e)
      if (!EventsEqual(ta.pEvents[e], tb->pEvents[e])) return false;
  }
  return true;
}
