// Finding and loading the map of a container: the one the file ends with or,
// when its end holds none, the last whole map before it.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/little_endian.h"

using namespace kv::detail;

namespace {

// Bytes the search for an earlier map reads at a time.
constexpr uint64_t kMapSearchBlock = 64 * 1024;
constexpr uint64_t kMapHeadSize = kChunkHeaderSize + kMapChunkName.size();

}  // namespace

int CKvFileChunker::LoadChunkMap(uint64_t* wholeEnd) {
  ClearChunkMap();
  uint64_t size = 0;
  int rc = m_file.GetSize(&size);
  if (rc != KV_OK) return rc;
  uint64_t end = size;
  rc = LoadFinalMap(size);
  // A writer continuing the file that was stopped before its map was whole
  // (a full disk, a killed process) left bytes after the map the file had,
  // and that map still describes everything the file held.
  if (rc != KV_OK && LoadEarlierMap(size, &end) == KV_OK) rc = KV_OK;
  if (rc == KV_OK && wholeEnd != nullptr) *wholeEnd = end;
  return rc;
}

int CKvFileChunker::LoadFinalMap(uint64_t fileSize) {
  if (fileSize < kMapTrailerSize) return KV_ERR_INVALID_DATA;
  int rc = m_file.Seek(-static_cast<int64_t>(kMapTrailerSize), KV_SEEK_END);
  if (rc != KV_OK) return rc;
  uint8_t trailer[kMapTrailerSize];
  if (m_file.Read(trailer, sizeof trailer, nullptr) != KV_OK ||
      std::memcmp(trailer, kMapTrailerText.data(), kMapTrailerText.size()) != 0)
    return KV_ERR_INVALID_DATA;
  const uint64_t mapPosition = LoadLE64(trailer + kMapTrailerText.size());
  if (mapPosition > kMaxFilePosition) return KV_ERR_INVALID_DATA;
  rc = m_file.Seek(static_cast<int64_t>(mapPosition), KV_SEEK_BEGIN);
  if (rc != KV_OK) return rc;

  // The map keeps the chunk's bytes: its names are read where they lie.
  ChunkLocation chunk;
  rc = ReadChunkHead(&chunk);
  if (rc != KV_OK) return rc;
  return LoadMapData(chunk.position, chunk.position + kChunkHeaderSize + chunk.header.uiNameLength,
                     chunk.header.uiDataLength);
}

int CKvFileChunker::LoadEarlierMap(uint64_t fileSize, uint64_t* end) {
  const std::unique_ptr<char[]> block(
      new (std::nothrow) char[kMapSearchBlock + kMapTrailerSize - 1]);
  if (block == nullptr) return KV_ERR_NO_MEMORY;
  // Trailers are looked for from the end back, a stretch at a time; those
  // that start before `before` have not been looked at yet.
  uint64_t before = fileSize;
  while (before > 0) {
    const uint64_t start = before > kMapSearchBlock ? before - kMapSearchBlock : 0;
    const uint64_t stop = std::min(fileSize, before + kMapTrailerSize - 1);
    if (m_file.ReadAt(block.get(), start, stop - start) != KV_OK) return KV_ERR_INVALID_DATA;
    const std::string_view text(block.get(), size_t(stop - start));
    // The whole trailers that start in this stretch, tried the last first.
    std::vector<size_t> found;
    for (size_t at = text.find(kMapTrailerText); at < before - start;
         at = text.find(kMapTrailerText, at + 1)) {
      if (text.size() - at >= kMapTrailerSize) found.push_back(at);
    }
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
      const uint64_t position =
          LoadLE64(reinterpret_cast<const uint8_t*>(text.data()) + *at + kMapTrailerText.size());
      // The first whole map chunk found decides: a trailer text inside some
      // chunk's data does not lead to one.
      *end = start + *at + kMapTrailerSize;
      const int rc = LoadWholeMapAt(position, *end, fileSize);
      if (rc != KV_ERR_NOT_PRESENT) return rc;
    }
    before = start;
  }
  return KV_ERR_INVALID_DATA;
}

int CKvFileChunker::LoadWholeMapAt(uint64_t position, uint64_t end, uint64_t fileSize) {
  if (position > end || end > fileSize || end - position < kMapHeadSize + kMapTrailerSize)
    return KV_ERR_NOT_PRESENT;
  uint8_t head[kMapHeadSize];
  if (m_file.ReadAt(head, position, sizeof head) != KV_OK) return KV_ERR_NOT_PRESENT;
  const SKvChunkHeader header = DecodeChunkHeader(head);
  if (header.uiMagic != kChunkMagic || header.uiNameLength != kMapChunkName.size() ||
      std::memcmp(head + kChunkHeaderSize, kMapChunkName.data(), kMapChunkName.size()) != 0 ||
      header.uiDataLength != end - position - kMapHeadSize)
    return KV_ERR_NOT_PRESENT;
  // The length fits in the file, which was checked above.
  return LoadMapData(position, position + kMapHeadSize, header.uiDataLength);
}

int CKvFileChunker::LoadMapData(uint64_t position, uint64_t dataPosition, uint64_t length) {
  if (length > SIZE_MAX) return KV_ERR_NO_MEMORY;
  std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(length)]);
  if (data == nullptr) return KV_ERR_NO_MEMORY;
  if (m_file.ReadAt(data.get(), dataPosition, length) != KV_OK) return KV_ERR_INVALID_DATA;
  const int rc = m_mapChunks.load(std::move(data), size_t(length));
  if (rc == KV_OK) m_uiMapPosition = position;
  return rc;
}
