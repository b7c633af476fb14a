// Writing chunks, streamed chunks, the signature and the map of a container.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/read_record.h"

using namespace kv::detail;

namespace {

constexpr uint8_t kZeroBlock[kChunkBlockSize] = {};

// At least size bytes of room in the staging buffer; its pointer or null.
uint8_t* StagingRoom(CKvByteArray* buffer, uint64_t size) {
  if (buffer->GetAllocatedSize() < size) buffer->PutData(nullptr, size, 0, 2);
  if (buffer->GetAllocatedSize() < size) return nullptr;
  return static_cast<uint8_t*>(buffer->GetBuffer(0));
}

}  // namespace

int CKvFileChunker::WriteSignature(const CKvStringA* version) {
  uint8_t* block = StagingRoom(&m_buffer, kChunkBlockSize);
  if (block == nullptr) return KV_ERR_NO_MEMORY;
  std::memset(block, 0, kChunkBlockSize);
  EncodeChunkHeader(
      {kChunkMagic, static_cast<uint32_t>(kSignatureChunkName.size()), kVersionFieldSize}, block);
  std::memcpy(block + kChunkHeaderSize, kSignatureChunkName.data(), kSignatureChunkName.size());
  if (version != nullptr) {
    // At most 63 characters, so the field always ends with a zero byte.
    const char* text = version->GetString();
    std::memcpy(block + kChunkHeaderSize + kSignatureChunkName.size(), text,
                strnlen(text, kVersionFieldSize - 1));
  }
  m_uiWriteEnd = 0;
  return AppendBytes(block, kChunkBlockSize);
}

int CKvFileChunker::CheckWritable() const {
  if (!m_file.IsOpen() || m_bFinalized) return KV_ERR_INVALID_DATA;
  if (m_file.IsReadOnly()) return KV_ERR_NOT_WRITABLE;
  if (!MayChange()) return KV_ERR_INVALID_DATA;
  // A continued file that failed to take a chunk takes nothing more: it
  // keeps only what it held.
  return m_uiKeptSize != kNoPosition ? m_iWriteFailure : KV_OK;
}

bool CKvFileChunker::MayChange() const {
  // A forked child's copy of its parent's writer changes nothing: the
  // parent's writer goes on as if the child did not exist.
  return m_file.OpenedHere() && (m_uiKeptSize == kNoPosition || m_file.HoldsLock());
}

int CKvFileChunker::BeginChange() {
  if (m_uiKeptSize == kNoPosition || m_bHoldsChanges) return KV_OK;
  // Another process's hold (a forked child's copy of its parent's writer):
  // that writer alone changes the file.
  if (!MayChange()) return NoteWriteResult(KV_ERR_INVALID_DATA);
  m_bHoldsChanges = m_file.LockChanges(true) == KV_OK;
  uint64_t size = 0;
  if (!m_bHoldsChanges || m_file.GetSize(&size) != KV_OK || size != m_uiTrailerEnd)
    return NoteWriteResult(KV_ERR_INVALID_DATA);
  return KV_OK;
}

void CKvFileChunker::EndChange() {
  if (m_bHoldsChanges) m_file.UnlockChanges();
  m_bHoldsChanges = false;
}

int CKvFileChunker::NoteWriteResult(int rc) {
  if (rc != KV_OK && m_iWriteFailure == KV_OK) m_iWriteFailure = rc;
  return rc;
}

void CKvFileChunker::ForgetWhatWasRead() {
  m_searches.clear();
  m_mapChunks.forget_headers();
  m_keptOffsets.forget();
}

int CKvFileChunker::WriteBytes(const void* data, uint64_t size) {
  ForgetWhatWasRead();
  const int rc = m_file.Write(data, size, nullptr);
  return rc == KV_OK ? KV_OK : (rc == KV_ERR_NOT_WRITABLE ? rc : KV_ERR_INVALID_DATA);
}

