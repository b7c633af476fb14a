#pragma once

#include <cstdint>

// Big-endian loads and stores of the fixed-width fields of JPEG 2000 boxes and
// code-stream markers, independent of the host's byte order.
namespace kv::detail {

inline uint16_t LoadBE16(const uint8_t* p) {
  return uint16_t(uint32_t(p[0]) << 8 | p[1]);
}

inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(LoadBE16(p)) << 16 | LoadBE16(p + 2);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace kv::detail
