#pragma once

#include <cstdint>

#include "metadata/event_record.h"

class CKvStringW;

// Memory of the event records: texts and the block-wise event array.
namespace kv::detail {

// A KV_Alloc'ed copy of a zero-terminated text; null for null (or when
// memory runs out).
wchar_t* CopyEventText(const wchar_t* text);
// A copy of a non-empty text; null for an empty one.
wchar_t* CopyNonEmptyText(const CKvStringW& text);
void FreeEventText(wchar_t*& text);

// Whole blocks of 64 events for count events.
inline uint64_t EventBlocks(uint64_t count) {
  return (count + SKvExperimentRecord::kBlockEvents - 1) / SKvExperimentRecord::kBlockEvents;
}
// Makes the array hold the blocks for count events when the blocks for the
// record's present count are fewer; false (record unchanged) when out of
// memory. New room is zero-filled.
bool GrowEventArray(SKvExperimentRecord& record, uint64_t count);

}  // namespace kv::detail