int CKvFileChunker::AppendBytes(const void* data, uint64_t size, bool noted) {
  if (m_uiWriteEnd > kMaxFilePosition) return KV_ERR_INVALID_DATA;
  if (noted && m_uiKeptSize != kNoPosition) m_added.Add(data, size);
  int rc = m_file.Seek(static_cast<int64_t>(m_uiWriteEnd), KV_SEEK_BEGIN);
  if (rc == KV_OK) rc = WriteBytes(data, size);
  // Bytes of a failed write may be in the file: they stay behind the end.
  m_uiWriteEnd += size;
  return rc;
}

int CKvFileChunker::KeepTrailerBeyond(uint64_t end) {
  if (m_uiKeptSize == kNoPosition) return KV_OK;
  if (end <= m_uiTrailerEnd && m_uiTrailerEnd - end >= kMapTrailerSize) return KV_OK;
  // The new copy ends a block of its own, past the copy before it: a write
  // within one block lands whole or not at all, and the copy before stays
  // whole until the file ends with the new one.
  const uint64_t after = std::max(end, m_uiTrailerEnd);
  if (after > kMaxFilePosition - 2 * kChunkBlockSize) return KV_ERR_INVALID_DATA;
  const uint64_t trailerEnd = RoundUpToBlock(after + kMapTrailerSize);
  ForgetWhatWasRead();
  if (m_file.WriteOnceAt(m_keptTrailer.data(), m_keptTrailer.size(),
                         trailerEnd - kMapTrailerSize) == KV_OK) {
    m_uiTrailerEnd = trailerEnd;
    return KV_OK;
  }
  // Part of the copy may end the file (a limit on its size cut the write
  // short): the file goes back to what it was at once.
  CutBack();
  m_uiTrailerEnd = m_uiKeptSize;
  return KV_ERR_INVALID_DATA;
}

int CKvFileChunker::CutBack() {
  // A file cut shorter from outside meanwhile is not made longer: that would
  // write into a file that changed under the writer.
  uint64_t size = 0;
  int rc = m_file.GetSize(&size);
  if (rc == KV_OK && size < m_uiKeptSize) rc = KV_ERR_INVALID_DATA;
  if (rc == KV_OK) rc = m_file.Seek(static_cast<int64_t>(m_uiKeptSize), KV_SEEK_BEGIN);
  return rc == KV_OK ? m_file.SetEndOfFile() : rc;
}

int CKvFileChunker::WriteChunkHead(std::string_view key, const uint8_t* prefix,
                                   uint32_t prefixLength, uint64_t dataLength, uint64_t* position) {
  *position = m_uiWriteEnd;
  if (prefix == nullptr) prefixLength = 0;
  if (*position > kMaxFilePosition || dataLength > kMaxFilePosition - *position)
    return KV_ERR_INVALID_DATA;
  const uint64_t nameField =
      key.size() + NamePadding(*position, key.size(), prefixLength, dataLength);
  const uint64_t headSize = kChunkHeaderSize + nameField + prefixLength;
  const uint64_t blocks = RoundUpToBlock(*position + headSize) - *position;
  // The body fills whole blocks after the head.
  const uint64_t end = *position + blocks + RoundUpToBlock(dataLength - prefixLength);
  const int kept = KeepTrailerBeyond(end);
  if (kept != KV_OK) return kept;
  uint8_t* b = StagingRoom(&m_buffer, blocks);
  if (b == nullptr) return KV_ERR_NO_MEMORY;
  // The magic stays zero until the data is complete (CommitChunk).
  EncodeChunkHeader({0, static_cast<uint32_t>(nameField), dataLength}, b);
  std::memcpy(b + kChunkHeaderSize, key.data(), key.size());
  std::memset(b + kChunkHeaderSize + key.size(), 0, nameField - key.size());
  if (prefixLength > 0) std::memcpy(b + kChunkHeaderSize + nameField, prefix, prefixLength);
  std::memset(b + headSize, 0, blocks - headSize);
  if (m_uiKeptSize != kNoPosition) {
    std::memcpy(b, kChunkMagicBytes, sizeof kChunkMagicBytes);
    m_added.Add(b, blocks);
    std::memset(b, 0, sizeof kChunkMagicBytes);
  }
  return AppendBytes(b, blocks, false);
}

