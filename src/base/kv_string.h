#pragma once

// The library's strings: CKvStringW (wchar_t, one code point each) and its
// narrow twin CKvStringA (bytes; UTF-8 wherever text is converted). Both are
// copy-on-write: copies share a reference-counted body until one is edited.

#include <concepts>
#include <cstdint>

#include "base/string_core.h"
#include "base/width_convert.h"

class CKvStringW : public kv::detail::KvString<wchar_t, CKvStringW> {
 public:
  using KvString::KvString;
  using KvString::operator=;
  CKvStringW(const CKvStringW&) = default;
  CKvStringW& operator=(const CKvStringW& other) { return KvString::operator=(other); }
};

class CKvStringA : public kv::detail::KvString<char, CKvStringA> {
 public:
  using KvString::KvString;
  using KvString::operator=;
  CKvStringA(const CKvStringA&) = default;
  CKvStringA& operator=(const CKvStringA& other) { return KvString::operator=(other); }
};

// Case-insensitive comparison of two wide texts: the difference of the first
// pair of characters that differ after lowering upper-case letters.
int KV_WcsICmp(const wchar_t* a, const wchar_t* b);

template <typename S>
concept KvStringClass = std::same_as<S, CKvStringW> || std::same_as<S, CKvStringA>;

// Comparisons with a text of the same width, on either side, and between two
// strings. A null text compares as an empty one.
template <KvStringClass S>
bool operator==(const S& a, const S& b) {
  return a.Compare(b) == 0;
}
template <KvStringClass S>
bool operator!=(const S& a, const S& b) {
  return a.Compare(b) != 0;
}
template <KvStringClass S>
bool operator<(const S& a, const S& b) {
  return a.Compare(b) < 0;
}
template <KvStringClass S>
bool operator<=(const S& a, const S& b) {
  return a.Compare(b) <= 0;
}
template <KvStringClass S>
bool operator>(const S& a, const S& b) {
  return a.Compare(b) > 0;
}
template <KvStringClass S>
bool operator>=(const S& a, const S& b) {
  return a.Compare(b) >= 0;
}

template <KvStringClass S>
bool operator==(const S& a, const typename S::CharType* b) {
  return a.Compare(b) == 0;
}
template <KvStringClass S>
bool operator!=(const S& a, const typename S::CharType* b) {
  return a.Compare(b) != 0;
}
template <KvStringClass S>
bool operator<(const S& a, const typename S::CharType* b) {
  return a.Compare(b) < 0;
}
template <KvStringClass S>
bool operator<=(const S& a, const typename S::CharType* b) {
  return a.Compare(b) <= 0;
}
template <KvStringClass S>
bool operator>(const S& a, const typename S::CharType* b) {
  return a.Compare(b) > 0;
}
template <KvStringClass S>
bool operator>=(const S& a, const typename S::CharType* b) {
  return a.Compare(b) >= 0;
}

template <KvStringClass S>
bool operator==(const typename S::CharType* a, const S& b) {
  return b.Compare(a) == 0;
}
template <KvStringClass S>
bool operator!=(const typename S::CharType* a, const S& b) {
  return b.Compare(a) != 0;
}
template <KvStringClass S>
bool operator<(const typename S::CharType* a, const S& b) {
  return b.Compare(a) > 0;
}
template <KvStringClass S>
bool operator<=(const typename S::CharType* a, const S& b) {
  return b.Compare(a) >= 0;
}
template <KvStringClass S>
bool operator>(const typename S::CharType* a, const S& b) {
  return b.Compare(a) < 0;
}
template <KvStringClass S>
bool operator>=(const typename S::CharType* a, const S& b) {
  return b.Compare(a) <= 0;
}

// Comparisons with a text of the other width convert it first.
template <KvStringClass S>
bool operator==(const S& a, const typename S::OtherCharType* b) {
  return a.Compare(S(b)) == 0;
}
template <KvStringClass S>
bool operator<(const S& a, const typename S::OtherCharType* b) {
  return a.Compare(S(b)) < 0;
}
template <KvStringClass S>
bool operator<=(const S& a, const typename S::OtherCharType* b) {
  return a.Compare(S(b)) <= 0;
}

// Concatenation; the result is reserved once for both parts.
template <KvStringClass S>
S operator+(const S& a, const S& b) {
  S result(kv::detail::ReserveFor(a.GetLength(), b.GetLength()));
  result.Append(a);
  result.Append(b);
  return result;
}
template <KvStringClass S>
S operator+(const S& a, const typename S::CharType* b) {
  S result(kv::detail::ReserveFor(a.GetLength(), kv::detail::TextLength(b)));
  result.Append(a);
  result.Append(b);
  return result;
}
template <KvStringClass S>
S operator+(const typename S::CharType* a, const S& b) {
  S result(kv::detail::ReserveFor(kv::detail::TextLength(a), b.GetLength()));
  result.Append(a);
  result.Append(b);
  return result;
}
template <KvStringClass S>
S operator+(const S& a, typename S::CharType b) {
  S result(kv::detail::ReserveFor(a.GetLength(), 1));
  result.Append(a);
  result.Append(b);
  return result;
}
template <KvStringClass S>
S operator+(typename S::CharType a, const S& b) {
  S result(kv::detail::ReserveFor(1, b.GetLength()));
  result.Append(a);
  result.Append(b);
  return result;
}
