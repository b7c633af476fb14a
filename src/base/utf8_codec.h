#pragma once

#include <cstddef>
#include <cstdint>

// Strict UTF-8 coding of single code points, shared by every width
// conversion of the library so that none depends on the process locale.
namespace kv::detail {

// True for the Unicode scalar values: 0..D7FF and E000..10FFFF.
constexpr bool IsScalarValue(uint32_t cp) {
  return cp < 0xD800 || (cp >= 0xE000 && cp <= 0x10FFFF);
}

// Reads one code point from the avail bytes at s. Returns the bytes taken and
// sets *cp. A malformed sequence (stray or missing continuation byte, overlong
// form, surrogate, value above 10FFFF, bytes F8..FF) gives *valid = false and
// takes the lead byte with the continuation bytes that follow it, at most as
// many as the lead byte announced, so each malformed sequence counts once.
size_t ReadUtf8(const unsigned char* s, size_t avail, uint32_t* cp, bool* valid);

// Writes the UTF-8 form of a scalar value into out (room for 4 bytes) and
// returns its length; 0 for a value that is not a scalar value.
size_t WriteUtf8(uint32_t cp, char* out);

// The number of bytes, at most limit, that can be taken from the len bytes at
// s without ending inside a UTF-8 sequence.
size_t Utf8CutPoint(const char* s, size_t len, size_t limit);

}  // namespace kv::detail