int CKvFileChunker::CommitChunk(uint64_t position) {
  if (position > kMaxFilePosition) return KV_ERR_INVALID_DATA;
  uint8_t magic[4];
  std::memcpy(magic, kChunkMagicBytes, sizeof magic);
  const int rc = m_file.Seek(static_cast<int64_t>(position), KV_SEEK_BEGIN);
  return rc == KV_OK ? WriteBytes(magic, sizeof magic) : rc;
}

int CKvFileChunker::WriteBody(const uint8_t* body, uint64_t length) {
  const uint64_t whole = length / kChunkBlockSize * kChunkBlockSize;
  int rc = AppendBytes(body, whole);
  if (rc != KV_OK || whole == length) return rc;
  uint8_t* block = StagingRoom(&m_buffer, kChunkBlockSize);
  if (block == nullptr) return KV_ERR_NO_MEMORY;
  std::memset(block, 0, kChunkBlockSize);
  std::memcpy(block, body + whole, length - whole);
  return AppendBytes(block, kChunkBlockSize);
}

int CKvFileChunker::WriteChunkUnchecked(std::string_view key, const uint8_t* prefix,
                                        uint32_t prefixLength, const uint8_t* body,
                                        uint64_t bodyLength) {
  int rc = EndStream();
  if (rc != KV_OK) return NoteWriteResult(rc);
  if (prefix == nullptr) prefixLength = 0;
  if (body == nullptr) bodyLength = 0;
  uint64_t position = 0;
  rc = WriteChunkHead(key, prefix, prefixLength, prefixLength + bodyLength, &position);
  if (rc == KV_OK && bodyLength > 0) rc = WriteBody(body, bodyLength);
  if (rc == KV_OK) rc = CommitChunk(position);
  if (rc != KV_OK) return NoteWriteResult(rc);
  ListChunk(key, SKvChunkMapEntry{position, prefixLength + bodyLength});
  return KV_OK;
}

int CKvFileChunker::WriteChunkChecked(const char* name, const uint8_t* prefix,
                                      uint32_t prefixLength, const uint8_t* body,
                                      uint64_t bodyLength) {
  const std::string key = ChunkKey(name);
  int rc = CheckChunkKeyForWriting(key);
  if (rc == KV_OK) rc = CheckWritable();
  if (rc != KV_OK) return rc;
  rc = BeginChange();
  if (rc == KV_OK) rc = WriteChunkUnchecked(key, prefix, prefixLength, body, bodyLength);
  EndChange();
  return rc;
}

int CKvFileChunker::WriteChunk(const uint8_t* prefix, uint32_t prefixLength, const uint8_t* body,
                               uint32_t bodyLength, const char* name) {
  return WriteChunkChecked(name, prefix, prefixLength, body, bodyLength);
}

int CKvFileChunker::WriteChunk(const uint8_t* data, uint32_t length, const char* name) {
  return WriteChunk(data, length, nullptr, 0, name);
}

int CKvFileChunker::WriteChunk(const CKvByteArray* data, const char* name) {
  if (data == nullptr || data->GetSize() == 0) return WriteChunk(nullptr, 0, nullptr, 0, name);
  // The staging buffer takes a prefix of up to 4 GiB; anything longer goes
  // as a body after an empty prefix.
  if (data->GetSize() > UINT32_MAX)
    return WriteChunkChecked(name, nullptr, 0, static_cast<const uint8_t*>(data->GetData()),
                             data->GetSize());
  return WriteChunk(static_cast<const uint8_t*>(data->GetData()),
                    static_cast<uint32_t>(data->GetSize()), nullptr, 0, name);
}

int CKvFileChunker::WriteChunkStream(const uint8_t* prefix, uint32_t prefixLength,
                                     const uint8_t* data, uint32_t dataLength,
                                     uint64_t totalDataLength, bool, const char* name) {
  const std::string key = ChunkKey(name);
  int rc = CheckChunkKeyForWriting(key);
  if (rc == KV_OK) rc = CheckWritable();
  if (rc != KV_OK) return rc;
  if (data == nullptr) dataLength = 0;
  if (prefix == nullptr) prefixLength = 0;
  const bool starts = key != m_sLastChunk;
  if (dataLength > (starts ? totalDataLength : m_uiStreamRemaining)) return KV_ERR_ARGUMENT;
  rc = BeginChange();
  if (rc == KV_OK)
    rc = StreamChunk(key, starts, prefix, prefixLength, data, dataLength, totalDataLength);
  EndChange();
  return rc;
}

