// Construction, sharing, growth, reads, assignment and appending of the
// copy-on-write strings.

#include <cstring>

#include "base/failure.h"
#include "base/string_impl.h"
#include "base/string_locks.h"

namespace kv::detail {

template <typename Ch, typename Self>
void KvString<Ch, Self>::AttachEmpty() {
  // Every holder adds to the static body's count, which starts at 1, so the count never reaches 0
  // and MakePrivate always sees that body as shared and copies it before an edit.
  Body* body = Body::Empty();
  {
    LockGuard bodyLock(BodyLock<Ch>());
    ++body->iRefCount;
  }
  m_pBuffer = body;
  m_pData = body->pData;
}

template <typename Ch, typename Self>
KvString<Ch, Self>::KvString() {
  AttachEmpty();
}

template <typename Ch, typename Self>
KvString<Ch, Self>::KvString(int reserve) {
  // With nothing to reserve, or no memory, the string starts on the shared empty body; only the
  // narrow width reports the failure.
  Body* body = reserve > 0 ? Body::Create(reserve) : nullptr;
  if (!body) {
    if (reserve > 0 && std::is_same_v<Ch, char>) PrintFailure();
    AttachEmpty();
    return;
  }
  m_pBuffer = body;
  m_pData = body->pData;
}

template <typename Ch, typename Self>
KvString<Ch, Self>::KvString(const Ch* text, int reserve) : KvString(reserve) {
  Append(text);
}

template <typename Ch, typename Self>
KvString<Ch, Self>::KvString(const Oc* text, int reserve) : KvString(reserve) {
  AppendOther(text);
}

template <typename Ch, typename Self>
KvString<Ch, Self>::KvString(const KvString& other) {
  // The string lock keeps other's body from being replaced while it is taken; the body lock guards
  // the count, which destructors change without the string lock.
  LockGuard stringLock(StringLock());
  {
    LockGuard bodyLock(BodyLock<Ch>());
    ++other.m_pBuffer->iRefCount;
  }
  m_pBuffer = other.m_pBuffer;
  m_pData = other.m_pData;
}

template <typename Ch, typename Self>
KvString<Ch, Self>::~KvString() {
  bool last;
  {
    LockGuard bodyLock(BodyLock<Ch>());
    last = --m_pBuffer->iRefCount == 0;
  }
  if (last) m_pBuffer->Release();
}

// Installs fresh as this string's body and drops the reference to the old one.
template <typename Ch, typename Self>
void KvString<Ch, Self>::ReplaceBody(Body* fresh) {
  Body* old = m_pBuffer;
  bool last;
  {
    LockGuard bodyLock(BodyLock<Ch>());
    // The old body is released only after this string points at fresh, and outside the body lock.
    last = --old->iRefCount == 0;
  }
  m_pBuffer = fresh;
  m_pData = fresh->pData;
  if (last) old->Release();
}

// Called under the string lock, so no other edit runs and the characters of a
// shared body cannot change while they are copied; destructors of the other
// sharers may still drop their references meanwhile. The copy is made with
// room for minChars, so an edit that grows the string allocates once.
template <typename Ch, typename Self>
bool KvString<Ch, Self>::MakePrivate(int64_t minChars) {
  {
    LockGuard bodyLock(BodyLock<Ch>());
    // A count below 2 means no other string shares the body, so the body can be edited in place.
    if (m_pBuffer->iRefCount < 2) return true;
  }
  // A size above kMaxStringChars fails without allocating; otherwise the copy keeps the text and
  // gets room for minChars in one allocation.
  Body* copy = minChars <= kMaxStringChars ? Body::Copy(*m_pBuffer, minChars) : nullptr;
  if (!copy) {
    if (std::is_same_v<Ch, char>) PrintFailure();
    return false;
  }
  ReplaceBody(copy);
  return true;
}

template <typename Ch, typename Self>
bool KvString<Ch, Self>::Grow(int64_t minChars) {
  if (!m_pBuffer->Reserve(minChars)) {
    if (std::is_same_v<Ch, char>) PrintFailure();
    return false;
  }
  // Reserve may move the block, so the cached character pointer is refreshed.
  m_pData = m_pBuffer->pData;
  return true;
}

template <typename Ch, typename Self>
bool KvString<Ch, Self>::AliasesBlock(const Ch* p) const {
  const auto begin = reinterpret_cast<uintptr_t>(m_pData);
  const auto at = reinterpret_cast<uintptr_t>(p);
  // The range runs up to the last slot of the capacity, terminator included, so any pointer into
  // this string's own block counts as aliasing.
  return at >= begin && at <= begin + uintptr_t{m_pBuffer->uiCapacity} * sizeof(Ch);
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::CopyBeforeWrite() {
  LockGuard stringLock(StringLock());
  MakePrivate();
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Reserve(int minChars) {
  LockGuard stringLock(StringLock());
  // Growth comes after MakePrivate, so a shared block is never enlarged under its other sharers.
  if (MakePrivate()) Grow(minChars);
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::AllocBuffer(uint32_t reserve) {
  LockGuard stringLock(StringLock());
  // The text is dropped for an empty body of that capacity; if Create fails, the string keeps its
  // old body and text.
  if (Body* fresh = Body::Create(reserve)) ReplaceBody(fresh);
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Reset() {
  LockGuard stringLock(StringLock());
  if (Body* fresh = Body::Create(15)) ReplaceBody(fresh);
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::GetLength() const {
  LockGuard stringLock(StringLock());
  return int(m_pBuffer->uiLength);
}

template <typename Ch, typename Self>
int KvString<Ch, Self>::GetAllocLength() const {
  LockGuard stringLock(StringLock());
  return int(m_pBuffer->uiCapacity);
}

template <typename Ch, typename Self>
Ch KvString<Ch, Self>::GetAt(int index) const {
  LockGuard stringLock(StringLock());
  // Indexes outside 0 to length - 1 give 0 instead of failing.
  return index < 0 || uint32_t(index) >= m_pBuffer->uiLength ? Ch(0) : m_pData[index];
}

template <typename Ch, typename Self>
Ch KvString<Ch, Self>::GetLastChar() const {
  LockGuard stringLock(StringLock());
  const uint32_t length = m_pBuffer->uiLength;
  return length == 0 ? Ch(0) : m_pData[length - 1];
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator=(const KvString& other) {
  LockGuard stringLock(StringLock());
  // Strings that already share a body, self-assignment included, need no change; otherwise other's
  // count is raised before this string's old reference is dropped.
  if (m_pBuffer == other.m_pBuffer) return self();
  {
    LockGuard bodyLock(BodyLock<Ch>());
    ++other.m_pBuffer->iRefCount;
  }
  ReplaceBody(other.m_pBuffer);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator=(const Ch* text) {
  if (text == m_pData) return self();
  LockGuard stringLock(StringLock());
  // A pointer into the string's own block is copied first, because Empty would write 0 at the
  // start of an unshared block before the text was read.
  if (text && AliasesBlock(text)) {
    const int64_t n = TextLength(text);
    TextCopy<Ch> copy(text, n);
    // If the copy cannot be made, the string stays unchanged.
    if (!copy.get()) return self();
    Empty();
    AppendChars(copy.get(), uint32_t(n));
    return self();
  }
  Empty();
  Append(text);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator=(Ch ch) {
  LockGuard stringLock(StringLock());
  Empty();
  Append(ch);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator=(const Oc* text) {
  // Text of the other width is converted into a temporary string, and this string then shares that
  // body.
  return *this = Self(text);
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator=(Oc ch) {
  const Oc text[2] = {ch, 0};
  LockGuard stringLock(StringLock());
  Empty();
  AppendOther(text);
  return self();
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::AppendChars(const Ch* p, uint32_t n) {
  if (!p || n == 0) return;
  LockGuard stringLock(StringLock());
  if (AliasesBlock(p)) {
    // The block may move or be released while it grows: append from a copy.
    TextCopy<Ch> copy(p, n);
    if (copy.get()) AppendChars(copy.get(), n);
    return;
  }
  const int64_t length = m_pBuffer->uiLength;
  // The private copy is made with room for the result, so Grow only allocates for an unshared body
  // that is too small. Either call failing leaves the string unchanged, and a total above
  // kMaxStringChars fails in both.
  if (!MakePrivate(length + n) || !Grow(length + n)) return;
  std::memcpy(m_pData + length, p, size_t{n} * sizeof(Ch));
  m_pBuffer->uiLength = uint32_t(length + n);
  m_pData[length + n] = 0;
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Append(const Ch* text) {
  const int64_t n = TextLength(text);
  // The length is capped at kMaxStringChars + 1 before the cast to uint32_t, so an over-long text
  // makes AppendChars fail instead of wrapping: a length of 2^32 + 5 would otherwise append only 5
  // characters.
  if (n > 0) AppendChars(text, uint32_t(n < kMaxStringChars ? n : kMaxStringChars + 1));
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Append(const Ch* text, int count) {
  if (!text) return;
  if (count < 0) return Append(text);
  int n = 0;
  while (n < count && text[n]) ++n;
  AppendChars(text, uint32_t(n));
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Append(Ch ch) {
  if (ch != 0) AppendChars(&ch, 1);
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Append(const KvString& other) {
  LockGuard stringLock(StringLock());
  uint32_t n = 0;
  while (n < other.m_pBuffer->uiLength && other.m_pData[n]) ++n;
  AppendChars(other.m_pData, n);
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::AppendOther(const Oc* text) {
  if (!text || !*text) return;
  ConvertedText<Ch> converted(text);
  Append(converted.get());
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Append(const Oc* text) {
  AppendOther(text);
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator+=(const Ch* text) {
  Append(text);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator+=(Ch ch) {
  Append(ch);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator+=(const KvString& other) {
  Append(other);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator+=(const Oc* text) {
  AppendOther(text);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::operator+=(Oc ch) {
  const Oc text[2] = {ch, 0};
  AppendOther(text);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::Empty() {
  LockGuard stringLock(StringLock());
  bool shared;
  {
    LockGuard bodyLock(BodyLock<Ch>());
    shared = m_pBuffer->iRefCount > 1;
  }
  if (shared) {
    // The other sharers keep the text; this string gets an empty private
    // body of the same capacity without copying characters it would drop.
    Body* fresh = Body::Create(m_pBuffer->uiCapacity);
    // If that body cannot be made, the string keeps the shared text and is not emptied.
    if (!fresh) {
      if (std::is_same_v<Ch, char>) PrintFailure();
      return self();
    }
    ReplaceBody(fresh);
    return self();
  }
  // An unshared body is cleared in place and keeps its capacity.
  m_pBuffer->uiLength = 0;
  m_pData[0] = 0;
  return self();
}

template <typename Ch, typename Self>
void KvString<Ch, Self>::Truncate(int newLength) {
  LockGuard stringLock(StringLock());
  // Truncate only shortens: a negative length, or one at or past the current length, does nothing,
  // and a shared body is copied before the 0 is written.
  if (newLength < 0 || uint32_t(newLength) >= m_pBuffer->uiLength || !MakePrivate()) return;
  m_pData[newLength] = 0;
  m_pBuffer->uiLength = uint32_t(newLength);
}

template class KvString<wchar_t, CKvStringW>;
template class KvString<char, CKvStringA>;

}  // namespace kv::detail
