#include "nd2/chunk_map.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/result_codes.h"
#include "nd2/chunk_format.h"
#include "nd2/little_endian.h"

namespace kv::detail {

void SetChunkEntry(KvChunkMap* map, std::string_view name, const SKvChunkMapEntry& entry) {
  const auto it = map->find(name);
  if (it != map->end())
    it->second = entry;
  else
    map->emplace(std::piecewise_construct, std::forward_as_tuple(name),
                 std::forward_as_tuple(entry));
}

int ParseChunkMap(const uint8_t* data, size_t size, KvChunkMap* map) {
  map->clear();
  const std::string_view endText = kMapTrailerText.substr(0, kMapTrailerText.size() - 1);
  size_t pos = 0;
  while (pos < size) {
    const char* start = reinterpret_cast<const char*>(data + pos);
    const size_t window = std::min(size - pos, kMaxChunkNameLength + 1);
    const void* bang = std::memchr(start, '!', window);
    if (bang == nullptr) return KV_ERR_INVALID_DATA;
    const std::string_view body(start, static_cast<const char*>(bang) - start);
    if (body == endText) return KV_OK;
    if (body.find('\0') != std::string_view::npos) return KV_ERR_INVALID_DATA;
    pos += body.size() + 1;
    if (size - pos < 16) return KV_ERR_INVALID_DATA;
    const SKvChunkMapEntry entry{LoadLE64(data + pos), LoadLE64(data + pos + 8)};
    pos += 16;
    // Maps are stored in descending order, so each new name goes to the front.
    map->emplace_hint(map->begin(), std::piecewise_construct,
                      std::forward_as_tuple(start, body.size() + 1), std::forward_as_tuple(entry));
  }
  return KV_OK;
}

std::vector<uint8_t> BuildChunkMap(const KvChunkMap& map, uint64_t mapPosition) {
  uint64_t entries = 0;
  for (const auto& [name, entry] : map) entries += name.size() + 16;
  const uint64_t fixed = kChunkHeaderSize + kMapChunkName.size() + 2 * kMapTrailerSize;
  const uint64_t filler = RoundUpToBlock(fixed + entries) - (fixed + entries);

  std::vector<uint8_t> out(entries + 2 * kMapTrailerSize + filler, 0);
  uint8_t* p = out.data();
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    std::memcpy(p, it->first.data(), it->first.size());
    p += it->first.size();
    StoreLE64(p, it->second.uiOffset);
    StoreLE64(p + 8, it->second.uiSize);
    p += 16;
  }
  auto putTrailer = [&](uint8_t* at) {
    std::memcpy(at, kMapTrailerText.data(), kMapTrailerText.size());
    StoreLE64(at + kMapTrailerText.size(), mapPosition);
  };
  putTrailer(p);
  putTrailer(out.data() + out.size() - kMapTrailerSize);
  return out;
}

}  // namespace kv::detail
