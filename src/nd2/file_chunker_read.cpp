// Opening a chunked container, its signature and map, and reading chunks.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/little_endian.h"

using namespace kv::detail;

namespace {

constexpr uint64_t kMaxSeekable = static_cast<uint64_t>(INT64_MAX);

// Makes out exactly length bytes long without keeping its old contents.
int SizeArray(CKvByteArray* out, uint64_t length) {
  if (out->GetAllocatedSize() < length) {
    out->Free();
    const int rc = out->PutData(nullptr, length, 0, 0);
    if (rc != KV_OK || out->GetAllocatedSize() < length) return KV_ERR_NO_MEMORY;
  }
  out->SetSize(length);
  return KV_OK;
}

}  // namespace

CKvFileChunker::CKvFileChunker() : m_buffer(kChunkBlockSize) {}

CKvFileChunker::CKvFileChunker(const CKvFileChunker& other)
    : m_mapChunks(other.m_mapChunks),
      m_file(other.m_file),
      m_bFinalized(other.m_bFinalized),
      m_buffer(kChunkBlockSize),
      m_bMapMissing(other.m_bMapMissing),
      m_uiWriteEnd(other.m_uiWriteEnd) {}

CKvFileChunker::~CKvFileChunker() = default;

int CKvFileChunker::OpenFile(const wchar_t* path, bool readOnly, bool keepExisting,
                             CKvStringA* version) {
  // A new container starts from an empty file: old bytes left behind would
  // come back as chunks if the map had to be rebuilt.
  const uint32_t flags = readOnly       ? KV_FILE_READ
                         : keepExisting ? KV_FILE_READ | KV_FILE_WRITE | KV_FILE_EXISTING
                                        : KV_FILE_READ | KV_FILE_WRITE | KV_FILE_CREATE_ALWAYS;
  const int rc = m_file.OpenFile(path, flags, readOnly);
  if (rc != KV_OK) return rc;
  return Open(readOnly, keepExisting, version);
}

int CKvFileChunker::OpenMemory(CKvByteArray* memory, bool readOnly, bool keepExisting,
                               CKvStringA* version) {
  if (memory == nullptr) {
    m_file.Close();
    return KV_ERR_INVALID_DATA;
  }
  m_file.OpenMemory(memory, readOnly);
  return Open(readOnly, keepExisting, version);
}

int CKvFileChunker::Open(bool readOnly, bool keepExisting, CKvStringA* version) {
  m_bFinalized = false;
  m_bMapMissing = false;
  m_sLastChunk.clear();
  m_uiBuffered = 0;
  m_uiStreamRemaining = 0;
  if (!readOnly) {
    if (keepExisting) return ContinueExisting(version);
    ClearChunkMap();
    return WriteSignature(version);
  }
  int rc = ReadSignature(version);
  if (rc != KV_OK) {
    m_file.Close();
    return rc;
  }
  // A map copied from another container (a writer's) is kept: it knows
  // chunks written since the file's own map.
  if (m_mapChunks.empty() && LoadChunkMap() != KV_OK) {
    m_bMapMissing = true;
    return KV_ERR_NOT_PRESENT;
  }
  return KV_OK;
}

int CKvFileChunker::ContinueExisting(CKvStringA* version) {
  ClearChunkMap();
  uint64_t size = 0;
  int rc = m_file.GetSize(&size);
  if (rc == KV_OK && size == 0) return WriteSignature(version);  // nothing there to keep
  if (rc == KV_OK) rc = ReadSignature(version);
  if (rc == KV_OK) rc = LoadChunkMap();
  // New chunks follow whatever the file holds, on the next block boundary.
  m_uiWriteEnd = RoundUpToBlock(size);
  if (rc == KV_OK && m_uiWriteEnd > static_cast<uint64_t>(INT64_MAX)) rc = KV_ERR_INVALID_DATA;
  if (rc == KV_OK) rc = m_file.Seek(static_cast<int64_t>(m_uiWriteEnd), KV_SEEK_BEGIN);
  if (rc != KV_OK) {
    ClearChunkMap();
    m_file.Close();
    return KV_ERR_INVALID_DATA;
  }
  return KV_OK;
}

int CKvFileChunker::ReadSignature(CKvStringA* version) {
  uint8_t raw[kSignatureReadSize];
  if (m_file.Seek(0, KV_SEEK_BEGIN) != KV_OK || m_file.Read(raw, sizeof raw, nullptr) != KV_OK)
    return KV_ERR_INVALID_DATA;
  const SKvChunkHeader header = DecodeChunkHeader(raw);
  if (header.uiMagic != kChunkMagic || header.uiNameLength != kSignatureChunkName.size() ||
      header.uiDataLength != kVersionFieldSize ||
      std::memcmp(raw + kChunkHeaderSize, kSignatureChunkName.data(), kSignatureChunkName.size()) !=
          0)
    return KV_ERR_INVALID_DATA;
  if (version != nullptr) {
    const char* text =
        reinterpret_cast<const char*>(raw + kChunkHeaderSize + kSignatureChunkName.size());
    const std::string value(text, strnlen(text, kVersionFieldSize));
    *version = value.c_str();
  }
  return KV_OK;
}

