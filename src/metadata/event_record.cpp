#include "metadata/event_record.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "metadata/event_storage.h"

// The events live in a KV_Alloc'ed array; moving them within it (or into a
// new array) relocates their bytes, so the owned texts and stimulation
// travel with them and nothing is released twice.

namespace {

// Relocates count events from src to dst (ranges may overlap).
void RelocateEvents(SKvExperimentEvent* dst, SKvExperimentEvent* src, uint64_t count) {
  if (count) std::memmove(static_cast<void*>(dst), static_cast<void*>(src), count * sizeof(*src));
}

// Hands what from holds to slot, a fresh event; from is left fresh.
void TakeEvent(SKvExperimentEvent& slot, SKvExperimentEvent& from) {
  std::memcpy(static_cast<void*>(&slot), static_cast<void*>(&from), sizeof(from));
  new (&from) SKvExperimentEvent();
}

// Where AddEvent puts e among n events ordered by time, then ID: after
// every event of equal time (and whenever a NaN is involved), else the
// lower bound of e by (time, ID).
uint32_t InsertPosition(const SKvExperimentEvent* events, uint32_t n,
                        const SKvExperimentEvent& e) {
  if (n == 0 || !(events[n - 1].dTime > e.dTime)) return n;
  if (n == 1) return 0;
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const SKvExperimentEvent& ev = events[mid];
    const bool follows = e.dTime > ev.dTime || (e.dTime == ev.dTime && ev.uiID < e.uiID);
    if (follows)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

int SKvExperimentRecord::Clear() {
  for (uint32_t i = 0; i < uiCount; ++i) pEvents[i].Free();
  KV_Free(pEvents);
  pEvents = nullptr;
  uiCount = 0;
  uiLastID = 0;
  return 0;
}

uint32_t SKvExperimentRecord::AddEvent(const SKvExperimentEvent& event, uint32_t* index) {
  if (uiLastID == UINT32_MAX || uiCount == UINT32_MAX) return 0;
  const uint32_t position = InsertPosition(pEvents, uiCount, event);
  // Copied before the array moves: event may be one of its own.
  SKvExperimentEvent copy;
  copy = event;
  if (!kv::detail::GrowEventArray(*this, uint64_t{uiCount} + 1)) return 0;
  RelocateEvents(pEvents + position + 1, pEvents + position, uiCount - position);
  TakeEvent(pEvents[position], copy);
  pEvents[position].uiID = ++uiLastID;
  ++uiCount;
  if (index) *index = position;
  return uiLastID;
}

int SKvExperimentRecord::GetEvent(uint32_t id, SKvExperimentEvent* out) const {
  for (uint32_t i = 0; i < uiCount; ++i) {
    if (pEvents[i].uiID != id) continue;
    if (out) *out = pEvents[i];
    return static_cast<int>(i);
  }
  return -13;
}

int SKvExperimentRecord::SetEvent(uint32_t id, const SKvExperimentEvent& source) {
  const int index = GetEvent(id);
  if (index < 0) return index;
  pEvents[index] = source;
  return 0;
}

int SKvExperimentRecord::RemoveEvent(uint32_t id) {
  const int found = GetEvent(id);
  if (found < 0) return found;
  const auto index = static_cast<uint32_t>(found);
  pEvents[index].Free();
  RelocateEvents(pEvents + index, pEvents + index + 1, uiCount - index - 1);
  --uiCount;
  new (&pEvents[uiCount]) SKvExperimentEvent();
  // uiLastID stays: the IDs given out so far are not given again.
  return 0;
}

int SKvExperimentRecord::Merge(const SKvExperimentRecord& source) {
  if (&source == this) {
    SKvExperimentRecord copy;
    const int rc = copy.Merge(*this);
    return rc ? rc : Merge(copy);
  }
  const uint64_t total = uint64_t{uiCount} + source.uiCount;
  if (total > UINT32_MAX || uint64_t{uiLastID} + source.uiCount > UINT32_MAX) return -9;
  if (source.uiCount == 0) return 0;
  const uint64_t capacity = kv::detail::EventBlocks(total) * kBlockEvents;
  auto* merged =
      static_cast<SKvExperimentEvent*>(KV_Alloc(KV_ALLOC_ZERO, capacity * sizeof(*pEvents)));
  if (!merged) return -3;
  for (uint64_t i = 0; i < capacity; ++i) new (&merged[i]) SKvExperimentEvent();

  uint32_t own = 0;
  uint64_t out = 0;
  for (uint32_t j = 0; j < source.uiCount; ++j) {
    const SKvExperimentEvent& next = source.pEvents[j];
    while (own < uiCount && !(pEvents[own].dTime > next.dTime))
      TakeEvent(merged[out++], pEvents[own++]);
    merged[out] = next;
    merged[out++].uiID = uiLastID + 1 + j;
  }
  while (own < uiCount) TakeEvent(merged[out++], pEvents[own++]);

  KV_Free(pEvents);
  pEvents = merged;
  uiCount = static_cast<uint32_t>(total);
  uiLastID += source.uiCount;
  return 0;
}
