// Comparing strings and copying them out into caller buffers.

#include <cstring>
#include <cwctype>

#include "base/string_impl.h"
#include "base/string_locks.h"
#include "base/utf8_codec.h"

int KV_WcsICmp(const wchar_t* a, const wchar_t* b) {
  const locale_t locale = kv::detail::TextLocale();
  auto lowered = [locale](wchar_t c) {
    return iswupper_l(wint_t(c), locale) ? wchar_t(towlower_l(wint_t(c), locale)) : c;
  };
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    const wchar_t la = lowered(*a);
    const wchar_t lb = lowered(*b);
    if (la != lb || la == 0) return int(la) - int(lb);
  }
}

namespace kv::detail {

namespace {

template <typename Ch>
const Ch* OrEmpty(const Ch* text) {
  static constexpr Ch kEmpty[1] = {0};
  return text ? text : kEmpty;
}

// Copies at most dstSize - 1 units of the n at src and a terminating 0;
// narrow output is never cut inside a UTF-8 sequence.
template <typename Out>
uint32_t CopyOut(const Out* src, size_t n, Out* dst, uint32_t dstSize) {
  size_t count = n < size_t{dstSize} - 1 ? n : size_t{dstSize} - 1;
  if constexpr (std::is_same_v<Out, char>) count = Utf8CutPoint(src, n, count);
  std::memcpy(dst, src, count * sizeof(Out));
  dst[count] = 0;
  return uint32_t(count);
}

template <typename Out, typename Ch>
uint32_t CopyConverted(const Ch* text, Out* dst, uint32_t dstSize) {
  if (!dst || dstSize == 0) return 0;
  if constexpr (std::is_same_v<Out, Ch>) {
    return CopyOut(text, size_t(TextLength(text)), dst, dstSize);
  } else {
    ConvertedText<Out> converted(text);
    if (!converted.get()) {
      dst[0] = 0;
      return 0;
    }
    return CopyOut(converted.get(), size_t(TextLength(converted.get())), dst, dstSize);
  }
}

}  // namespace

template <typename Ch, typename Self>
int KvString<Ch, Self>::Compare(const Ch* text) const {
  LockGuard stringLock(StringLock());
  return Sign(CharOps<Ch>::Compare(m_pData, OrEmpty(text)));
}

// Both strings are read under the string lock, which every edit and
// assignment also holds, so neither body changes during the comparison.
template <typename Ch, typename Self>
int KvString<Ch, Self>::Compare(const KvString& other) const {
  LockGuard stringLock(StringLock());
  return Sign(CharOps<Ch>::Compare(m_pData, other.m_pData));
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::CompareNoCase(const Ch* text) const {
  LockGuard stringLock(StringLock());
  return Sign(CharOps<Ch>::CompareNoCase(m_pData, OrEmpty(text)));
}

template <typename Ch, typename Self>
uint32_t KvString<Ch, Self>::CopyToBuffer(wchar_t* dst, uint32_t dstSize) const {
  LockGuard stringLock(StringLock());
  return CopyConverted(m_pData, dst, dstSize);
}

template <typename Ch, typename Self>
uint32_t KvString<Ch, Self>::CopyToBuffer(char* dst, uint32_t dstSize) const {
  LockGuard stringLock(StringLock());
  return CopyConverted(m_pData, dst, dstSize);
}

template class KvString<wchar_t, CKvStringW>;
template class KvString<char, CKvStringA>;

}  // namespace kv::detail