int CKvFileChunker::StreamChunk(const std::string& key, bool starts, const uint8_t* prefix,
                                uint32_t prefixLength, const uint8_t* data, uint32_t dataLength,
                                uint64_t totalDataLength) {
  int rc = KV_OK;
  if (starts) {
    rc = EndStream();
    if (rc != KV_OK) return NoteWriteResult(rc);
    uint64_t position = 0;
    const uint64_t chunkData = prefixLength + totalDataLength;
    rc = WriteChunkHead(key, prefix, prefixLength, chunkData, &position);
    if (rc != KV_OK) return NoteWriteResult(rc);
    ListChunk(key, SKvChunkMapEntry{position, chunkData});
    m_sLastChunk = key;
    m_uiStreamPosition = position;
    m_uiBuffered = 0;
    m_uiStreamRemaining = totalDataLength;
  }
  rc = StreamBytes(data, dataLength);
  m_uiStreamRemaining -= dataLength;
  // With every byte in, the chunk is complete: its last block goes out and a
  // later piece of the same name starts a new chunk.
  if (rc == KV_OK && m_uiStreamRemaining == 0) rc = EndStream();
  return NoteWriteResult(rc);
}

int CKvFileChunker::StreamBytes(const uint8_t* data, uint64_t length) {
  uint8_t* block = StagingRoom(&m_buffer, kChunkBlockSize);
  if (block == nullptr) return KV_ERR_NO_MEMORY;
  if (m_uiBuffered + length < kChunkBlockSize) {
    if (length > 0) std::memcpy(block + m_uiBuffered, data, length);
    m_uiBuffered += static_cast<uint32_t>(length);
    return KV_OK;
  }
  if (m_uiBuffered > 0) {
    const uint64_t fill = kChunkBlockSize - m_uiBuffered;
    std::memcpy(block + m_uiBuffered, data, fill);
    m_uiBuffered = 0;
    const int rc = AppendBytes(block, kChunkBlockSize);
    if (rc != KV_OK) return rc;
    data += fill;
    length -= fill;
  }
  const uint64_t whole = length / kChunkBlockSize * kChunkBlockSize;
  const int rc = whole > 0 ? AppendBytes(data, whole) : KV_OK;
  if (rc != KV_OK) return rc;
  m_uiBuffered = static_cast<uint32_t>(length - whole);
  if (m_uiBuffered > 0) std::memcpy(block, data + whole, m_uiBuffered);
  return KV_OK;
}

int CKvFileChunker::EndStream() {
  if (m_sLastChunk.empty()) return KV_OK;
  int rc = KV_OK;
  // Bytes never handed over read as zeros, so the chunk keeps the length its
  // header announces and nothing written later lands inside it.
  while (rc == KV_OK && m_uiStreamRemaining > 0) {
    const uint64_t piece = std::min<uint64_t>(m_uiStreamRemaining, kChunkBlockSize);
    rc = StreamBytes(kZeroBlock, piece);
    m_uiStreamRemaining -= piece;
  }
  if (rc == KV_OK && m_uiBuffered > 0) {
    uint8_t* block = static_cast<uint8_t*>(m_buffer.GetBuffer(0));
    std::memset(block + m_uiBuffered, 0, kChunkBlockSize - m_uiBuffered);
    rc = AppendBytes(block, kChunkBlockSize);
  }
  if (rc == KV_OK) rc = CommitChunk(m_uiStreamPosition);
  m_sLastChunk.clear();
  m_uiBuffered = 0;
  m_uiStreamRemaining = 0;
  return rc;
}

