#pragma once

#include "base/memory.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Bitmap word helpers shared by the range mask's source files.
namespace kv::detail {

inline uint64_t WordsFor(uint32_t size) {
  return (static_cast<uint64_t>(size) + 63) / 64;
}

// Zero-filled words; null for 0 words or when out of memory.
inline uint64_t* AllocWords(uint64_t n) {
  return static_cast<uint64_t*>(KV_Alloc(KV_ALLOC_ZERO, n * sizeof(uint64_t)));
}

inline uint64_t* DupWords(const uint64_t* words, uint64_t n) {
  uint64_t* copy = AllocWords(n);
  if (copy) std::memcpy(copy, words, n * sizeof(uint64_t));
  return copy;
}

// The low n bits set (n = 0 .. 64).
inline uint64_t BitsBelow(uint32_t n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// A new bitmap of size bits with bit i set where marked (i) holds; null for
// size 0 or when out of memory.
template <typename Marked>
uint64_t* BuildWords(uint32_t size, Marked marked) {
  uint64_t* words = AllocWords(WordsFor(size));
  if (words)
    for (uint64_t i = 0; i < size; ++i)
      if (marked(i)) words[i >> 6] |= uint64_t{1} << (i & 63);
  return words;
}

inline uint32_t CountBits(uint64_t w) {
  return static_cast<uint32_t>(std::popcount(w));
}
inline uint32_t LowestBit(uint64_t w) {
  return static_cast<uint32_t>(std::countr_zero(w));
}
inline uint32_t HighestBit(uint64_t w) {
  return 63 - static_cast<uint32_t>(std::countl_zero(w));
}

}  // namespace kv::detail
