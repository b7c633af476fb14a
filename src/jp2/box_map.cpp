/*
 * Keeps a growable array of box entries in an SKvBoxMap. KV_BoxMapAppend grows it through
 * KV_BoxMapReserve, KV_BoxMapDropFrom trims entries from the end, and KV_BoxMapClear or
 * KV_BoxMapFree release the storage. A failed growth keeps the entries already recorded and sets
 * bIncomplete, which only KV_BoxMapClear resets.
 */
#include "jp2/box_map.h"

#include <algorithm>
#include <new>

#include "base/memory.h"

bool KV_BoxMapReserve(SKvBoxMap* map, uint32_t n) {
  if (map == nullptr) return false;
  const uint64_t needed = uint64_t(map->uiCount) + n;
  if (map->pEntries != nullptr && needed <= map->uiCapacity) return true;
  // Grows by max(n, 10) over the current room: a map of 10 entries and room 10 asked for 1 more
  // gets room 20. A sum past UINT32_MAX, or one still short of needed, takes the failure path
  // without reallocating.
  const uint64_t capacity = uint64_t(map->uiCapacity) + std::max<uint32_t>(n, 10);
  void* entries = nullptr;
  if (capacity >= needed && capacity <= UINT32_MAX)
    entries = KV_Realloc(map->pEntries, capacity * sizeof(SKvBoxMapEntry), 0);
  if (entries == nullptr) {
    // The old block is still valid after a failed reallocation; emptying the
    // map here would make a later writer list only part of the file.
    map->bIncomplete = true;
    return false;
  }
  map->pEntries = static_cast<SKvBoxMapEntry*>(entries);
  map->uiCapacity = static_cast<uint32_t>(capacity);
  return true;
}

bool KV_BoxMapAppend(SKvBoxMap* map, uint32_t boxType, uint32_t subType, int64_t offset) {
  if (!KV_BoxMapReserve(map, 1)) return false;
  map->pEntries[map->uiCount++] = SKvBoxMapEntry{boxType, subType, offset};
  return true;
}

void KV_BoxMapClear(SKvBoxMap* map) {
  if (map == nullptr) return;
  KV_Free(map->pEntries);
  map->pEntries = nullptr;
  map->uiCount = 0;
  map->uiCapacity = 0;
  map->bIncomplete = false;
}

SKvBoxMap* KV_BoxMapCreate() {
  return new (std::nothrow) SKvBoxMap{nullptr, 0, 0, false};
}

void KV_BoxMapFree(SKvBoxMap* map) {
  if (map == nullptr) return;
  KV_BoxMapClear(map);
  delete map;
}

int32_t FindBoxMapEntry(const SKvBoxMap* map, uint32_t boxType, uint32_t subType, int32_t start) {
  if (map == nullptr || map->pEntries == nullptr) return -1;
  const uint32_t last = std::min<uint32_t>(map->uiCount, INT32_MAX);
  for (uint32_t i = uint32_t(std::max(start, 0)); i < last; ++i)
    if (map->pEntries[i].uiBoxType == boxType && map->pEntries[i].uiSubType == subType)
      return int32_t(i);
  return -1;
}

void KV_BoxMapDropFrom(SKvBoxMap* map, int64_t offset) {
  if (map == nullptr) return;
  while (map->uiCount > 0 && map->pEntries[map->uiCount - 1].iOffset >= offset) --map->uiCount;
}
