#pragma once

// A read-only view of narrow text: a pointer and a length, never owning or
// changing the bytes. Positions are byte offsets; kNotFound (the largest
// size) answers a search that finds nothing.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class CKvStringPiece {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  constexpr CKvStringPiece() = default;
  // length bytes from data (null data only with length 0).
  constexpr CKvStringPiece(const char* data, size_t length)
      : m_view(data ? std::string_view(data, length) : std::string_view()) {}
  // Up to the terminating zero (null: empty).
  CKvStringPiece(const char* text)  // NOLINT: pieces are made from text freely
      : m_view(text ? std::string_view(text) : std::string_view()) {}
  CKvStringPiece(const std::string& text) : m_view(text) {}  // NOLINT

  const char* data() const { return m_view.data(); }
  size_t size() const { return m_view.size(); }
  bool empty() const { return m_view.empty(); }

  // Same length and same bytes.
  bool operator==(const CKvStringPiece& other) const { return m_view == other.m_view; }
  bool operator!=(const CKvStringPiece& other) const { return !(*this == other); }

  // The first place at or after pos where other starts (an empty other is
  // found at pos when pos <= size); kNotFound when none.
  size_t find(const CKvStringPiece& other, size_t pos = 0) const;
  // The last place at or before pos where other starts.
  size_t rfind(const CKvStringPiece& other, size_t pos = kNotFound) const;
  // The first place at or after pos whose byte is not c.
  size_t find_first_not_of(char c, size_t pos = 0) const;
  // Copies min(size - pos, n) bytes from pos into buffer (none when pos is
  // past the end) and returns their count.
  size_t copy(char* buffer, size_t n, size_t pos = 0) const;

 private:
  std::string_view m_view;
};

// The piece's bytes as they are.
std::ostream& operator<<(std::ostream& out, const CKvStringPiece& piece);

// A 16-bit (UTF-16) string written as UTF-8; unpaired surrogates become
// U+FFFD. Returns false when there were any.
bool KV_WriteUtf16AsUtf8(std::ostream& out, const char16_t* text, size_t length);
