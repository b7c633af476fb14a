/*
 * Converts wide text to UTF-8 and back, one character at a time, through WriteUtf8 and ReadUtf8 of
 * base/utf8_codec.h. Both directions share one shape. A null source yields empty output. With
 * KV_COUNT_ONLY as dstSize, the functions only count the units needed, capped at KV_COUNT_ONLY - 1
 * so the result never reads as count mode. Otherwise output stops at dstSize and is 0-terminated.
 */
#include "base/width_convert.h"

#include <cstring>
#include <cwchar>

#include "base/utf8_codec.h"

namespace {

size_t SourceLength(const wchar_t* src, int srcLen) {
  size_t n = srcLen < 0 ? std::wcslen(src) : size_t(srcLen);
  return n;
}

}  // namespace

uint32_t KV_WcsToMbs(const wchar_t* src, int srcLen, char* dst, uint32_t dstSize) {
  const bool countOnly = dstSize == KV_COUNT_ONLY;
  if (!src) {
    if (!countOnly && dst) dst[0] = 0;
    return countOnly ? 0 : dstSize;
  }
  const size_t n = SourceLength(src, srcLen);
  uint64_t used = 0;
  char bytes[4];
  // An embedded 0 ends the text even when srcLen reaches further.
  for (size_t i = 0; i < n && src[i] != 0; ++i) {
    size_t len = kv::detail::WriteUtf8(uint32_t(src[i]), bytes);
    if (countOnly) {
      used += len ? len : 1;
      continue;
    }
    if (used >= dstSize) break;
    // Example: dstSize 3, and the text is "a" followed by a three-byte character. After 'a', two
    // bytes remain, so the character becomes '?', which leaves one byte for a following ASCII
    // character.
    if (len == 0 || len > dstSize - used) {
      bytes[0] = '?';
      len = 1;
    }
    std::memcpy(dst + used, bytes, len);
    used += len;
  }
  if (countOnly) return used < KV_COUNT_ONLY ? uint32_t(used) : KV_COUNT_ONLY - 1;
  if (dst) dst[used] = 0;
  return dstSize;
}

uint32_t KV_MbsToWcs(const char* src, int srcLen, wchar_t* dst, uint32_t dstSize) {
  const bool countOnly = dstSize == KV_COUNT_ONLY;
  if (!src) {
    if (!countOnly && dst) dst[0] = 0;
    return countOnly ? 0 : dstSize;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  const size_t n = srcLen < 0 ? std::strlen(src) : strnlen(src, size_t(srcLen));
  uint64_t count = 0;
  size_t i = 0;
  while (i < n && (countOnly || count < dstSize)) {
    uint32_t cp;
    bool valid;
    const size_t taken = kv::detail::ReadUtf8(s + i, n - i, &cp, &valid);
    // An undecodable byte becomes one '?' and only that byte is stepped over.
    const size_t step = valid ? taken : 1;
    if (!countOnly) dst[count] = valid ? wchar_t(cp) : L'?';
    ++count;
    i += step;
  }
  if (countOnly) return count < KV_COUNT_ONLY ? uint32_t(count) : KV_COUNT_ONLY - 1;
  if (dst) dst[count] = 0;
  return dstSize;
}
