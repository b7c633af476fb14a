/*
 * Computes the CRC-32 and Adler-32 of bytes with libdeflate, and digests a range read back through
 * a caller's reader in pieces of at most 1 MiB.
 */
#include "nd2/byte_digest.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "base/result_codes.h"

namespace kv::detail {

namespace {

// Bytes read back at a time.
constexpr uint64_t kReadPiece = uint64_t{1} << 20;

}  // namespace

void KvByteDigest::Add(const void* data, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Pieces of at most 2^30 bytes fit even a 32-bit size_t, so the cast cuts no length.
    const auto piece = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 30));
    m_crc = libdeflate_crc32(m_crc, bytes, piece);
    m_adler = libdeflate_adler32(m_adler, bytes, piece);
    bytes += piece;
    size -= piece;
  }
}

bool DigestOfRange(const KvRangeReader& readAt, uint64_t offset, uint64_t size, uint64_t* out) {
  std::vector<uint8_t> piece;
  try {
    // An empty range gets an empty buffer and the digest of no bytes, which is 1.
    piece.resize(static_cast<size_t>(std::min(kReadPiece, size)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  KvByteDigest digest;
  for (uint64_t done = 0; done < size;) {
    const uint64_t bytes = std::min<uint64_t>(piece.size(), size - done);
    if (readAt(piece.data(), offset + done, bytes) != KV_OK) return false;
    digest.Add(piece.data(), bytes);
    done += bytes;
  }
  *out = digest.Value();
  return true;
}

}  // namespace kv::detail
