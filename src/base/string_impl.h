#pragma once

// Internal helpers of the string classes: what differs between the two
// character widths, and a scratch block for copies of text.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "base/kv_string.h"
#include "base/memory.h"
#include "base/text_locale.h"

namespace kv::detail {

template <typename Ch>
struct CharOps;

template <>
struct CharOps<wchar_t> {
  static wchar_t Lower(wchar_t c) { return wchar_t(towlower_l(wint_t(c), TextLocale())); }
  static wchar_t Upper(wchar_t c) { return wchar_t(towupper_l(wint_t(c), TextLocale())); }
  static int Compare(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
  static int CompareNoCase(const wchar_t* a, const wchar_t* b) { return KV_WcsICmp(a, b); }
  // Same contract as vswprintf: -1 when the output does not fit or fails.
  static int FormatV(wchar_t* dst, size_t size, const wchar_t* format, std::va_list args) {
    return std::vswprintf(dst, size, format, args);
  }
};

template <>
struct CharOps<char> {
  // Bytes are mapped as ASCII: in UTF-8 no byte above 7F is a letter.
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
  static int Compare(const char* a, const char* b) { return std::strcmp(a, b); }
  static int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
      const int ca = static_cast<unsigned char>(Lower(*a));
      const int cb = static_cast<unsigned char>(Lower(*b));
      if (ca != cb || ca == 0) return ca - cb;
    }
  }
  static int FormatV(char* dst, size_t size, const char* format, std::va_list args) {
    return std::vsnprintf(dst, size, format, args);
  }
};

inline int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// A block from KV_Alloc released when it goes out of scope.
template <typename T>
class ScratchBlock {
 public:
  explicit ScratchBlock(uint64_t count)
      : m_p(static_cast<T*>(KV_Alloc(KV_ALLOC_ZERO, (count + 1) * sizeof(T)))) {}
  ~ScratchBlock() { KV_Free(m_p); }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  T* get() const { return m_p; }

 private:
  T* m_p;
};

// A private copy of n characters of text (0-terminated), for operations whose
// source lies in the block they are about to change.
template <typename Ch>
class TextCopy : public ScratchBlock<Ch> {
 public:
  TextCopy(const Ch* text, uint64_t n) : ScratchBlock<Ch>(n) {
    if (this->get() && n) std::memcpy(this->get(), text, n * sizeof(Ch));
  }
};

// Text of the other width converted (wide to UTF-8 or UTF-8 to wide); null
// when out of memory. Its length is measured after the conversion.
template <typename Ch>
class ConvertedText {
 public:
  template <typename Oc>
  explicit ConvertedText(const Oc* text)
      : m_count(Convert(text, nullptr, KV_COUNT_ONLY)), m_block(m_count) {
    if (m_block.get()) Convert(text, m_block.get(), m_count);
  }
  const Ch* get() const { return m_block.get(); }

 private:
  static uint32_t Convert(const char* t, wchar_t* d, uint32_t n) {
    return KV_MbsToWcs(t, -1, d, n);
  }
  static uint32_t Convert(const wchar_t* t, char* d, uint32_t n) {
    return KV_WcsToMbs(t, -1, d, n);
  }

  uint32_t m_count;
  ScratchBlock<Ch> m_block;
};

}  // namespace kv::detail