int CKvFileChunker::LoadChunkMap() {
  ClearChunkMap();
  uint64_t size = 0;
  int rc = m_file.GetSize(&size);
  if (rc != KV_OK) return rc;
  if (size < kMapTrailerSize) return KV_ERR_INVALID_DATA;
  rc = m_file.Seek(-static_cast<int64_t>(kMapTrailerSize), KV_SEEK_END);
  if (rc != KV_OK) return rc;
  uint8_t trailer[kMapTrailerSize];
  if (m_file.Read(trailer, sizeof trailer, nullptr) != KV_OK ||
      std::memcmp(trailer, kMapTrailerText.data(), kMapTrailerText.size()) != 0)
    return KV_ERR_INVALID_DATA;
  const uint64_t mapPosition = LoadLE64(trailer + kMapTrailerText.size());
  if (mapPosition > kMaxSeekable) return KV_ERR_INVALID_DATA;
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
  if (m_file.Read(data.get(), length, nullptr) != KV_OK) return KV_ERR_INVALID_DATA;
  return m_mapChunks.load(std::move(data), size_t(length));
}

int CKvFileChunker::FindNextMagic(uint64_t from, uint64_t* found) {
  constexpr size_t kCarry = sizeof kChunkMagicBytes - 1;
  if (m_file.Seek(static_cast<int64_t>(from), KV_SEEK_BEGIN) != KV_OK) return KV_ERR_INVALID_DATA;
  uint8_t block[kChunkBlockSize + kCarry];
  size_t kept = 0;
  uint64_t blockStart = from;  // file position of block[0]
  for (;;) {
    uint64_t got = 0;
    m_file.Read(block + kept, kChunkBlockSize, &got);
    const size_t total = kept + static_cast<size_t>(got);
    const uint8_t* end = block + total;
    const uint8_t* hit = std::search(static_cast<const uint8_t*>(block), end,
                                     std::begin(kChunkMagicBytes), std::end(kChunkMagicBytes));
    if (hit != end) {
      *found = blockStart + static_cast<uint64_t>(hit - block);
      return KV_OK;
    }
    if (got == 0) return KV_ERR_INVALID_DATA;
    // Keep the last bytes: a magic may straddle two blocks.
    kept = std::min(kCarry, total);
    std::memmove(block, end - kept, kept);
    blockStart += total - kept;
  }
}

int CKvFileChunker::ReadChunkHead(ChunkLocation* chunk) {
  uint64_t fileSize = 0;
  uint64_t position = 0;
  if (m_file.GetSize(&fileSize) != KV_OK || m_file.GetPos(&position) != KV_OK)
    return KV_ERR_INVALID_DATA;
  uint8_t raw[kChunkHeaderSize];
  if (m_file.Read(raw, sizeof raw, nullptr) != KV_OK) return KV_ERR_INVALID_DATA;
  SKvChunkHeader header = DecodeChunkHeader(raw);
  if (header.uiMagic != kChunkMagic) {
    if (FindNextMagic(position, &position) != KV_OK) return KV_ERR_INVALID_DATA;
    if (m_file.Seek(static_cast<int64_t>(position), KV_SEEK_BEGIN) != KV_OK ||
        m_file.Read(raw, sizeof raw, nullptr) != KV_OK)
      return KV_ERR_INVALID_DATA;
    header = DecodeChunkHeader(raw);
    if (header.uiMagic != kChunkMagic) return KV_ERR_INVALID_DATA;
  }
  // Both lengths come from the file: they must fit in what follows before
  // anything is allocated for them.
  if (fileSize < position || fileSize - position < kChunkHeaderSize) return KV_ERR_INVALID_DATA;
  const uint64_t afterHeader = fileSize - position - kChunkHeaderSize;
  if (header.uiNameLength > afterHeader || header.uiDataLength > afterHeader - header.uiNameLength)
    return KV_ERR_INVALID_DATA;

  std::string field(header.uiNameLength, '\0');
  if (m_file.Read(field.data(), field.size(), nullptr) != KV_OK) return KV_ERR_INVALID_DATA;
  field.resize(strnlen(field.data(), field.size()));
  chunk->position = position;
  chunk->header = header;
  chunk->name = std::move(field);
  return KV_OK;
}

