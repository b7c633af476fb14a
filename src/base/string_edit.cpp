// Editing operations: insert, delete, replace, remove, trim, case.

#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "base/result_codes.h"
#include "base/string_impl.h"
#include "base/string_locks.h"

namespace kv::detail {

// Inserts at most count characters of text (all of it for a negative count) before pos. A pos
// equal to the length appends; a pos outside 0..length prints the failure and changes nothing.
template <typename Ch, typename Self>
Self& KvString<Ch, Self>::Insert(const Ch* text, int pos, int count) {
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  if (pos < 0 || pos > length) {
    PrintFailure();
    return self();
  }
  // The count stops at count, at the terminator of text or at kMaxStringChars, so count may exceed
  // the text's real length; with "abc", Insert("XY", 1) gives n 2 and "aXYbc".
  int n = 0;
  if (text)
    while ((count < 0 || n < count) && text[n] && n < kMaxStringChars) ++n;
  if (n == 0) return self();
  // Built in a new string, so text may lie inside this string's block.
  Self result(ReserveFor(length, n));
  result.AppendChars(m_pData, uint32_t(pos));
  result.AppendChars(text, uint32_t(n));
  result.AppendChars(m_pData + pos, uint32_t(length - pos));
  return *this = result;
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::Delete(int pos, int count) {
  if (pos < 0) {
    PrintFailure();
    return self();
  }
  LockGuard stringLock(StringLock());
  const int64_t length = m_pBuffer->uiLength;
  if (pos >= length) return Empty();
  // A negative count, or one that reaches the end, cuts the string at pos instead of moving
  // characters.
  if (count < 0 || pos + int64_t{count} >= length) {
    Truncate(pos);
    return self();
  }
  if (count == 0 || !MakePrivate()) return self();
  // The move includes the terminator: in "abcdef", Delete(1, 2) moves 6 - 1 - 2 + 1 = 4 units
  // ("def" and its 0) to index 1, leaving "adef".
  std::memmove(m_pData + pos, m_pData + pos + count, size_t(length - pos - count + 1) * sizeof(Ch));
  m_pBuffer->uiLength = uint32_t(length - count);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::Replace(int pos, int count, const Ch* text) {
  LockGuard stringLock(StringLock());
  const int64_t length = m_pBuffer->uiLength;
  // The range must lie inside the string and hold at least one character.
  if (count < 1 || pos < 0 || pos + int64_t{count} > length) {
    PrintFailure();
    return self();
  }
  const int64_t n = TextLength(text);
  // The edit changes the block text may lie in: work from a copy.
  TextCopy<Ch> copy(text, uint64_t(n));
  if (!copy.get()) return self();
  // Equal lengths are overwritten in place; otherwise the range is deleted and the copy is
  // inserted at pos, so an empty text just deletes the range.
  if (n == count) {
    if (MakePrivate()) std::memcpy(m_pData + pos, copy.get(), size_t(n) * sizeof(Ch));
    return self();
  }
  Delete(pos, count);
  return Insert(copy.get(), pos, int(n));
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::Replace(const Ch* oldText, const Ch* newText, bool caseSensitive) {
  const int64_t oldLength = TextLength(oldText);
  if (oldLength == 0) return 0;
  const int64_t newLength = TextLength(newText);
  LockGuard stringLock(StringLock());
  const int length = int(m_pBuffer->uiLength);
  // Searching a lower-cased copy gives positions in this string too.
  const Self lowered = caseSensitive ? Self() : Lowered();
  Self oldLowered(oldText);
  oldLowered.MakeLower();
  auto next = [&](int from) {
    return caseSensitive ? Find(oldText, from) : lowered.Find(oldLowered.GetString(), from);
  };
  Self result(length);
  int count = 0;
  int last = 0;
  // Each search resumes after the previous match, so matches never overlap: in "aaa", replacing
  // "aa" with "b" matches only at 0 and gives "ba" with count 1.
  for (int p = next(0); p >= 0; p = next(last)) {
    result.AppendChars(m_pData + last, uint32_t(p - last));
    result.AppendChars(newText, uint32_t(newLength));
    last = p + int(oldLength);
    ++count;
  }
  // Without a match the string is left untouched.
  if (count == 0) return 0;
  result.AppendChars(m_pData + last, uint32_t(length - last));
  *this = result;
  return count;
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::Remove(Ch ch) {
  LockGuard stringLock(StringLock());
  const uint32_t length = m_pBuffer->uiLength;
  const std::basic_string_view<Ch> chars(m_pData, length);
  // When ch does not occur the string is not made private. Otherwise the kept characters are
  // packed to the front, so "a-b-c" becomes "abc" and 2 is returned.
  if (chars.find(ch) == chars.npos || !MakePrivate()) return 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < length; ++i)
    if (m_pData[i] != ch) m_pData[kept++] = m_pData[i];
  m_pData[kept] = 0;
  m_pBuffer->uiLength = kept;
  return int(length - kept);
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::TrimLeft(const Ch* set) {
  // Without a set only spaces are skipped, not tabs or line ends.
  static constexpr Ch kSpace[2] = {Ch(' '), 0};
  const std::basic_string_view<Ch> chars(set ? set : kSpace);
  LockGuard stringLock(StringLock());
  const uint32_t length = m_pBuffer->uiLength;
  uint32_t skip = 0;
  while (skip < length && chars.find(m_pData[skip]) != chars.npos) ++skip;
  if (skip == 0 || !MakePrivate()) return self();
  // Moves the rest and its terminator to the front; skip may equal the length, which leaves an
  // empty string.
  std::memmove(m_pData, m_pData + skip, size_t(length - skip + 1) * sizeof(Ch));
  m_pBuffer->uiLength = length - skip;
  return self();
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::SetAt(int index, Ch ch) {
  LockGuard stringLock(StringLock());
  const uint32_t length = m_pBuffer->uiLength;
  // Only an existing character may be set; an index equal to the length is rejected too.
  if (index < 0 || uint32_t(index) >= length) return KV_ERR_INDEX;
  if (!MakePrivate()) return KV_ERR_NO_MEMORY;
  m_pData[index] = ch;
  // Storing a 0 cuts the string there.
  if (ch == 0) m_pBuffer->uiLength = uint32_t(index);
  return KV_OK;
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::MakeUpper() {
  LockGuard stringLock(StringLock());
  if (!MakePrivate()) return self();
  // MakePrivate runs before any write, so strings sharing the old body keep their case; narrow
  // strings change only ASCII letters.
  for (Ch* p = m_pData; *p; ++p) *p = CharOps<Ch>::Upper(*p);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::MakeLower() {
  LockGuard stringLock(StringLock());
  if (!MakePrivate()) return self();
  for (Ch* p = m_pData; *p; ++p) *p = CharOps<Ch>::Lower(*p);
  return self();
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::AddBackslash() {
  // The lock is recursive, so GetLastChar and Append can lock again, and the check and the append
  // stay one step for other threads.
  LockGuard stringLock(StringLock());
  if (GetLastChar() != Ch('\\')) Append(Ch('\\'));
}

// Explicit instantiation for both widths, since these member definitions live in this file.
template class KvString<wchar_t, CKvStringW>;
template class KvString<char, CKvStringA>;

}  // namespace kv::detail
