/*
 * A growable byte block from KV_Realloc with a size within its allocation and a read offset.
 * PutData writes or appends, growing exactly or in increment steps; Seek and GetCurrentPtr work
 * within the size.
 */
#include "base/byte_array.h"

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"

// An increment of 0 becomes 1, so PutData's step count never divides by zero.
CKvByteArray::CKvByteArray(uint64_t increment) : m_increment(increment ? increment : 1) {}

CKvByteArray::CKvByteArray(const void* data, uint64_t size, uint64_t increment)
    : CKvByteArray(increment) {
  // With null data the block is allocated but the size stays 0.
  if (size == 0 || !Resize(size)) return;
  if (data) {
    std::memcpy(m_data, data, size_t(size));
    m_size = size;
  }
}

CKvByteArray::CKvByteArray(const CKvByteArray& other) : CKvByteArray(other.m_increment) {
  CopyFrom(other.m_data, other.m_size);
}

CKvByteArray& CKvByteArray::operator=(const CKvByteArray& other) {
  if (this == &other) return *this;
  // The block is released first, so a failed or empty copy leaves this array empty.
  Free();
  CopyFrom(other.m_data, other.m_size);
  return *this;
}

CKvByteArray::~CKvByteArray() {
  KV_Free(m_data);
}

void CKvByteArray::Free() {
  KV_FreeAndNull(&m_data);
  m_currentOffset = m_size = m_allocated = 0;
  if (m_increment == 0) m_increment = 1;
}

void CKvByteArray::CopyFrom(const void* data, uint64_t size) {
  if (size == 0 || !Resize(size)) return;
  std::memcpy(m_data, data, size_t(size));
  m_size = size;
}

bool CKvByteArray::Resize(uint64_t allocated) {
  void* block = KV_Realloc(m_data, allocated, 0);
  if (!block) return false;
  m_data = block;
  m_allocated = allocated;
  return true;
}

int CKvByteArray::PutData(const void* data, uint64_t size, uint32_t where, uint32_t grow) {
  // PUT_APPEND writes after the current bytes; any other value writes from offset 0, replacing
  // them.
  const uint64_t base = where == PUT_APPEND ? m_size : 0;
  // Bytes taken from this array's own block are found again after it moves.
  const auto* block = static_cast<const char*>(m_data);
  const auto* source = static_cast<const char*>(data);
  const bool own = source && block && source >= block && source < block + m_allocated;
  const uint64_t ownOffset = own ? uint64_t(source - block) : 0;
  int result = KV_OK;
  if (m_allocated - base < size && grow != GROW_NONE) {
    // Sizes past 64 bits can never be allocated: they count as failed growth.
    uint64_t target = 0;
    bool fits = base <= UINT64_MAX - size;
    if (fits && grow == GROW_STEPWISE) {
      // Growth rounds up to whole increments beyond the allocation: allocated 10, increment 8,
      // base 10, size 5 gives (15 - 10) / 8 + 1 = 1 step, a target of 18.
      const uint64_t steps = (base + size - m_allocated) / m_increment + 1;
      fits = steps <= (UINT64_MAX - m_allocated) / m_increment;
      target = fits ? m_allocated + steps * m_increment : 0;
    } else if (fits) {
      target = base + size;
    }
    if (!fits || !Resize(target)) result = KV_ERR_NO_MEMORY;
  }
  // Null data only reserves room; the size stays and the growth result is returned.
  if (!data) return result;
  if (own) source = static_cast<const char*>(m_data) + ownOffset;
  const uint64_t room = m_allocated - base;
  // Without room only what fits is written: partly returns KV_ERR_NO_MORE, nothing
  // KV_ERR_INVALID_DATA.
  uint64_t n = room < size ? room : size;
  if (own && n > m_allocated - ownOffset) n = m_allocated - ownOffset;
  if (n) std::memmove(static_cast<char*>(m_data) + base, source, size_t(n));
  m_size = base + n;
  if (size > 0 && n == 0) return KV_ERR_INVALID_DATA;
  if (n < size) return KV_ERR_NO_MORE;
  return result;
}

void* CKvByteArray::GetBuffer(uint64_t newSize) {
  if (newSize != 0 && newSize <= m_allocated) m_size = newSize;
  return m_data;
}

void CKvByteArray::SetSize(uint64_t size) {
  if (size <= m_allocated) m_size = size;
}

int CKvByteArray::Seek(uint64_t offset) {
  if (offset > m_size) return KV_ERR_ARGUMENT;
  m_currentOffset = offset;
  return KV_OK;
}

uint64_t CKvByteArray::GetCurrentOffset() const {
  // An offset left past a size shrunk later reads as 0.
  return m_currentOffset <= m_size ? m_currentOffset : 0;
}

void* CKvByteArray::GetCurrentPtr() const {
  return static_cast<char*>(m_data) + GetCurrentOffset();
}

bool CKvByteArray::operator==(const CKvByteArray& other) const {
  // Allocation, increment and offset do not count.
  return m_size == other.m_size &&
         (m_size == 0 || std::memcmp(m_data, other.m_data, size_t(m_size)) == 0);
}
