/*
 * Presents a chunk container's storage as one read, write and seek interface over either a file
 * stream, reached through the file layer's KV_ functions, or a caller's byte array with a position
 * of its own. m_bFile picks the branch in each method. Copies of the wrapper share one
 * StreamHolder, and only the last copy closes its stream. ReadAt and WriteOnceAt leave the
 * position where it stands: on a file they use pread and pwrite on the descriptor, and on memory
 * they move the position only for the call. Reads from a file opened read-only within a recording
 * are noted in that recording.
 */
#include "nd2/file_memo_wrapper.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "lut/row_bands.h"
#include "nd2/file_io.h"
#include "nd2/read_record.h"

namespace {

// Writes that the system refuses whole are retried in pieces of this size.
constexpr uint64_t kWritePiece = 32ull << 20;

}  // namespace

// Close sets pFile to null after closing it, so this closes only a stream that Close left open.
CKvFileMemoWrapper::StreamHolder::~StreamHolder() {
  if (pFile != nullptr) KV_CloseFile(pFile);
}

int CKvFileMemoWrapper::OpenFile(const wchar_t* path, uint32_t flags, bool readOnly) {
  // Close runs and the fields reset before the path is checked, so a refused path leaves a closed
  // wrapper in file mode.
  Close();
  m_bFile = true;
  m_pMemory = nullptr;
  m_bReadOnly = readOnly;
  m_wsFileName.clear();
  if (path == nullptr || path[0] == 0) return KV_ERR_ARGUMENT;
  const size_t length = wcslen(path);
  // A longer path is refused whole: cutting it would name another file.
  if (length > kMaxPathLength) return KV_ERR_ARGUMENT;
  m_wsFileName.assign(path, length);

  FILE* stream = nullptr;
  // Every failure of the file layer to open is reported as KV_ERR_INVALID_DATA, whatever its own
  // code.
  if (KV_OpenFile(path, flags, 0, -1, &stream) != KV_OK) return KV_ERR_INVALID_DATA;
  try {
    m_pFile = std::make_shared<StreamHolder>();
  } catch (const std::bad_alloc&) {
    // The holder could not be made, so the stream opened just above is closed here rather than
    // left without an owner.
    KV_CloseFile(stream);
    return KV_ERR_NO_MEMORY;
  }
  m_pFile->pFile = stream;
  // Only read-only opens take the current recording's record; a writable stream never notes its
  // reads.
  if (readOnly) m_pFile->record = kv::detail::KvReadRecording::Current();
  return KV_OK;
}

int CKvFileMemoWrapper::Lock() {
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  return m_bFile ? KV_LockFile(m_pFile->pFile) : KV_OK;
}

int CKvFileMemoWrapper::LockChanges(bool exclusive) {
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  return m_bFile ? KV_LockFileChanges(m_pFile->pFile, exclusive) : KV_OK;
}

int CKvFileMemoWrapper::UnlockChanges() {
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  return m_bFile ? KV_UnlockFileChanges(m_pFile->pFile) : KV_OK;
}

bool CKvFileMemoWrapper::HoldsLock() const {
  return IsOpen() && (!m_bFile || KV_HoldsFile(m_pFile->pFile));
}

bool CKvFileMemoWrapper::OpenedHere() const {
  return !m_bFile || (m_pFile && m_pFile->opener.IsThisProcess());
}

int CKvFileMemoWrapper::DeleteName() {
  return m_bFile && IsOpen() ? KV_DeleteOpenFile(m_wsFileName.c_str(), m_pFile->pFile)
                             : KV_ERR_FILE_OPEN;
}

void CKvFileMemoWrapper::OpenMemory(CKvByteArray* memory, bool readOnly) {
  Close();
  m_bFile = false;
  m_wsFileName.clear();
  m_pMemory = memory;
  m_uiMemoryPos = 0;
  m_bReadOnly = readOnly;
}

int CKvFileMemoWrapper::Close() {
  m_pMemory = nullptr;
  if (!m_pFile) return KV_OK;
  int rc = KV_OK;
  // A use count of 1 means no other copy shares the holder, so this copy closes the stream;
  // otherwise the reset below only drops this copy's share.
  if (m_pFile.use_count() == 1 && m_pFile->pFile != nullptr) {
    rc = KV_CloseFile(m_pFile->pFile);
    m_pFile->pFile = nullptr;
  }
  m_pFile.reset();
  return rc;
}

bool CKvFileMemoWrapper::IsOpen() const {
  return m_bFile ? (m_pFile && m_pFile->pFile != nullptr) : m_pMemory != nullptr;
}

