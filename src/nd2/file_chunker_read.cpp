// Opening a chunked container and its signature, and reading chunks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"

using namespace kv::detail;

namespace {

// Bytes a search for a chunk header reads at a time.
constexpr uint64_t kMagicSearchBlock = 64 * 1024;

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
      m_foundAt(other.m_foundAt),
      m_file(other.m_file),
      m_bFinalized(other.m_bFinalized),
      m_buffer(kChunkBlockSize),
      m_bMapMissing(other.m_bMapMissing),
      m_uiWriteEnd(other.m_uiWriteEnd),
      m_uiMapPosition(other.m_uiMapPosition),
      m_uiAddedFrom(other.m_uiAddedFrom),
      m_keptOffsets(other.m_keptOffsets),
      m_unlisted(other.m_unlisted),
      m_uiKeptSize(other.m_uiKeptSize),
      m_keptTrailer(other.m_keptTrailer),
      m_uiTrailerEnd(other.m_uiTrailerEnd),
      m_added(other.m_added),
      m_iWriteFailure(other.m_iWriteFailure) {}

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

int CKvFileChunker::ContinueFile(const wchar_t* path, CKvStringA* version) {
  const int rc = m_file.OpenFile(path, KV_FILE_READ | KV_FILE_WRITE | KV_FILE_EXISTING, false);
  if (rc != KV_OK) return rc;
  return Open(false, true, version, false);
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

int CKvFileChunker::Open(bool readOnly, bool keepExisting, CKvStringA* version,
                         bool startEmpty) {
  m_bFinalized = false;
  m_bMapMissing = false;
  m_sLastChunk.clear();
  m_uiBuffered = 0;
  m_uiStreamRemaining = 0;
  m_uiKeptSize = kNoPosition;
  m_uiTrailerEnd = kNoPosition;
  m_iWriteFailure = KV_OK;
  m_added = KvByteDigest();
  m_searches.clear();
  m_keptOffsets = KvListedOffsets();
  m_unlisted.clear();
  if (!readOnly) {
    if (keepExisting) return ContinueExisting(version, startEmpty);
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
  if (m_mapChunks.empty() && LoadChunkMapHeld() != KV_OK) {
    m_bMapMissing = true;
    return KV_ERR_NOT_PRESENT;
  }
  return KV_OK;
}

int CKvFileChunker::ContinueExisting(CKvStringA* version, bool startEmpty) {
  ClearChunkMap();
  // Two writers continuing one file at once would each write a map without
  // the other's chunks: one at a time, each from the map the file holds once
  // it has the file.
  const int locked = m_file.Lock();
  uint64_t size = 0;
  int rc = m_file.GetSize(&size);
  // An empty file has nothing to keep, and needs no lock where none can be
  // had (a new file on a file system without locks).
  if (rc == KV_OK && size == 0 && startEmpty &&
      (locked == KV_OK || locked == KV_ERR_FILE_NO_LOCK))
    return WriteSignature(version);
  if (rc == KV_OK && locked != KV_OK)
    rc = locked == KV_ERR_NOT_WRITABLE ? locked : KV_ERR_INVALID_DATA;
  if (rc == KV_OK && size == 0) rc = KV_ERR_INVALID_DATA;  // a file kept is never started anew
  if (rc == KV_OK) rc = ReadSignature(version);
  if (rc == KV_OK) rc = LoadChunkMap();
  // The map was found through the trailer at the end: the file ends with it.
  if (rc == KV_OK)
    rc = m_file.ReadAt(m_keptTrailer.data(), size - kMapTrailerSize, m_keptTrailer.size());
  if (rc == KV_OK && size > kMaxFilePosition) rc = KV_ERR_INVALID_DATA;
  if (rc != KV_OK) {
    ClearChunkMap();
    m_file.Close();
    return rc == KV_ERR_NOT_WRITABLE ? rc : KV_ERR_INVALID_DATA;
  }
  // New chunks follow every byte the file holds, none of which changes: a
  // failure cuts the file back to exactly this length. The first chunk pads
  // its name to bring its body and everything after it onto block
  // boundaries.
  m_uiWriteEnd = size;
  m_uiKeptSize = size;
  m_uiAddedFrom = size;
  m_uiTrailerEnd = size;
  m_keptOffsets = m_mapChunks.listed();
  // A chunk the map places after itself reaches past the map and never
  // reads; in a map written from this one it could come to lead into the
  // chunks added, so it goes.
  const uint64_t mapPosition = m_uiMapPosition;
  m_mapChunks.erase_if(
      [mapPosition](const SKvChunkMapEntry& entry) { return entry.uiOffset > mapPosition; });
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

int CKvFileChunker::FindNextMagic(uint64_t from, uint64_t limit, uint64_t fileSize,
                                  uint64_t* found) {
  const uint64_t stop = std::min(limit, fileSize);
  // A map whose entries miss their chunks would otherwise have the same
  // stretch of the file read once for each of them.
  const auto known = m_searches.find(from);
  if (known != m_searches.end()) {
    const MagicSearch& search = known->second;
    if (search.found != kNoPosition && search.found < stop) {
      *found = search.found;
      return KV_OK;
    }
    if (search.found != kNoPosition || search.limit >= stop) return KV_ERR_INVALID_DATA;
  }
  constexpr uint64_t kCarry = sizeof kChunkMagicBytes - 1;
  // A magic that starts before stop may end after it.
  const uint64_t end = std::min(fileSize, stop + kCarry);
  uint64_t result = kNoPosition;
  std::vector<uint8_t> block(
      static_cast<size_t>(std::min(end - std::min(end, from), kMagicSearchBlock + kCarry)));
  for (uint64_t at = from; at < end && end - at > kCarry;) {
    const uint64_t count = std::min<uint64_t>(end - at, block.size());
    if (m_file.ReadAt(block.data(), at, count) != KV_OK) return KV_ERR_INVALID_DATA;
    const auto last = block.begin() + static_cast<ptrdiff_t>(count);
    const auto hit =
        std::search(block.begin(), last, std::begin(kChunkMagicBytes), std::end(kChunkMagicBytes));
    if (hit != last) {
      const uint64_t position = at + static_cast<uint64_t>(hit - block.begin());
      if (position < stop) result = position;
      break;
    }
    // The last bytes come again: a magic may straddle two blocks.
    at += count - kCarry;
  }
  m_searches[from] = MagicSearch{stop, result};
  if (result == kNoPosition) return KV_ERR_INVALID_DATA;
  *found = result;
  return KV_OK;
}

int CKvFileChunker::ReadChunkHead(ChunkLocation* chunk) {
  uint64_t position = 0;
  uint64_t fileSize = 0;
  if (m_file.GetPos(&position) != KV_OK || m_file.GetSize(&fileSize) != KV_OK)
    return KV_ERR_INVALID_DATA;
  return ReadChunkHeadFrom(position, fileSize, fileSize, chunk);
}

int CKvFileChunker::ReadChunkHeadFrom(uint64_t position, uint64_t limit, uint64_t fileSize,
                                      ChunkLocation* chunk) {
  if (position > kMaxFilePosition) return KV_ERR_INVALID_DATA;
  uint8_t raw[kChunkHeaderSize];
  if (m_file.Seek(static_cast<int64_t>(position), KV_SEEK_BEGIN) != KV_OK ||
      m_file.Read(raw, sizeof raw, nullptr) != KV_OK)
    return KV_ERR_INVALID_DATA;
  SKvChunkHeader header = DecodeChunkHeader(raw);
  if (header.uiMagic != kChunkMagic) {
    if (FindNextMagic(position, limit, fileSize, &position) != KV_OK) return KV_ERR_INVALID_DATA;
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
  m_foundAt.clear();
  m_uiMapPosition = kNoPosition;
  m_uiAddedFrom = kNoPosition;
}

const SKvChunkMapEntry* CKvFileChunker::Find(std::string_view key) const {
  return m_mapChunks.find(key);
}

int CKvFileChunker::GetChunk(CKvByteArray* out, const char* name) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  const std::string key = ChunkKey(name);
  const SKvChunkMapEntry* entry = m_mapChunks.find(key);
  if (entry == nullptr) return KV_ERR_NOT_PRESENT;
  ChunkLocation chunk;
  const int rc = LocateChunk(key, *entry, &chunk);
  if (rc != KV_OK) return rc;
  return ReadChunkData(chunk.header.uiDataLength, out);
}

CKvFileChunker::ListedBounds CKvFileChunker::CurrentBounds(uint64_t fileSize) const {
  return {&m_mapChunks.listed(), m_uiMapPosition, m_uiAddedFrom, fileSize};
}

uint64_t CKvFileChunker::SearchLimit(uint64_t from, const ListedBounds& bounds) {
  if (from >= bounds.fileSize) return bounds.fileSize;
  const uint64_t limit = std::min(bounds.fileSize, bounds.offsets->next_after(from));
  return bounds.mapPosition != kNoPosition && from < bounds.mapPosition
             ? std::min(limit, bounds.mapPosition)
             : limit;
}

int CKvFileChunker::CheckChunkExtent(const ChunkLocation& chunk, const ListedBounds& bounds) {
  // Lengths were checked against the file: no overflow.
  const uint64_t end =
      chunk.position + kChunkHeaderSize + chunk.header.uiNameLength + chunk.header.uiDataLength;
  // A header that claims more than its chunk holds (damage, or bytes that
  // were added to the file after it) reads as damaged, as it did before
  // anything followed it: a chunk the map lists lies before the map (those
  // a writer added follow it) and never reaches into another listed chunk.
  if (bounds.mapPosition != kNoPosition && chunk.position != bounds.mapPosition &&
      chunk.position < bounds.addedFrom && end > bounds.mapPosition)
    return KV_ERR_INVALID_DATA;
  // An entry that points into the chunk at no header is the map's damage.
  const uint64_t fileSize = bounds.fileSize;
  const uint64_t reached = bounds.offsets->first_with_header(chunk.position, end, [&](uint64_t at) {
    uint64_t found = 0;
    return FindNextMagic(at, at + 1, fileSize, &found) == KV_OK;
  });
  return reached == kNoPosition ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvFileChunker::FindListedChunk(uint64_t from, const ListedBounds& bounds,
                                    ChunkLocation* chunk) {
  // A chunk the map misses lies a little after where it points, before the
  // next chunk: so the entries that miss cost one pass over the file
  // together, not one each.
  const int rc = ReadChunkHeadFrom(from, SearchLimit(from, bounds), bounds.fileSize, chunk);
  return rc != KV_OK ? rc : CheckChunkExtent(*chunk, bounds);
}

int CKvFileChunker::LocateChunk(std::string_view key, const SKvChunkMapEntry& entry,
                                ChunkLocation* chunk) {
  uint64_t fileSize = 0;
  if (m_file.GetSize(&fileSize) != KV_OK) return KV_ERR_INVALID_DATA;
  const int rc = FindListedChunk(entry.uiOffset, CurrentBounds(fileSize), chunk);
  if (rc != KV_OK) return rc;
  // A damaged map (or resynchronisation past the chunk) may lead to another
  // chunk: its data must never be returned under this name.
  if (chunk->name != key) return KV_ERR_INVALID_DATA;
  // The map keeps the offset the file lists: every other chunk is found and
  // checked against the listed offsets, in this container and in any map
  // written from it.
  if (chunk->position != entry.uiOffset) m_foundAt[entry.uiOffset] = chunk->position;
  return KV_OK;
}

int CKvFileChunker::LocateChunkPart(SKvChunkHeader* cache, uint64_t offset, uint64_t length,
                                    const char* name, uint64_t* start) {
  const std::string key = ChunkKey(name);
  const SKvChunkMapEntry* entry = m_mapChunks.find(key);
  if (entry == nullptr) return KV_ERR_NOT_PRESENT;
  if (cache->uiMagic == 0) {
    ChunkLocation chunk;
    const int rc = LocateChunk(key, *entry, &chunk);
    if (rc != KV_OK) return rc;
    // Later calls find the data from where the header was found and the
    // cached header.
    *cache = chunk.header;
  }
  const uint64_t dataLength = cache->uiDataLength;
  if (offset > dataLength || length > dataLength - offset) return KV_ERR_INVALID_DATA;
  const auto found = m_foundAt.find(entry->uiOffset);
  const uint64_t position = found != m_foundAt.end() ? found->second : entry->uiOffset;
  const uint64_t skip = kChunkHeaderSize + uint64_t{cache->uiNameLength} + offset;
  if (position > kMaxFilePosition || skip > kMaxFilePosition - position) return KV_ERR_INVALID_DATA;
  *start = position + skip;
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
    m_foundAt = other->m_foundAt;
    m_uiMapPosition = other->m_uiMapPosition;
    m_uiAddedFrom = other->m_uiAddedFrom;
    // The other container may have written since: what was searched may
    // have changed.
    m_searches.clear();
  }
  return KV_OK;
}
