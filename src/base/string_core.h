#pragma once

#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "base/string_body.h"

class CKvStringW;
class CKvStringA;

namespace kv::detail {

// Length of a 0-terminated text; 0 for null.
template <typename Ch>
int64_t TextLength(const Ch* text) {
  int64_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// The reserve for a concatenation of two parts, kept within int.
inline int ReserveFor(int64_t a, int64_t b) {
  return int(a + b < kMaxStringChars ? a + b : kMaxStringChars);
}

// The copy-on-write string shared by CKvStringW (Ch = wchar_t) and CKvStringA
// (Ch = char). Self is the concrete class, which every result is returned as.
// Oc is the other character width; text of that width is converted (wide
// characters to and from UTF-8 bytes).
//
// Every read except GetString() runs under the process-wide string lock and
// every edit first gives the string a private body, so distinct string
// objects sharing one body may be used from several threads. The pointer from
// GetString() is valid until this string object is next edited, assigned or
// destroyed.
template <typename Ch, typename Self>
class KvString {
 public:
  using CharType = Ch;
  using OtherCharType = std::conditional_t<std::is_same_v<Ch, wchar_t>, char, wchar_t>;
  using Oc = OtherCharType;
  using Body = SKvStrBuffT<Ch>;

  // Construction. All empty strings share one static body; reserve > 0 gives
  // a private body with room for at least that many characters.
  KvString();
  explicit KvString(int reserve);
  KvString(const Ch* text, int reserve = 0);
  KvString(const Oc* text, int reserve = 0);
  KvString(const KvString& other);
  ~KvString();

  // Body management.
  void CopyBeforeWrite();
  void Reserve(int minChars);
  void AllocBuffer(uint32_t reserve);
  void Reset();

  // Reads.
  const Ch* GetString() const { return m_pData; }
  operator const Ch*() const { return m_pData; }
  int GetLength() const;
  int GetAllocLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  Ch GetAt(int index) const;
  template <std::integral I>
  Ch operator[](I index) const {
    return index < 0 || uint64_t(index) > uint64_t(kMaxStringChars) ? Ch(0) : GetAt(int(index));
  }
  Ch GetLastChar() const;

  // Assignment, appending, emptying.
  Self& operator=(const KvString& other);
  Self& operator=(const Ch* text);
  Self& operator=(Ch ch);
  Self& operator=(const Oc* text);
  Self& operator=(Oc ch);
  void AppendChars(const Ch* p, uint32_t n);
  void Append(const Ch* text);
  void Append(const Ch* text, int count);
  void Append(Ch ch);
  void Append(const KvString& other);
  void Append(const Oc* text);
  Self& operator+=(const Ch* text);
  Self& operator+=(Ch ch);
  Self& operator+=(const KvString& other);
  Self& operator+=(const Oc* text);
  Self& operator+=(Oc ch);
  Self& Empty();
  void Truncate(int newLength);

  // Searching; -1 when nothing is found or start lies outside the string.
  int Find(Ch ch, int start = 0) const;
  int ReverseFind(Ch ch, int start = -1) const;
  int FindOneOf(const Ch* set, int start = 0) const;
  int Find(const Ch* text, int start = 0) const;
  int FindNoCase(const Ch* text, int start = 0) const;
  int FindNoCase(Ch ch, int start = 0) const;
  int ReverseFindNoCase(Ch ch, int start = -1) const;

  // Extracting; the source is unchanged.
  Self Mid(int start, int count = -1) const;
  Self Left(int count) const;
  Self Right(int count) const;

  // Editing. Range errors print "\nFailure!" and change nothing.
  Self& Insert(const Ch* text, int pos, int count = -1);
  Self& Delete(int pos, int count = 1);
  Self& Replace(int pos, int count, const Ch* text);
  int Replace(const Ch* oldText, const Ch* newText, bool caseSensitive = false);
  int ReplaceMatchCase(const Ch* oldText, const Ch* newText) requires std::same_as<Ch, wchar_t> {
    return Replace(oldText, newText, true);
  }
  int Remove(Ch ch);
  Self& TrimLeft(const Ch* set = nullptr);
  int SetAt(int index, Ch ch);
  Self& MakeUpper();
  Self& MakeLower();
  void AddBackslash();

  // Comparing, by code unit (wide: code point; narrow: unsigned byte).
  int Compare(const Ch* text) const;
  int Compare(const KvString& other) const;
  int CompareNoCase(const Ch* text) const;

  // Copying out into caller buffers of dstSize units; at most dstSize - 1
  // units and a terminating 0 are written (nothing for dstSize 0). Narrow
  // output never ends inside a UTF-8 sequence. Returns the units copied.
  uint32_t CopyToBuffer(wchar_t* dst, uint32_t dstSize) const;
  uint32_t CopyToBuffer(char* dst, uint32_t dstSize) const;

  // printf-style formatting, independent of the process locale (numbers with
  // '.', narrow text as UTF-8). In a wide format every %s conversion takes a
  // wide string. A format the C library cannot convert prints "\nFailure!"
  // and appends nothing.
  Self& AppendFormat(const Ch* format, ...);
  Self& Format(const Ch* format, ...);
  Self& AppendInt(int value);
  Self& AppendDouble(int decimals, double value);

 protected:
  Body* m_pBuffer;  // never null
  Ch* m_pData;      // always m_pBuffer->pData

 private:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  void AttachEmpty();
  void ReplaceBody(Body* fresh);
  bool MakePrivate(int64_t minChars = 0);
  bool Grow(int64_t minChars);
  bool AliasesBlock(const Ch* p) const;
  void AppendOther(const Oc* text);
  void AppendFormatV(const Ch* format, std::va_list args);
  Self Lowered() const;
};

}  // namespace kv::detail