int CKvFileChunker::ReadChunkData(uint64_t length, CKvByteArray* out) {
  const int rc = SizeArray(out, length);
  if (rc != KV_OK) return rc;
  if (length == 0) return KV_OK;
  return m_file.Read(out->GetBuffer(0), length, nullptr) == KV_OK ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvFileChunker::ReadChunk(ChunkLocation* chunk, CKvByteArray* data) {
  const int rc = ReadChunkHead(chunk);
  if (rc != KV_OK) return rc;
  return ReadChunkData(chunk->header.uiDataLength, data);
}

void CKvFileChunker::ClearChunkMap() {
  m_mapChunks.clear();
}

const SKvChunkMapEntry* CKvFileChunker::Find(std::string_view key) const {
  return m_mapChunks.find(key);
}

int CKvFileChunker::GetChunk(CKvByteArray* out, const char* name) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  const std::string key = ChunkKey(name);
  SKvChunkMapEntry* entry = m_mapChunks.find(key);
  if (entry == nullptr) return KV_ERR_NOT_PRESENT;
  ChunkLocation chunk;
  const int rc = LocateChunk(key, entry, &chunk);
  if (rc != KV_OK) return rc;
  return ReadChunkData(chunk.header.uiDataLength, out);
}

int CKvFileChunker::LocateChunk(std::string_view key, SKvChunkMapEntry* entry,
                                ChunkLocation* chunk) {
  if (entry->uiOffset > kMaxSeekable) return KV_ERR_INVALID_DATA;
  int rc = m_file.Seek(static_cast<int64_t>(entry->uiOffset), KV_SEEK_BEGIN);
  if (rc != KV_OK) return rc;
  rc = ReadChunkHead(chunk);
  if (rc != KV_OK) return rc;
  // A damaged map (or resynchronisation past the chunk) may lead to another
  // chunk: its data must never be returned under this name.
  if (chunk->name != key) return KV_ERR_INVALID_DATA;
  entry->uiOffset = chunk->position;  // where resynchronisation found it
  return KV_OK;
}

int CKvFileChunker::LocateChunkPart(SKvChunkHeader* cache, uint64_t offset, uint64_t length,
                                    const char* name, uint64_t* start) {
  const std::string key = ChunkKey(name);
  SKvChunkMapEntry* entry = m_mapChunks.find(key);
  if (entry == nullptr) return KV_ERR_NOT_PRESENT;
  if (cache->uiMagic == 0) {
    ChunkLocation chunk;
    const int rc = LocateChunk(key, entry, &chunk);
    if (rc != KV_OK) return rc;
    // Later calls find the data from the map's offset and the cached header.
    *cache = chunk.header;
  }
  const uint64_t dataLength = cache->uiDataLength;
  if (offset > dataLength || length > dataLength - offset) return KV_ERR_INVALID_DATA;
  const uint64_t skip = kChunkHeaderSize + uint64_t{cache->uiNameLength} + offset;
  if (entry->uiOffset > kMaxSeekable || skip > kMaxSeekable - entry->uiOffset)
    return KV_ERR_INVALID_DATA;
  *start = entry->uiOffset + skip;
  return KV_OK;
}

int CKvFileChunker::GetChunkPart(SKvChunkHeader* cache, CKvByteArray* out, uint64_t offset,
                                 uint32_t length, const char* name) {
  if (cache == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  uint64_t start = 0;
  int rc = LocateChunkPart(cache, offset, length, name, &start);
  if (rc != KV_OK) return rc;
  if (out->GetAllocatedSize() < length) {
    // A cache that does not match the file must not size a large block.
    uint64_t fileSize = 0;
    if (m_file.GetSize(&fileSize) != KV_OK || start > fileSize || length > fileSize - start)
      return KV_ERR_INVALID_DATA;
  }
  rc = m_file.Seek(static_cast<int64_t>(start), KV_SEEK_BEGIN);
  if (rc != KV_OK) return rc;
  return ReadChunkData(length, out);
}

int CKvFileChunker::ReadChunkPart(SKvChunkHeader* cache, void* dst, uint64_t offset,
                                  uint64_t length, const char* name) {
  if (cache == nullptr || (dst == nullptr && length > 0)) return KV_ERR_ARGUMENT;
  uint64_t start = 0;
  int rc = LocateChunkPart(cache, offset, length, name, &start);
  if (rc != KV_OK || length == 0) return rc;
  return m_file.ReadAt(dst, start, length);
}

int CKvFileChunker::GetNextChunkName(CKvStringA* out, const char* after) const {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  std::string_view name;
  const bool found = after != nullptr && after[0] != 0 ? m_mapChunks.next(after, &name)
                                                        : m_mapChunks.first(&name);
  if (!found) return KV_ERR_NOT_PRESENT;
  out->Empty();
  out->AppendChars(name.data(), static_cast<uint32_t>(name.size()));
  return KV_OK;
}

bool CKvFileChunker::HasChunk(const char* name) const {
  return name != nullptr && Find(name) != nullptr;
}

int CKvFileChunker::CopyChunkMap(const CKvFileChunker* other) {
  if (other == nullptr) return KV_ERR_ARGUMENT;
  if (other != this) {
    m_mapChunks = other->m_mapChunks;
  }
  return KV_OK;
}
