// Rebuilding the map of a container whose map is missing (a writer that
// never finalized, a file cut short) by walking its chunks.

#include <algorithm>
#include <string>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"

using namespace kv::detail;

int CKvFileChunker::ReopenFile(bool readOnly) {
  if (!m_file.IsFile()) {
    m_file.SetReadOnly(readOnly);
    return KV_OK;
  }
  const std::wstring path = m_file.GetFileName();
  const uint32_t flags = readOnly ? KV_FILE_READ : KV_FILE_READ | KV_FILE_WRITE | KV_FILE_EXISTING;
  return m_file.OpenFile(path.c_str(), flags, readOnly);
}

int CKvFileChunker::ScanChunks(KvAddChunksCallback addChunks, void* userData,
                               KvChunkProgressCallback progress, uint64_t* resume) {
  int rc = m_file.Seek(0, KV_SEEK_BEGIN);
  if (rc != KV_OK) return rc;
  uint64_t fileSize = 0;
  const bool sized = progress != nullptr &&
                     (m_file.IsFile() ? KV_GetFileSizeByPath(m_file.GetFileName(), &fileSize)
                                      : m_file.GetSize(&fileSize)) == KV_OK;
  CKvByteArray data(kChunkBlockSize);
  ChunkLocation chunk;
  // The scan ends at the first chunk that cannot be read: the end of the
  // file, or damage that the search for the next header cannot pass.
  while (ReadChunk(&chunk, &data) == KV_OK) {
    CKvStringA name(chunk.name.c_str());
    if (addChunks != nullptr) addChunks(&chunk.header, &name, &data, userData);
    // A name the callback made unusable in a map is left out rather than
    // written into a map that could not be read back. Writers only append,
    // so of two chunks of one name the later one is the newer.
    const std::string key = ChunkKey(name.GetString());
    const uint64_t end =
        chunk.position + kChunkHeaderSize + chunk.header.uiNameLength + chunk.header.uiDataLength;
    if (CheckChunkKeyForWriting(key) == KV_OK)
      m_mapChunks.set(key, SKvChunkMapEntry{chunk.position, end - chunk.position});
    *resume = RoundUpToBlock(end);
    uint64_t position = 0;
    if (sized && fileSize > 0 && m_file.GetPos(&position) == KV_OK &&
        progress(std::min(static_cast<double>(position) / static_cast<double>(fileSize), 1.0), 0))
      return KV_ERR_NO_MORE;
  }
  return KV_OK;
}

int CKvFileChunker::OfferNewChunks(KvAddChunksCallback addChunks, void* userData) {
  CKvByteArray data(kChunkBlockSize);
  for (int k = 0;; ++k) {
    CKvStringA name(("##ADD_NEW_CHUNKS##" + std::to_string(k)).c_str());
    SKvChunkHeader header{};
    const int answer = addChunks(&header, &name, &data, userData);
    if (answer == KV_ERR_NO_MORE) return KV_OK;
    if (answer != KV_OK) continue;
    const int rc = WriteChunk(&data, name.GetString());
    if (rc != KV_OK) return rc;
  }
}

int CKvFileChunker::CreateMissingChunkMap(KvAddChunksCallback addChunks, void* userData,
                                          KvChunkProgressCallback progress) {
  if (!m_file.IsOpen()) return KV_ERR_INVALID_DATA;
  if (!m_file.IsReadOnly()) EndStream();
  int rc = ReopenFile(true);
  if (rc != KV_OK) return rc;
  ClearChunkMap();
  uint64_t resume = 0;
  rc = ScanChunks(addChunks, userData, progress, &resume);
  if (rc != KV_OK) return rc;
  // With not one chunk found there is nothing to index, and writing from the
  // start would destroy whatever the file holds.
  if (m_mapChunks.empty()) return KV_ERR_INVALID_DATA;

  rc = ReopenFile(false);
  m_uiWriteEnd = resume;
  if (rc == KV_OK && addChunks != nullptr) rc = OfferNewChunks(addChunks, userData);
  if (rc != KV_OK) return rc;
  m_bMapMissing = false;
  rc = WriteChunkMap();
  if (rc != KV_OK) return rc;
  rc = ReopenFile(true);
  if (rc != KV_OK) return rc;
  if (progress != nullptr) progress(1.0, 0);
  return KV_OK;
}
