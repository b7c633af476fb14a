#include "nd2/chunk_format.h"

#include "base/result_codes.h"
#include "nd2/little_endian.h"

namespace kv::detail {

void EncodeChunkHeader(const SKvChunkHeader& header, uint8_t out[kChunkHeaderSize]) {
  StoreLE32(out, header.uiMagic);
  StoreLE32(out + 4, header.uiNameLength);
  StoreLE64(out + 8, header.uiDataLength);
}

SKvChunkHeader DecodeChunkHeader(const uint8_t in[kChunkHeaderSize]) {
  return SKvChunkHeader{LoadLE32(in), LoadLE32(in + 4), LoadLE64(in + 8)};
}

std::string ChunkKey(const char* name) {
  std::string key = name != nullptr ? name : "";
  if (!key.empty() && key.back() != '!') key += '!';
  return key;
}

int CheckChunkKeyForWriting(std::string_view key) {
  if (key.size() < 2 || key.back() != '!') return KV_ERR_ARGUMENT;
  const std::string_view body = key.substr(0, key.size() - 1);
  if (body.size() > kMaxChunkNameLength) return KV_ERR_ARGUMENT;
  // A second '!' would split the name in the map; the trailer text would end
  // the map's entry list early and hide every later entry.
  if (body.find('!') != std::string_view::npos) return KV_ERR_ARGUMENT;
  if (key == kMapTrailerText) return KV_ERR_ARGUMENT;
  return KV_OK;
}

}  // namespace kv::detail