int CKvFileMemoWrapper::Read(void* buffer, uint64_t size, uint64_t* outRead) {
  if (outRead != nullptr) *outRead = 0;
  if (size == 0) return KV_OK;
  if (buffer == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (!m_bFile) return ReadMemory(buffer, size, outRead);
  uint64_t at = 0;
  // The position is taken before reading, so the note says where the bytes came from; if it cannot
  // be had, the read goes unnoted.
  const bool noted = m_pFile->record && m_pFile->record->Recording() &&
                     KV_GetFilePos(m_pFile->pFile, &at) == KV_OK;
  uint64_t got = 0;
  const int rc = KV_ReadFile(m_pFile->pFile, buffer, size, &got);
  if (outRead != nullptr) *outRead = got;
  // Only the bytes that arrived are noted, also when the read came up short.
  if (noted) m_pFile->record->Note(at, buffer, got);
  return rc == KV_OK ? KV_OK : KV_ERR_INVALID_DATA;
}

namespace {

// Reads of at least this many bytes a band are split among threads.
constexpr uint64_t kBandReadBytes = uint64_t{4} << 20;

// size bytes at offset of the descriptor, however many calls that takes.
bool PreadAll(int fd, uint8_t* buffer, uint64_t offset, uint64_t size) {
  while (size > 0) {
    // Each call asks for at most 1 GiB. A return of zero (end of file) counts as failure, so a
    // range that runs past the end fails instead of coming back short.
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 30));
    const ssize_t got = pread(fd, buffer, ask, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

int CKvFileMemoWrapper::ReadAt(void* buffer, uint64_t offset, uint64_t size, bool noted) {
  if (size == 0) return KV_OK;
  if (buffer == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  // Keeping both within INT64_MAX lets offset plus size fit in off_t: offset INT64_MAX - 10 with
  // size 11 is refused.
  if (offset > uint64_t(INT64_MAX) || size > uint64_t(INT64_MAX) - offset)
    return KV_ERR_INVALID_DATA;
  // The byte array's position is restored afterwards, as a file's is never moved by pread.
  if (!m_bFile) return AtMemoryOffset(offset, [&] { return ReadMemory(buffer, size, nullptr); });
  const int fd = fileno(m_pFile->pFile);
  if (fd < 0) return KV_ERR_INVALID_DATA;
  // Writes through this stream are flushed as they are made, so the
  // descriptor sees what the stream holds.
  auto* bytes = static_cast<uint8_t*>(buffer);
  // A read one band would make goes straight to the descriptor: small reads
  // (chunk headers, searches) come by the thousand.
  if (size < 2 * kBandReadBytes) {
    if (!PreadAll(fd, bytes, offset, size)) return KV_ERR_INVALID_DATA;
    if (noted && m_pFile->record) m_pFile->record->Note(offset, bytes, size);
    return KV_OK;
  }
  // One thread per whole 4 MiB at most: a 20 MiB read gives byBytes 5, so no more than 5 threads
  // even when more are available.
  const uint64_t byBytes = size / kBandReadBytes;
  const auto threads =
      static_cast<uint32_t>(std::min<uint64_t>(kv::detail::GetMixThreadCount(), byBytes));
  // Atomic because the bands run at the same time; any one failing band fails the whole read.
  std::atomic<bool> failed{false};
  kv::detail::RunRowBands(size, kv::detail::RowBandCount(size, threads),
                          [&](uint32_t, kv::detail::RowBand band) {
                            // Each band reads its own slice at the matching file offset. pread
                            // leaves the shared descriptor offset alone, so the bands do not
                            // disturb one another or the stream.
                            if (!PreadAll(fd, bytes + band.first, offset + band.first,
                                          band.end - band.first))
                              failed = true;
                          });
  if (failed) return KV_ERR_INVALID_DATA;
  if (noted && m_pFile->record) m_pFile->record->Note(offset, bytes, size);
  return KV_OK;
}

int CKvFileMemoWrapper::Write(const void* data, uint64_t size, uint64_t* outWritten) {
  if (outWritten != nullptr) *outWritten = 0;
  if (size == 0) return KV_OK;
  if (data == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bReadOnly) return KV_ERR_NOT_WRITABLE;
  return m_bFile ? WriteStream(data, size, outWritten) : WriteMemory(data, size, outWritten);
}

int CKvFileMemoWrapper::WriteOnceAt(const void* data, uint64_t size, uint64_t offset) {
  if (size == 0) return KV_OK;
  if (data == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bReadOnly) return KV_ERR_NOT_WRITABLE;
  if (offset > uint64_t(INT64_MAX) || size > uint64_t(INT64_MAX) - offset)
    return KV_ERR_INVALID_DATA;
  if (!m_bFile) return AtMemoryOffset(offset, [&] { return WriteMemory(data, size, nullptr); });
  // What the stream holds goes first, so that the write lands after it.
  const int fd = fileno(m_pFile->pFile);
  if (fd < 0 || fflush(m_pFile->pFile) != 0) return KV_ERR_INVALID_DATA;
  ssize_t put;
  // Repeated only when interrupted before writing anything; a short write ends the loop and is
  // never followed by a second pwrite.
  do {
    put = pwrite(fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  return put >= 0 && static_cast<uint64_t>(put) == size ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvFileMemoWrapper::WriteStream(const void* data, uint64_t size, uint64_t* outWritten) {
  uint64_t written = 0;
  // The return code is not used: success is judged only by the count written.
  KV_WriteFile(m_pFile->pFile, data, size, &written, 0);
  // Pieces are tried only when the whole write moved nothing and is larger than one piece. A
  // refused 100 MiB write goes again as 32, 32, 32 and 4 MiB.
  if (written == 0 && size > kWritePiece) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (written < size) {
      const uint64_t piece = std::min(kWritePiece, size - written);
      uint64_t put = 0;
      KV_WriteFile(m_pFile->pFile, bytes + written, piece, &put, 0);
      written += put;
      // The first short piece ends the loop, and written reports the bytes that landed before it.
      if (put != piece) break;
    }
  }
  if (outWritten != nullptr) *outWritten = written;
  return written == size ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvFileMemoWrapper::Seek(int64_t offset, uint32_t origin) {
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bFile) return KV_SeekFile(m_pFile->pFile, offset, origin);
  int64_t base;
  switch (origin) {
    case KV_SEEK_BEGIN:
      base = 0;
      break;
    case KV_SEEK_CURRENT:
      base = static_cast<int64_t>(m_uiMemoryPos);
      break;
    case KV_SEEK_END:
      base = static_cast<int64_t>(m_pMemory->GetSize());
      break;
    default:
      return KV_ERR_FILE_SEEK;
  }
  // Only a position before the start is refused; one past the end is allowed and filled with zeros
  // by a later write. With 100 bytes, SEEK_END with -150 fails, while +20 gives position 120.
  if (offset < -base) return KV_ERR_FILE_SEEK;
  m_uiMemoryPos = static_cast<uint64_t>(base + offset);
  return KV_OK;
}

int CKvFileMemoWrapper::GetPos(uint64_t* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bFile) return KV_GetFilePos(m_pFile->pFile, out);
  *out = m_uiMemoryPos;
  return KV_OK;
}

int CKvFileMemoWrapper::GetSize(uint64_t* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bFile) return KV_GetFileSize(m_pFile->pFile, out);
  *out = m_pMemory->GetSize();
  return KV_OK;
}

int CKvFileMemoWrapper::SetEndOfFile() {
  if (!IsOpen()) return KV_ERR_INVALID_DATA;
  if (m_bReadOnly) return KV_ERR_NOT_WRITABLE;
  if (m_bFile) return KV_SetEndOfFile(m_pFile->pFile);
  // Extending fills with zero bytes, as a file does.
  if (!ExtendMemory(m_uiMemoryPos)) return KV_ERR_FILE_TRUNCATE;
  m_pMemory->SetSize(m_uiMemoryPos);
  return KV_OK;
}

int CKvFileMemoWrapper::ReadMemory(void* buffer, uint64_t size, uint64_t* outRead) {
  const uint64_t used = m_pMemory->GetSize();
  // A position at or past the end leaves nothing to read. With 100 bytes, position 90 and size 20,
  // 10 bytes are copied, the position becomes 100 and the call fails with outRead 10.
  const uint64_t available = m_uiMemoryPos < used ? used - m_uiMemoryPos : 0;
  const uint64_t count = std::min(size, available);
  if (count > 0)
    std::memcpy(buffer, static_cast<const uint8_t*>(m_pMemory->GetData()) + m_uiMemoryPos, count);
  m_uiMemoryPos += count;
  if (outRead != nullptr) *outRead = count;
  return count == size ? KV_OK : KV_ERR_INVALID_DATA;
}

bool CKvFileMemoWrapper::ExtendMemory(uint64_t end) {
  const uint64_t used = m_pMemory->GetSize();
  if (end <= used) return true;
  if (end > m_pMemory->GetAllocatedSize()) {
    // Success is judged by the allocated size after the call, not by anything PutData returns.
    m_pMemory->PutData(nullptr, end, 0, 2);
    if (end > m_pMemory->GetAllocatedSize()) return false;
  }
  // Only the bytes between the old size and end are zeroed; bytes already in use keep their
  // values.
  std::memset(static_cast<uint8_t*>(m_pMemory->GetBuffer(0)) + used, 0, end - used);
  m_pMemory->SetSize(end);
  return true;
}

int CKvFileMemoWrapper::WriteMemory(const void* data, uint64_t size, uint64_t* outWritten) {
  // Refuses a position plus size that would wrap past UINT64_MAX before the array is grown.
  if (m_uiMemoryPos > UINT64_MAX - size) return KV_ERR_INVALID_DATA;
  const uint64_t end = m_uiMemoryPos + size;
  if (!ExtendMemory(end)) return KV_ERR_INVALID_DATA;
  std::memcpy(static_cast<uint8_t*>(m_pMemory->GetBuffer(0)) + m_uiMemoryPos, data, size);
  m_uiMemoryPos = end;
  if (outWritten != nullptr) *outWritten = size;
  return KV_OK;
}
