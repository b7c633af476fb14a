#include "nd2/byte_digest.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>

namespace kv::detail {

void KvByteDigest::Add(const void* data, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 30));
    m_crc = libdeflate_crc32(m_crc, bytes, piece);
    m_adler = libdeflate_adler32(m_adler, bytes, piece);
    bytes += piece;
    size -= piece;
  }
}

}  // namespace kv::detail
