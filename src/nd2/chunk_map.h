#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

// Where a chunk lies: the offset of its header and the size the map records
// for it (the data length in maps of the writer, the whole chunk in rebuilt
// maps; readers use only the offset).
struct SKvChunkMapEntry {
  uint64_t uiOffset;
  uint64_t uiSize;
};

// Chunk names with their final '!' in byte-wise order. A map of a large file
// holds many thousands of names; they come from a pool owned with the map.
using KvChunkMap = std::pmr::map<std::pmr::string, SKvChunkMapEntry, std::less<>>;

namespace kv::detail {

// Points name at entry, adding the name when it is new.
void SetChunkEntry(KvChunkMap* map, std::string_view name, const SKvChunkMapEntry& entry);

// Parses the data of a map chunk into map (emptied first). Entries are the
// name with its '!', a u64 offset and a u64 size; the list ends at the
// trailer text or at the end of the data. The first entry of a name wins.
// -9 for a name without '!' within kMaxChunkNameLength bytes, a name holding
// a zero byte, or an entry cut short.
int ParseChunkMap(const uint8_t* data, size_t size, KvChunkMap* map);

// The data of a map chunk for a chunk that will start at mapPosition: the
// entries in descending name order, the trailer, zero filler and the trailer
// again, sized so that the whole chunk fills whole blocks.
std::vector<uint8_t> BuildChunkMap(const KvChunkMap& map, uint64_t mapPosition);

}  // namespace kv::detail
