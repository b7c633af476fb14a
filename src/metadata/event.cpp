/*
 * Manages the memory of events: texts are copied with KV_Alloc, and the event array grows in
 * 64-event blocks. Each event owns its two texts and its stimulation. Free releases them and
 * leaves the pointers null, so the destructor after Free releases nothing twice. Assignment makes
 * deep copies, and SetStrings copies its arguments before freeing, so an event can be assigned its
 * own texts. KV_CompareDoubles gives a three-way order of doubles.
 */
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/kv_string.h"
#include "base/memory.h"
#include "metadata/event_record.h"
#include "metadata/event_storage.h"

namespace kv::detail {

// Copies length + 1 wide characters so the terminator is included. A failed allocation also
// returns null, which looks the same as a null input.
wchar_t* CopyEventText(const wchar_t* text) {
  if (!text) return nullptr;
  const uint64_t length = std::wcslen(text);
  auto* copy = static_cast<wchar_t*>(KV_Alloc(0, (length + 1) * sizeof(wchar_t)));
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(wchar_t));
  return copy;
}

wchar_t* CopyNonEmptyText(const CKvStringW& text) {
  return text.IsEmpty() ? nullptr : CopyEventText(text.GetString());
}

void FreeEventText(wchar_t*& text) {
  KV_Free(text);
  text = nullptr;
}

// The capacity is not stored, so it is recomputed from uiCount. With uiCount 64 and count 65, the
// blocks needed are 2 against 1 held, so the array grows to 128 slots and 64 to 127 are
// constructed. With uiCount 63 and count 64, both need 1 block and nothing moves.
bool GrowEventArray(SKvExperimentRecord& record, uint64_t count) {
  const uint64_t blocks = EventBlocks(count);
  if (record.pEvents && blocks <= EventBlocks(record.uiCount)) return true;
  const uint64_t events = blocks * SKvExperimentRecord::kBlockEvents;
  // Realloc moves the events' bytes, so the owned pointers travel with them unchanged.
  void* grown = KV_Realloc(record.pEvents, events * sizeof(SKvExperimentEvent), 0);
  if (!grown) return false;
  auto* array = static_cast<SKvExperimentEvent*>(grown);
  // The slots past the held events own nothing: fresh events.
  for (uint64_t i = record.uiCount; i < events; ++i) new (&array[i]) SKvExperimentEvent();
  record.pEvents = array;
  return true;
}

}  // namespace kv::detail

using kv::detail::CopyEventText;
using kv::detail::FreeEventText;

// The self-check matters because the stimulation is deleted before it is copied. With nothrow new,
// a failed stimulation copy leaves pStimulation null.
SKvExperimentEvent& SKvExperimentEvent::operator=(const SKvExperimentEvent& source) {
  if (this == &source) return *this;
  eMeaning = source.eMeaning;
  dTime = source.dTime;
  dTime2 = source.dTime2;
  uiID = source.uiID;
  uiReserved1 = source.uiReserved1;
  uiReserved2 = source.uiReserved2;
  SetStrings(source.wsDescription, source.wsData);
  delete pStimulation;
  pStimulation = source.pStimulation ? new (std::nothrow) SKvEventStimulation(*source.pStimulation)
                                     : nullptr;
  return *this;
}

int SKvExperimentEvent::Init(uint32_t meaning, const wchar_t* description, const wchar_t* data,
                             uint32_t id, double time) {
  dTime = time;
  dTime2 = 0.0;
  eMeaning = meaning;
  uiID = id;
  wsDescription = CopyEventText(description);
  wsData = CopyEventText(data);
  pStimulation = nullptr;
  return 0;
}

// The reserved fields are left as they are; the event can be refilled with Init afterwards.
int SKvExperimentEvent::Free() {
  delete pStimulation;
  pStimulation = nullptr;
  FreeEventText(wsDescription);
  FreeEventText(wsData);
  dTime = 0.0;
  dTime2 = 0.0;
  eMeaning = 0;
  uiID = 0;
  return 0;
}

int SKvExperimentEvent::SetStimulation(uint32_t eType, uint32_t loopIdx, uint32_t position) {
  if (eType == 0) {
    delete pStimulation;
    pStimulation = nullptr;
    return 0;
  }
  // An existing stimulation is reused; only a missing one is allocated.
  if (!pStimulation) pStimulation = new (std::nothrow) SKvEventStimulation;
  if (!pStimulation) return -3;
  *pStimulation = {eType, loopIdx, position};
  return 0;
}

int SKvExperimentEvent::SetStrings(const wchar_t* description, const wchar_t* data) {
  // Copied first: the arguments may be this event's own texts.
  wchar_t* newDescription = CopyEventText(description);
  wchar_t* newData = CopyEventText(data);
  FreeEventText(wsDescription);
  FreeEventText(wsData);
  wsDescription = newDescription;
  wsData = newData;
  return 0;
}

// With a = 1 and b = 2 this returns -1. Any comparison with a NaN is false both ways, so it falls
// through to 0.
int KV_CompareDoubles(const double* a, const double* b) {
  if (*b > *a) return -1;
  if (*a > *b) return 1;
  return 0;
}
