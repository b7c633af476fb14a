#include "jp2/box_map.h"

#include <algorithm>

#include "base/memory.h"

bool KV_BoxMapReserve(SKvBoxMap* map, uint32_t n) {
  if (map == nullptr) return false;
  const uint64_t needed = uint64_t(map->uiCount) + n;
  if (map->pEntries != nullptr && needed <= map->uiCapacity) return true;
  const uint64_t capacity = uint64_t(map->uiCapacity) + std::max<uint32_t>(n, 10);
  void* entries = nullptr;
  if (capacity >= needed && capacity <= UINT32_MAX)
    entries = KV_Realloc(map->pEntries, capacity * sizeof(SKvBoxMapEntry), 0);
  if (entries == nullptr) {
    KV_BoxMapClear(map);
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
}
