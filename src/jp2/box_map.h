#pragma once

#include <cstdint>

// The in-memory map of the top-level boxes of a JP2 family file: one entry
// per box, in file order, with the box's four-character sub-type and the
// offset of its header. The record that holds a map owns its entries.
struct SKvBoxMapEntry {
  uint32_t uiBoxType;
  uint32_t uiSubType;
  int64_t iOffset;
};
static_assert(sizeof(SKvBoxMapEntry) == 16, "a map entry has the size of a file entry");

struct SKvBoxMap {
  SKvBoxMapEntry* pEntries;  // from KV_Alloc / KV_Realloc
  uint32_t uiCount;
  uint32_t uiCapacity;
};

// Makes room for n more entries, growing by at least 10. False for a null map
// and when memory runs out; the map is then emptied.
bool KV_BoxMapReserve(SKvBoxMap* map, uint32_t n);

// Appends {boxType, subType, offset} through KV_BoxMapReserve; nothing is
// recorded (false) for a null map or when no room can be made.
bool KV_BoxMapAppend(SKvBoxMap* map, uint32_t boxType, uint32_t subType, int64_t offset);

// Frees the entries and clears the counts; the record itself stays.
void KV_BoxMapClear(SKvBoxMap* map);
