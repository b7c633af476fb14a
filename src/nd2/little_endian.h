#pragma once

#include <cstdint>
#include <cstring>

// Little-endian loads and stores of the fixed-width fields of ND2 files,
// independent of the host's byte order.
namespace kv::detail {

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t LoadLE64(const uint8_t* p) {
  return uint64_t(LoadLE32(p)) | uint64_t(LoadLE32(p + 4)) << 32;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
  StoreLE32(p, uint32_t(v));
  StoreLE32(p + 4, uint32_t(v >> 32));
}

inline double LoadLEDouble(const uint8_t* p) {
  const uint64_t bits = LoadLE64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void StoreLEDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreLE64(p, bits);
}

}  // namespace kv::detail
