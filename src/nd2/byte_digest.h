#pragma once

#include <cstdint>
#include <functional>

namespace kv::detail {

// A running digest of bytes in the order they are added: CRC-32 and
// Adler-32 side by side. It tells whether bytes read back are the bytes
// that were read or written before, which a cut or an overwrite from
// outside changes; it is no defence against a forger.
class KvByteDigest {
 public:
  void Add(const void* data, uint64_t size);
  uint64_t Value() const { return (uint64_t{m_crc} << 32) | m_adler; }

 private:
  uint32_t m_crc = 0;
  uint32_t m_adler = 1;
};

// Reads size bytes at offset into buffer: 0 only when all of them came.
using KvRangeReader = std::function<int(void* buffer, uint64_t offset, uint64_t size)>;

// The digest (KvByteDigest::Value) of size bytes at offset as readAt reads
// them, a piece at a time; false when a read fails or no room for a piece
// can be had.
bool DigestOfRange(const KvRangeReader& readAt, uint64_t offset, uint64_t size, uint64_t* out);

}  // namespace kv::detail
