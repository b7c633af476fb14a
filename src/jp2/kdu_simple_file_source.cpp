/*
 * Serves code-stream bytes from a file or from a byte array, whichever was set last, because
 * setting either one first clears both through close. Each method tries the file first and falls
 * back to the array. File positions are counted from where the file stood when it was handed over,
 * while the array's own offset is the read position.
 */
#include "jp2/kdu_simple_file_source.h"

#include <algorithm>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/file_io.h"

void kdu_simple_file_source::set_file(FILE* f) {
  close();
  file = f;
  uint64_t here = 0;
  // The origin is the position the file had when handed over, or 0 if that position cannot be
  // read. For a file given at byte 512, seek(0) goes to 512 and get_pos reports 0 there.
  file_origin = file != nullptr && KV_GetFilePos(file, &here) == KV_OK ? int64_t(here) : 0;
}

void kdu_simple_file_source::set_byte_array(CKvByteArray* data) {
  close();
  m_byte_array = data;
  // Rewinding makes reads start at the array's first byte, whatever offset it held before.
  if (m_byte_array != nullptr) m_byte_array->Seek(0);
}

bool kdu_simple_file_source::close() {
  if (file != nullptr) KV_CloseFile(file);
  file = nullptr;
  file_origin = 0;
  m_byte_array = nullptr;
  return true;
}

int32_t kdu_simple_file_source::get_capabilities() {
  // Seeking is offered only while a file or an array is set.
  return has_data() ? KDU_SOURCE_CAP_SEQUENTIAL | KDU_SOURCE_CAP_SEEKABLE
                    : KDU_SOURCE_CAP_SEQUENTIAL;
}

int32_t kdu_simple_file_source::read(uint8_t* buffer, int32_t n) {
  if (buffer == nullptr || n <= 0) return 0;
  if (file != nullptr) {
    uint64_t got = 0;
    KV_ReadFile(file, buffer, uint64_t(n), &got);
    return int32_t(got);
  }
  if (m_byte_array == nullptr) return 0;
  const uint64_t offset = m_byte_array->GetCurrentOffset();
  const uint64_t size = m_byte_array->GetSize();
  // The count is clamped to what is left. At offset 90 of 100 bytes, a request for 32 gives 10; an
  // offset at or past the end gives 0.
  const uint64_t count = offset < size ? std::min<uint64_t>(uint64_t(n), size - offset) : 0;
  if (count == 0) return 0;
  memcpy(buffer, static_cast<const uint8_t*>(m_byte_array->GetData()) + offset, size_t(count));
  m_byte_array->Seek(offset + count);
  return int32_t(count);
}

bool kdu_simple_file_source::seek(int64_t offset) {
  if (offset < 0) return false;
  // The guard keeps file_origin plus offset from overflowing before the absolute seek.
  if (file != nullptr)
    return offset <= INT64_MAX - file_origin &&
           KV_SeekFile(file, file_origin + offset, KV_SEEK_BEGIN) == KV_OK;
  if (m_byte_array == nullptr) return false;
  // Past the end the array stays at its end: reads there find nothing.
  return m_byte_array->Seek(std::min<uint64_t>(uint64_t(offset), m_byte_array->GetSize())) == KV_OK;
}

int64_t kdu_simple_file_source::get_pos() {
  if (file != nullptr) {
    uint64_t here = 0;
    // Subtracting the origin gives positions in the same terms that seek takes. The result is -1
    // when the file layer cannot report a position.
    return KV_GetFilePos(file, &here) == KV_OK ? int64_t(here) - file_origin : -1;
  }
  return m_byte_array != nullptr ? int64_t(m_byte_array->GetCurrentOffset()) : -1;
}

int64_t kdu_simple_file_source::get_remaining_bytes() {
  if (file != nullptr) {
    uint64_t size = 0, here = 0;
    if (KV_GetFileSize(file, &size) != KV_OK || KV_GetFilePos(file, &here) != KV_OK) return -1;
    // Remaining bytes are measured from the absolute position, so no origin is needed. The result
    // is -1 when the size or the position cannot be read.
    return here < size ? int64_t(size - here) : 0;
  }
  // With nothing set this gives 0, where get_pos gives -1.
  if (m_byte_array == nullptr) return 0;
  const uint64_t offset = m_byte_array->GetCurrentOffset(), size = m_byte_array->GetSize();
  return offset < size ? int64_t(size - offset) : 0;
}
