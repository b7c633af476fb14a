#pragma once

// Helpers for the owned arrays and fixed-size texts of the metadata records.

#include <cstdint>
#include <cwchar>
#include <new>

#include "base/kv_string.h"
#include "base/memory.h"

namespace kv::detail {

// Upper bound on any array that a record reader sizes from stored data, on
// top of the bound given by the entries really stored.
constexpr uint32_t kMaxStoredItems = 1u << 24;

// A zero-filled block of n elements from the library allocator; null for 0
// or when out of memory (also when the byte size would overflow).
template <typename T>
T* AllocZeroed(uint64_t n) {
  if (n == 0 || n > UINT64_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(KV_Alloc(KV_ALLOC_ZERO, n * sizeof(T)));
}

// A copy of n plain elements; null for 0 elements, a null source or no memory.
template <typename T>
T* DupArray(const T* src, uint64_t n) {
  if (!src) return nullptr;
  T* out = AllocZeroed<T>(n);
  if (out)
    for (uint64_t i = 0; i < n; ++i) out[i] = src[i];
  return out;
}

template <typename T>
void FreeArray(T*& p) {
  KV_Free(p);
  p = nullptr;
}

// Arrays of texts: n empty texts (null for 0 or no memory), a copy of n
// texts, and release.
CKvStringW* NewTexts(uint32_t n);
CKvStringW* DupTexts(const CKvStringW* src, uint32_t n);
void DeleteTexts(CKvStringW*& texts);

// Stores text into a fixed array of N characters, cut to N - 1 and
// terminated. A null text stores an empty one.
template <size_t N>
void StoreFixedText(wchar_t (&dst)[N], const wchar_t* text) {
  size_t i = 0;
  if (text)
    for (; i + 1 < N && text[i]; ++i) dst[i] = text[i];
  dst[i] = 0;
}

// Equality of two fixed arrays of N characters, up to the first terminator.
template <size_t N>
bool FixedTextEqual(const wchar_t (&a)[N], const wchar_t (&b)[N]) {
  return std::wcsncmp(a, b, N) == 0;
}

// Element i of an optional array; a missing array reads as zeros.
template <typename T>
T ElementOrZero(const T* array, uint32_t i) {
  return array ? array[i] : T{};
}

}  // namespace kv::detail
