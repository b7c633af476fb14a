#pragma once

#include <cstdint>

// The shared, reference-counted character block behind CKvStringW and
// CKvStringA. Copies of a string share one body; the first edit of a shared
// body gives the editing string its own copy.
template <typename Ch>
struct SKvStrBuffT {
  uint32_t uiLength = 0;    // characters, the terminating 0 not counted
  uint32_t uiCapacity = 0;  // characters the block can hold (2^k - 1, k >= 4)
  int32_t iRefCount = 1;    // strings sharing the body
  Ch* pData = nullptr;      // the block: characters and a terminating 0

  // Grows the block to hold at least minChars characters (capacities 15, 31,
  // 63, ...). On failure the body keeps its block and text and false is
  // returned, so no edit ever writes through a missing block.
  bool Reserve(int64_t minChars);

  // A new private body (count 1) with the text and capacity of source, grown
  // to at least minChars; null when out of memory.
  static SKvStrBuffT* Copy(const SKvStrBuffT& source, int64_t minChars = 0);

  // A new private body grown to minChars; null when out of memory.
  static SKvStrBuffT* Create(int64_t minChars);

  // The body shared by every empty string of this width: capacity 15, never
  // written and never freed (it outlives static destruction).
  static SKvStrBuffT* Empty();

  // Frees the block and deletes the body.
  void Release();
};

using SKvStrBuffW = SKvStrBuffT<wchar_t>;
using SKvStrBuffA = SKvStrBuffT<char>;

namespace kv::detail {
// Longest text a string may hold; indexes and counts are int.
constexpr int64_t kMaxStringChars = (int64_t{1} << 30) - 1;
}  // namespace kv::detail
