// Loading the map of a container: the map chunk the trailer at the end of
// the file points to.

#include <cstring>
#include <memory>
#include <new>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/little_endian.h"

using namespace kv::detail;

int CKvFileChunker::LoadChunkMap() {
  ClearChunkMap();
  uint64_t fileSize = 0;
  int rc = m_file.GetSize(&fileSize);
  if (rc != KV_OK) return rc;
  // Only the end of the file is trusted to close it: a writer keeps a whole
  // trailer there at every moment, and bytes elsewhere (the data of any
  // chunk) may hold trailer texts and map chunks of their own.
  if (fileSize < kMapTrailerSize) return KV_ERR_INVALID_DATA;
  // The map chunk ends with its own trailer: the one found at the end may be
  // a continuing writer's copy, which its map later takes the place of.
  uint8_t trailer[kMapTrailerSize];
  if (m_file.ReadAt(trailer, fileSize - kMapTrailerSize, sizeof trailer, false) != KV_OK ||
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
  const uint64_t length = chunk.header.uiDataLength;
  if (length > SIZE_MAX) return KV_ERR_NO_MEMORY;
  std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(length)]);
  if (data == nullptr) return KV_ERR_NO_MEMORY;
  const uint64_t dataPosition = chunk.position + kChunkHeaderSize + chunk.header.uiNameLength;
  if (m_file.ReadAt(data.get(), dataPosition, length) != KV_OK) return KV_ERR_INVALID_DATA;
  rc = m_mapChunks.load(std::move(data), size_t(length));
  if (rc == KV_OK) m_uiMapPosition = chunk.position;
  return rc;
}

int CKvFileChunker::LoadChunkMapHeld() {
  // A writer continuing the file moves its end only under the exclusive
  // hold: the end and the map it points to are read as one, before or
  // after a change. Without locks the file is read as it is.
  const bool held = m_file.LockChanges(false) == KV_OK;
  const int rc = LoadChunkMap();
  if (held) m_file.UnlockChanges();
  return rc;
}
