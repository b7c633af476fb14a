#pragma once

#include <cstddef>
#include <cstdint>

// Locale-free text forms of numbers and pointers in wide characters. The
// variant values, and every encoding built on them, write and read numbers
// only through these, so the process locale never changes a stored text.

namespace kv::detail {

// Room a formatted number needs, terminator included.
constexpr size_t kNumberTextSize = 40;

// Each writes the text and a terminating 0 into out (kNumberTextSize
// characters) and returns the number of characters before the terminator.
size_t FormatSigned(int64_t value, wchar_t* out);
size_t FormatUnsigned(uint64_t value, wchar_t* out);
// The shortest text that reads back to the same bits ("0.1", "1e+20",
// "-0", "nan", "inf").
size_t FormatDouble(double value, wchar_t* out);
// "0x" and lower-case hex digits; "(nil)" for null.
size_t FormatPointer(const void* value, wchar_t* out);

// Strict parsers: the whole text, apart from leading and trailing blanks,
// must be one number of the type; a leading '+' is allowed, a '-' only for
// signed types and doubles. Out-of-range text is refused. On failure out is
// left unchanged and the result is false. A null text fails.
bool ParseInt32(const wchar_t* text, int32_t& out);
bool ParseUInt32(const wchar_t* text, uint32_t& out);
bool ParseInt64(const wchar_t* text, int64_t& out);
bool ParseUInt64(const wchar_t* text, uint64_t& out);
// Decimal or exponent form, "inf", "infinity" and "nan" (any case).
bool ParseDouble(const wchar_t* text, double& out);
// "(nil)", or hex digits with or without "0x".
bool ParsePointer(const wchar_t* text, void*& out);
// Exactly "true" or "false".
bool ParseBool(const wchar_t* text, bool& out);

}  // namespace kv::detail
