/*
 * Writes and reads a parallel experiment as items of the caller's current lite level: uiTaskCount,
 * then a pTasks level with one unnamed child level per task, each holding its identifier, event
 * count and a pEvents level of unnamed event levels. Writing stops or skips wherever a level
 * object tests false. Reading frees the target first and bounds each stored count by the children
 * really present.
 */
#include "metadata/lite_codec_helpers.h"
#include "metadata/parallel_experiment.h"

using kv::detail::AllocZeroed;
using kv::detail::BoundedCount;
using kv::detail::ForEachChildLevel;
using kv::detail::LiteReadLevel;
using kv::detail::LiteWriteLevel;

int KV_ParallelExpToLiteVariant(CKvLiteVariantW* out, const SKvParallelExperiment* pe) {
  if (!out || !pe) return KV_ERR_ARGUMENT;
  out->AddUInt32(pe->m_uiTaskCount, L"uiTaskCount");
  // No pTasks level is written for an empty experiment, and the reader then finds no task levels.
  if (pe->m_uiTaskCount == 0 || !pe->m_pTasks) return KV_OK;
  LiteWriteLevel tasks(out, L"pTasks");
  for (uint32_t t = 0; tasks && t < pe->m_uiTaskCount; ++t) {
    LiteWriteLevel level(out, L"");
    // A task level that cannot be opened is skipped, and the remaining tasks are still tried.
    if (!level) continue;
    const SKvParallelTask& task = pe->m_pTasks[t];
    out->AddUInt32(task.uiTaskID, L"uiTaskID");
    out->AddUInt32(task.uiEventCount, L"uiEventCount");
    if (task.uiEventCount == 0 || !task.pEvents) continue;
    LiteWriteLevel events(out, L"pEvents");
    for (uint32_t e = 0; events && e < task.uiEventCount; ++e) {
      LiteWriteLevel event(out, L"");
      if (!event) continue;
      const SKvParallelTaskEvent& ev = task.pEvents[e];
      out->AddDouble(ev.dTimeDuration, L"dTimeDuration");
      out->AddDouble(ev.dTimeStart, L"dTimeStart");
      out->AddDouble(ev.dTimeStep, L"dTimeStep");
      out->AddString(ev.sCommand, L"sCommand");
      out->AddUInt32(ev.uiCount, L"uiCount");
      out->AddUInt32(ev.uiROIs, L"uiROIs");
      out->AddUInt32(ev.uiTriggerID, L"uiTriggerID");
    }
  }
  return KV_OK;
}

int KV_ParallelExpFromLiteVariant(SKvParallelExperiment* pe, CKvLiteVariantR* in) {
  if (!pe || !in) return KV_ERR_ARGUMENT;
  // Freed first, so earlier tasks are not leaked and each early return leaves pe without tasks.
  KV_ParallelExpFree(pe);
  const uint32_t stored = in->GetUInt32(L"uiTaskCount", 0);
  LiteReadLevel tasks(in, L"pTasks");
  // Only tasks that are really stored get an entry.
  const uint32_t count = BoundedCount(stored, tasks.count());
  if (count == 0) return KV_OK;
  pe->m_pTasks = AllocZeroed<SKvParallelTask>(count);
  if (!pe->m_pTasks) return KV_ERR_NO_MEMORY;
  pe->m_uiTaskCount = count;
  int result = KV_OK;
  // Each task's level is visited in turn, with t its index.
  ForEachChildLevel(in, count, [&](uint32_t t) {
    SKvParallelTask& task = pe->m_pTasks[t];
    task.uiTaskID = in->GetUInt32(L"uiTaskID", 0);
    const uint32_t storedEvents = in->GetUInt32(L"uiEventCount", 0);
    LiteReadLevel events(in, L"pEvents");
    const uint32_t n = BoundedCount(storedEvents, events.count());
    if (n == 0) return;
    task.pEvents = AllocZeroed<SKvParallelTaskEvent>(n);
    if (!task.pEvents) {
      // The lambda returns early, so this task keeps its identifier and no events while later
      // tasks are still read. The failure surfaces only through result.
      result = KV_ERR_NO_MEMORY;
      return;
    }
    // The count is set after the allocation succeeds, so a later free never walks a null block
    // with a nonzero count.
    task.uiEventCount = n;
    ForEachChildLevel(in, n, [&](uint32_t e) {
      SKvParallelTaskEvent& ev = task.pEvents[e];
      ev.dTimeDuration = in->GetDouble(L"dTimeDuration", 0.0);
      ev.dTimeStart = in->GetDouble(L"dTimeStart", 0.0);
      ev.dTimeStep = in->GetDouble(L"dTimeStep", 0.0);
      kv::detail::ReadFixedText(in, L"sCommand", ev.sCommand);
      ev.uiCount = in->GetUInt32(L"uiCount", 0);
      ev.uiROIs = in->GetUInt32(L"uiROIs", 0);
      ev.uiTriggerID = in->GetUInt32(L"uiTriggerID", 0);
    });
  });
  return result;
}