int CKvFileChunker::ReserveSize(uint64_t size) {
  int rc = CheckWritable();
  if (rc != KV_OK) return rc;
  if (size > static_cast<uint64_t>(INT64_MAX)) return KV_ERR_ARGUMENT;
  uint64_t position = 0;
  uint64_t end = 0;
  rc = m_file.GetPos(&position);
  if (rc == KV_OK) rc = m_file.GetSize(&end);
  if (rc != KV_OK || end >= size) return rc;
  if (m_uiKeptSize != kNoPosition) {
    // A continued file keeps ending with its trailer.
    rc = BeginChange();
    if (rc == KV_OK) rc = KeepTrailerBeyond(size);
    EndChange();
  } else {
    rc = m_file.Seek(static_cast<int64_t>(size), KV_SEEK_BEGIN);
    if (rc == KV_OK) rc = m_file.SetEndOfFile();
  }
  const int back = m_file.Seek(static_cast<int64_t>(position), KV_SEEK_BEGIN);
  return NoteWriteResult(rc != KV_OK ? rc : back);
}

int CKvFileChunker::WriteChunkMap() {
  const uint64_t mapPosition = m_uiWriteEnd;
  std::vector<uint8_t> data = BuildChunkMap(m_mapChunks, mapPosition);
  if (data.size() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  // The trailer that closes the file takes effect last, once the map is
  // whole and committed: a writer stopped before leaves a file that ends as
  // it did. A new file gets it written then; a continued file, which ends
  // with a copy of its old trailer meanwhile, gets it with the map and takes
  // it when it is cut at the map's end.
  const bool continued = m_uiKeptSize != kNoPosition;
  uint8_t trailer[kMapTrailerSize];
  uint8_t* last = data.data() + data.size() - kMapTrailerSize;
  std::memcpy(trailer, last, kMapTrailerSize);
  if (!continued) std::memset(last, 0, kMapTrailerSize);
  int rc = WriteChunkUnchecked(kMapChunkName, data.data(), static_cast<uint32_t>(data.size()),
                               nullptr, 0);
  if (rc == KV_OK && !continued) {
    rc = m_file.Seek(static_cast<int64_t>(m_uiWriteEnd - kMapTrailerSize), KV_SEEK_BEGIN);
    if (rc == KV_OK) rc = NoteWriteResult(WriteBytes(trailer, kMapTrailerSize));
  }
  // The map ends the file: whatever lies after it goes. That is never a
  // chunk: the end lies past everything the file held.
  if (rc == KV_OK) rc = m_file.Seek(static_cast<int64_t>(m_uiWriteEnd), KV_SEEK_BEGIN);
  if (rc == KV_OK) rc = m_file.SetEndOfFile();
  if (rc == KV_OK) m_uiMapPosition = mapPosition;
  return NoteWriteResult(rc);
}

void CKvFileChunker::ListChunk(std::string_view key, const SKvChunkMapEntry& entry) {
  const SKvChunkMapEntry* listed = m_mapChunks.find(key);
  if (listed != nullptr && m_uiKeptSize != kNoPosition) m_unlisted.push_back(listed->uiOffset);
  m_mapChunks.set(key, entry);
}

void CKvFileChunker::DropChunksReachingUnlisted() {
  uint64_t fileSize = 0;
  if (m_uiMapPosition == kNoPosition || m_file.GetSize(&fileSize) != KV_OK) return;
  // The file as it was opened: what read through its map then.
  const ListedBounds kept{&m_keptOffsets, m_uiMapPosition, kNoPosition, m_uiKeptSize};
  std::vector<uint64_t> unlisted = m_unlisted;
  unlisted.push_back(m_uiMapPosition);
  std::sort(unlisted.rbegin(), unlisted.rend());
  std::vector<uint64_t> dropped;
  // Where the walk before stopped: it looked at everything from there up.
  uint64_t stop = kNoPosition;
  for (const uint64_t position : unlisted) {
    if (position > stop) continue;
    // Only a chunk listed before the position, with no listed chunk between
    // them, can reach into it; the new chunks are whole. A chunk that did
    // not read goes, and its offset, no longer listed, is passed as the
    // position was: the walk ends only at a header that stays listed.
    const std::span<const uint64_t> before =
        m_mapChunks.offsets_in(0, std::min(position, m_uiKeptSize));
    stop = 0;
    for (auto at = before.rbegin(); at != before.rend(); ++at) {
      ChunkLocation chunk;
      if (FindListedChunk(*at, kept, &chunk) != KV_OK) {
        dropped.push_back(*at);
        continue;
      }
      uint64_t found = 0;
      if (FindNextMagic(*at, *at + 1, fileSize, &found) == KV_OK) {
        stop = *at;
        break;
      }
    }
  }
  std::sort(dropped.begin(), dropped.end());
  m_mapChunks.erase_if([&dropped](const SKvChunkMapEntry& entry) {
    return std::binary_search(dropped.begin(), dropped.end(), entry.uiOffset);
  });
}

int CKvFileChunker::CompleteFile() {
  const int stream = NoteWriteResult(EndStream());
  if (m_uiKeptSize == kNoPosition) {
    const int map = WriteChunkMap();
    return stream != KV_OK ? stream : map;
  }
  // A continued file takes a new map only when every new chunk is whole in
  // it. Otherwise the new bytes go: the file is as it was, byte for byte.
  if (m_iWriteFailure == KV_OK) {
    DropChunksReachingUnlisted();
    NoteWriteResult(WriteChunkMap());
  }
  // A process that ignores the holds may have cut the file after the last
  // look at its end; the writes after that made it long again, with zeros
  // where the cut took bytes. Only what reads back counts.
  if (m_iWriteFailure == KV_OK && !HoldsWhatWasAdded()) NoteWriteResult(KV_ERR_INVALID_DATA);
  if (m_iWriteFailure == KV_OK) return KV_OK;
  CutBack();
  return m_iWriteFailure;
}

bool CKvFileChunker::HoldsWhatWasAdded() {
  uint64_t size = 0;
  if (m_file.GetSize(&size) != KV_OK || size != m_uiWriteEnd || m_uiAddedFrom != m_uiKeptSize ||
      m_uiKeptSize < kMapTrailerSize || m_uiWriteEnd < m_uiAddedFrom)
    return false;
  std::array<uint8_t, kMapTrailerSize> trailer{};
  if (m_file.ReadAt(trailer.data(), m_uiKeptSize - kMapTrailerSize, trailer.size()) != KV_OK ||
      trailer != m_keptTrailer)
    return false;
  uint64_t found = 0;
  return DigestOfRange(ReadBack(), m_uiAddedFrom, m_uiWriteEnd - m_uiAddedFrom, &found) &&
         found == m_added.Value();
}

KvRangeReader CKvFileChunker::ReadBack() {
  return [this](void* buffer, uint64_t offset, uint64_t size) {
    return m_file.ReadAt(buffer, offset, size);
  };
}

int CKvFileChunker::HoldsWhatWasRead(const KvReadRecord& record) {
  if (!m_file.IsOpen()) return KV_ERR_INVALID_DATA;
  return record.HeldBy(ReadBack()) ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvFileChunker::Finalize() {
  if (m_bFinalized) return KV_OK;
  int rc = KV_OK;
  if (m_file.IsOpen() && !m_file.IsReadOnly() && !MayChange()) {
    rc = KV_ERR_INVALID_DATA;
  } else if (m_file.IsOpen() && !m_file.IsReadOnly()) {
    // A file found changed from outside is cut back, not completed.
    BeginChange();
    rc = CompleteFile();
    EndChange();
  }
  const int closed = m_file.Close();
  if (rc == KV_OK) rc = closed;
  m_bFinalized = true;
  return rc;
}

int CKvFileChunker::RemoveNewFile() {
  if (m_bFinalized) return KV_OK;
  bool removed = false;
  if (m_file.IsOpen() && !m_file.IsReadOnly() && m_uiKeptSize == kNoPosition && MayChange()) {
    // The name goes while the stream still holds the file, so that no
    // other file can have taken its device and inode meanwhile.
    removed = m_file.DeleteName() == KV_OK;
  }
  const int closed = Discard();
  return !removed ? KV_ERR_INVALID_DATA : closed;
}

int CKvFileChunker::Discard() {
  if (m_bFinalized) return KV_OK;
  int rc = KV_OK;
  if (m_file.IsOpen() && !m_file.IsReadOnly() && m_uiKeptSize != kNoPosition) {
    rc = BeginChange();
    if (MayChange()) rc = CutBack();
    EndChange();
  }
  const int closed = m_file.Close();
  if (rc == KV_OK) rc = closed;
  m_bFinalized = true;
  return rc;
}
