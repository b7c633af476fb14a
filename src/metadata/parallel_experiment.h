#pragma once

// Tasks that run in parallel with the loop of one experiment level: each a
// list of timed events (a command at a start time, possibly repeated).

#include <cstdint>

class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

struct SKvParallelTaskEvent {
  double dTimeStart;
  double dTimeDuration;
  double dTimeStep;
  uint32_t uiCount;      // repetitions
  uint32_t uiTriggerID;  // 0: placed by time
  uint32_t uiROIs;
  wchar_t sCommand[256];
};

struct SKvParallelTask {
  uint32_t uiTaskID;
  uint32_t uiEventCount;
  // KV_Alloc block of at least uiEventCount events (it may be larger after
  // removals), or null.
  SKvParallelTaskEvent* pEvents;
};

// Held by value in every experiment level; zero-initialised means no tasks.
struct SKvParallelExperiment {
  uint32_t m_uiTaskCount;
  SKvParallelTask* m_pTasks;  // KV_Alloc block of m_uiTaskCount tasks, or null
};

int KV_ParallelExpFree(SKvParallelExperiment* pe);
// Deep copy into dst; on -3 dst is left without tasks.
int KV_ParallelExpCopy(SKvParallelExperiment* dst, const SKvParallelExperiment* src);
// -13 when no task has the identifier.
int KV_ParallelExpFindTask(const SKvParallelExperiment* pe, uint32_t taskId, uint32_t* outIndex);
int KV_ParallelExpRemoveTask(SKvParallelExperiment* pe, uint32_t taskId);
int KV_ParallelExpRemoveEvent(SKvParallelExperiment* pe, uint32_t taskId, uint32_t eventIndex);
// Adds an event to the task (made when missing) before the first untriggered
// event that starts at the same time or later. -3 when memory runs out, with
// the experiment unchanged.
int KV_ParallelExpInsertEvent(SKvParallelExperiment* pe, uint32_t taskId, uint32_t uiCount,
                              uint32_t uiTriggerID, const wchar_t* sCommand, uint32_t uiROIs,
                              uint32_t* outIndex, double dTimeStart, double dTimeDuration,
                              double dTimeStep);
// Same tasks in any order, each with the same events in the same order.
bool KV_ParallelExpEqual(const SKvParallelExperiment* a, const SKvParallelExperiment* b);

// Items of the caller's current lite level ("sParallelExperiment").
int KV_ParallelExpToLiteVariant(CKvLiteVariantW* out, const SKvParallelExperiment* pe);
int KV_ParallelExpFromLiteVariant(SKvParallelExperiment* pe, CKvLiteVariantR* in);
// The list variant "sParallelExperiment".
int KV_ParallelExpToVariant(CKvVariant* out, const SKvParallelExperiment* pe);
int KV_ParallelExpFromVariant(SKvParallelExperiment* pe, const CKvVariant* in);
