/*
 * Stores and loads 32- and 64-bit integers one byte at a time, least significant first, so stored
 * blocks have the same layout on any host. Doubles pass through their exact bit pattern with
 * DoubleBits and BitsDouble. For example, PutLE32 of 0x11223344 writes the bytes 44 33 22 11.
 */
#pragma once

#include <bit>
#include <cstdint>

// Little-endian values in stored blocks, whatever the host's byte order.
namespace kv::detail {

inline void PutLE32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutLE64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLE32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
  return v;
}

inline uint64_t GetLE64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(in[i]) << (8 * i);
  return v;
}

inline uint64_t DoubleBits(double d) { return std::bit_cast<uint64_t>(d); }
inline double BitsDouble(uint64_t bits) { return std::bit_cast<double>(bits); }

}  // namespace kv::detail
