// The events of a reading handle, read once and ordered by identifier.

#include <algorithm>
#include <memory>
#include <vector>

#include "metadata/event_record.h"
#include "nd2/image_file.h"
#include "sdk/file_handle.h"

struct CKvFileHandle::EventIndex {
  SKvExperimentRecord events;
  std::vector<uint32_t> byId;  // indexes into events, by identifier, then file order
};

const SKvExperimentEvent* CKvFileHandle::FindEventFrom(uint32_t id) {
  if (m_pInputFile == nullptr) return nullptr;
  if (!m_pEventIndex) {
    auto index = std::make_shared<EventIndex>();
    // A file whose events cannot be read has none.
    m_pInputFile->GetEvents(&index->events);
    const SKvExperimentEvent* events = index->events.pEvents;
    const uint32_t count = events != nullptr ? index->events.uiCount : 0;
    index->byId.resize(count);
    for (uint32_t i = 0; i < count; ++i) index->byId[i] = i;
    std::stable_sort(index->byId.begin(), index->byId.end(), [events](uint32_t a, uint32_t b) {
      return events[a].uiID < events[b].uiID;
    });
    m_pEventIndex = std::move(index);
  }
  const SKvExperimentEvent* events = m_pEventIndex->events.pEvents;
  const auto& byId = m_pEventIndex->byId;
  const auto found = std::lower_bound(byId.begin(), byId.end(), id, [events](uint32_t i, uint32_t v) {
    return events[i].uiID < v;
  });
  return found != byId.end() ? &events[*found] : nullptr;
}
