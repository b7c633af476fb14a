/*
 * Implements the searches and copy of CKvStringPiece on top of its std::string_view, turning npos
 * into kNotFound, and two stream writers: one sends the piece's bytes unchanged, the other
 * converts UTF-16 to UTF-8 first.
 */
#include "base/string_slice.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "base/text_convert.h"

size_t CKvStringPiece::find(const CKvStringPiece& other, size_t pos) const {
  const size_t at = m_view.find(other.m_view, pos);
  return at == std::string_view::npos ? kNotFound : at;
}

size_t CKvStringPiece::rfind(const CKvStringPiece& other, size_t pos) const {
  const size_t at = m_view.rfind(other.m_view, pos);
  return at == std::string_view::npos ? kNotFound : at;
}

size_t CKvStringPiece::find_first_not_of(char c, size_t pos) const {
  const size_t at = m_view.find_first_not_of(c, pos);
  return at == std::string_view::npos ? kNotFound : at;
}

size_t CKvStringPiece::copy(char* buffer, size_t n, size_t pos) const {
  // A pos at or past the end copies nothing, so the subtraction on the next line cannot wrap.
  if (pos >= m_view.size() || buffer == nullptr) return 0;
  // Example: size 5, pos 3, n 10 gives count 2.
  const size_t count = std::min(m_view.size() - pos, n);
  std::memcpy(buffer, m_view.data() + pos, count);
  return count;
}

std::ostream& operator<<(std::ostream& out, const CKvStringPiece& piece) {
  return out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

bool KV_WriteUtf16AsUtf8(std::ostream& out, const char16_t* text, size_t length) {
  std::string utf8;
  // A null text is converted as an empty one. The stream still gets the whole converted text, with
  // U+FFFD for bad units, even when the result is false.
  const bool whole = KV_Utf16ToUtf8(text ? text : u"", text ? length : 0, &utf8);
  out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
  return whole;
}
