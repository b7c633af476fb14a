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
  // Set when an entry could not be recorded (no memory): the map no longer
  // lists every box, so it must never be written to a file.
  bool bIncomplete;
};

// Makes room for n more entries, growing by at least 10. False for a null map
// and when memory runs out; the entries recorded so far are then kept and the
// map is marked incomplete.
bool KV_BoxMapReserve(SKvBoxMap* map, uint32_t n);

// Appends {boxType, subType, offset} through KV_BoxMapReserve; nothing is
// recorded (false) for a null map or when no room can be made.
bool KV_BoxMapAppend(SKvBoxMap* map, uint32_t boxType, uint32_t subType, int64_t offset);

// Drops the entries of the boxes at offset and beyond (entries are in file
// order).
void KV_BoxMapDropFrom(SKvBoxMap* map, int64_t offset);

// Frees the entries and clears the counts and the incomplete mark; the record
// itself stays.
void KV_BoxMapClear(SKvBoxMap* map);

// A new, empty map record (null when memory runs out), and the release of a
// record made by it or by ReadTopLevelBoxesMap: its entries and the record.
SKvBoxMap* KV_BoxMapCreate();
void KV_BoxMapFree(SKvBoxMap* map);

// Index of the first entry at or after max(start, 0) whose box type and
// sub-type both equal the given ones; -1 when there is none or map is null.
int32_t FindBoxMapEntry(const SKvBoxMap* map, uint32_t boxType, uint32_t subType, int32_t start);
