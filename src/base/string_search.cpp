// Searching and extracting substrings.

#include <string_view>

#include "base/failure.h"
#include "base/string_impl.h"
#include "base/string_locks.h"

namespace kv::detail {

template <typename Ch, typename Self>
int KvString<Ch, Self>::Find(Ch ch, int start) const {
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  // An empty string gives -1 for every start.
  if (start < 0 || start >= length) return -1;
  for (int i = start; i < length; ++i)
    if (m_pData[i] == ch) return i;
  return -1;
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::ReverseFind(Ch ch, int start) const {
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  // A negative start searches back from the last character; in a 5-character string, start -1
  // scans indices 4 down to 0.
  if (start < 0) start = length - 1;
  if (start >= length) return -1;
  for (int i = start; i >= 0; --i)
    if (m_pData[i] == ch) return i;
  return -1;
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::FindOneOf(const Ch* set, int start) const {
  // A null or empty set matches nothing.
  if (!set || !*set) return -1;
  const std::basic_string_view<Ch> chars(set);
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  if (start < 0 || start >= length) return -1;
  for (int i = start; i < length; ++i)
    if (chars.find(m_pData[i]) != chars.npos) return i;
  return -1;
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::Find(const Ch* text, int start) const {
  if (!text || !*text) return -1;
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  if (start < 0 || start >= length) return -1;
  // The result counts from the beginning of the string, not from start: "abcabc".Find("bc", 2)
  // gives 4.
  const size_t at = std::basic_string_view<Ch>(m_pData, size_t(length)).find(text, size_t(start));
  return at == std::basic_string_view<Ch>::npos ? -1 : int(at);
}

// A lower-cased copy; case mapping keeps the length, so positions found in it
// are positions in this string.
template <typename Ch, typename Self>
Self KvString<Ch, Self>::Lowered() const {
  // MakeLower makes the copy private before changing it, so this string itself is never changed.
  Self copy(self());
  copy.MakeLower();
  return copy;
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::FindNoCase(const Ch* text, int start) const {
  // Both the text and this string are lowered, so the search ignores case as far as CharOps::Lower
  // maps it.
  Self needle(text);
  needle.MakeLower();
  return Lowered().Find(needle.GetString(), start);
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::FindNoCase(Ch ch, int start) const {
  return Lowered().Find(CharOps<Ch>::Lower(ch), start);
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::ReverseFindNoCase(Ch ch, int start) const {
  return Lowered().ReverseFind(CharOps<Ch>::Lower(ch), start);
}

template <typename Ch, typename Self>
Self KvString<Ch, Self>::Mid(int start, int count) const {
  if (start < 0) {
    PrintFailure();
    return Self();
  }
  LockGuard stringLock(StringLock());
  const int64_t length = m_pBuffer->uiLength;
  // A start past the end, a zero count or an empty source gives an empty string.
  if (length == 0 || count == 0 || start >= length) return Self();
  int64_t n = length - start;
  // A negative count, or one past the end, takes the rest: "abcdef".Mid(2, 3) gives "cde", and
  // Mid(4, 10) gives "ef".
  if (count > 0 && count < n) n = count;
  Self result{int(n)};
  result.AppendChars(m_pData + start, uint32_t(n));
  return result;
}

template <typename Ch, typename Self>
Self KvString<Ch, Self>::Left(int count) const {
  LockGuard stringLock(StringLock());
  // A count of at least the length gives a copy of the whole string.
  return int(m_pBuffer->uiLength) > count ? Mid(0, count) : Self(self());
}

template <typename Ch, typename Self>
Self KvString<Ch, Self>::Right(int count) const {
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  // Otherwise the last count characters come from Mid, so "abcdef".Right(2) is Mid(4, 2), which
  // gives "ef".
  if (length <= count) return Self(self());
  // A negative count starts past the end and gives an empty string.
  return count < 0 ? Self() : Mid(length - count, count);
}

// Explicit instantiation for both widths, since these member definitions live in this file.
template class KvString<wchar_t, CKvStringW>;
template class KvString<char, CKvStringA>;

}  // namespace kv::detail
