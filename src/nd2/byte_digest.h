#pragma once

#include <cstdint>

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

}  // namespace kv::detail
