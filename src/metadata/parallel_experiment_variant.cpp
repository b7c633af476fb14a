/*
 * Converts a parallel experiment to and from a list variant named "sParallelExperiment", holding
 * uiTaskCount and a pTasks list of task lists, each with uiTaskID, uiEventCount and a pEvents list
 * of event lists. The writer rebuilds the output from nothing. The reader frees the target first,
 * finds members by name so their order does not matter, and bounds each count by the entries
 * present.
 */
#include "metadata/parallel_experiment.h"
#include "metadata/variant_codec_helpers.h"

using kv::detail::AllocZeroed;
using kv::detail::EntryCount;

int KV_ParallelExpToVariant(CKvVariant* out, const SKvParallelExperiment* pe) {
  if (!out || !pe) return KV_ERR_ARGUMENT;
  kv::detail::TypeChangeScope typeChange(out);
  out->Clear();
  out->SetName(L"sParallelExperiment");
  out->MakeEmptyList();
  // An empty experiment is written as an empty named list without uiTaskCount, which the reader
  // takes as no tasks.
  if (pe->m_uiTaskCount == 0 || !pe->m_pTasks) return KV_OK;
  out->AddItem(CKvVariant(kv_uint32{pe->m_uiTaskCount}, L"uiTaskCount"));
  CKvVariant tasks(CKvRunType("CKvListVariant"), L"pTasks");
  for (uint32_t t = 0; t < pe->m_uiTaskCount; ++t) {
    const SKvParallelTask& task = pe->m_pTasks[t];
    CKvVariant item(CKvRunType("CKvListVariant"));
    item.AddItem(CKvVariant(kv_uint32{task.uiTaskID}, L"uiTaskID"));
    item.AddItem(CKvVariant(kv_uint32{task.uiEventCount}, L"uiEventCount"));
    CKvVariant events(CKvRunType("CKvListVariant"), L"pEvents");
    // uiEventCount is written as stored even when pEvents is null and the list stays empty; the
    // reader takes the smaller of the two, so such a task reads back with no events.
    for (uint32_t e = 0; task.pEvents && e < task.uiEventCount; ++e) {
      const SKvParallelTaskEvent& ev = task.pEvents[e];
      CKvVariant event(CKvRunType("CKvListVariant"));
      event.AddItem(CKvVariant(ev.dTimeStart, L"dTimeStart"));
      event.AddItem(CKvVariant(ev.dTimeDuration, L"dTimeDuration"));
      event.AddItem(CKvVariant(ev.dTimeStep, L"dTimeStep"));
      event.AddItem(CKvVariant(kv_uint32{ev.uiCount}, L"uiCount"));
      event.AddItem(CKvVariant(kv_uint32{ev.uiTriggerID}, L"uiTriggerID"));
      event.AddItem(CKvVariant(CKvStringW(ev.sCommand), L"sCommand"));
      event.AddItem(CKvVariant(kv_uint32{ev.uiROIs}, L"uiROIs"));
      events.AddItem(event);
    }
    item.AddItem(events);
    tasks.AddItem(item);
  }
  out->AddItem(tasks);
  return KV_OK;
}

namespace {

// Members that are missing keep the zeroed values from AllocZeroed, and an empty command is not
// stored. uiROIs alone is set to 0 explicitly when absent.
void ReadEvent(SKvParallelTaskEvent& ev, const CKvVariant& in) {
  if (const CKvVariant* v = in.FindItem(L"dTimeStart")) ev.dTimeStart = v->GetDouble();
  if (const CKvVariant* v = in.FindItem(L"dTimeDuration")) ev.dTimeDuration = v->GetDouble();
  if (const CKvVariant* v = in.FindItem(L"dTimeStep")) ev.dTimeStep = v->GetDouble();
  if (const CKvVariant* v = in.FindItem(L"uiCount")) ev.uiCount = v->GetUInt32();
  if (const CKvVariant* v = in.FindItem(L"uiTriggerID")) ev.uiTriggerID = v->GetUInt32();
  if (const CKvVariant* v = in.FindItem(L"sCommand")) {
    const CKvStringW command = v->GetString();
    if (!command.IsEmpty()) kv::detail::StoreFixedText(ev.sCommand, command.GetString());
  }
  const CKvVariant* rois = in.FindItem(L"uiROIs");
  ev.uiROIs = rois ? rois->GetUInt32() : 0;
}

}  // namespace

int KV_ParallelExpFromVariant(SKvParallelExperiment* pe, const CKvVariant* in) {
  if (!pe || !in) return KV_ERR_ARGUMENT;
  KV_ParallelExpFree(pe);
  // A variant without a value or without items reads as an experiment without tasks.
  if (!kv::detail::HasValue(*in) || in->GetItemCount() <= 0) return KV_OK;
  const CKvVariant* stored = in->FindItem(L"uiTaskCount");
  if (!stored) return KV_OK;
  const CKvVariant* tasks = in->FindItem(L"pTasks");
  // A task count with no pTasks member is reported as invalid data, with pe left without tasks.
  if (!tasks) return KV_ERR_INVALID_DATA;
  // Only tasks that are really stored get an entry.
  const uint32_t count = std::min(stored->GetUInt32(), EntryCount(*tasks));
  if (count == 0) return KV_OK;
  pe->m_pTasks = AllocZeroed<SKvParallelTask>(count);
  if (!pe->m_pTasks) return KV_ERR_NO_MEMORY;
  pe->m_uiTaskCount = count;
  for (uint32_t t = 0; t < count; ++t) {
    const CKvVariant& item = tasks->GetItemAt(int(t));
    SKvParallelTask& task = pe->m_pTasks[t];
    if (const CKvVariant* id = item.FindItem(L"uiTaskID")) task.uiTaskID = id->GetUInt32();
    const CKvVariant* eventCount = item.FindItem(L"uiEventCount");
    const CKvVariant* events = item.FindItem(L"pEvents");
    // A task missing either member keeps only its identifier and no events.
    if (!eventCount || !events) continue;
    const uint32_t n = std::min(eventCount->GetUInt32(), EntryCount(*events));
    if (n == 0) continue;
    task.pEvents = AllocZeroed<SKvParallelTaskEvent>(n);
    // Returning here leaves the earlier tasks filled and the later ones zeroed, all within
    // m_uiTaskCount, so a later free still works.
    if (!task.pEvents) return KV_ERR_NO_MEMORY;
    task.uiEventCount = n;
    for (uint32_t e = 0; e < n; ++e) ReadEvent(task.pEvents[e], events->GetItemAt(int(e)));
  }
  return KV_OK;
}
