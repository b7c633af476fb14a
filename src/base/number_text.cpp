/*
 * Converts numbers to wide text with std::to_chars and parses them back with std::from_chars,
 * neither of which depends on the locale. Parsers first trim blanks, reduce the text to ASCII and
 * drop one leading '+'. They then require from_chars to consume the whole remainder.
 */
#include "base/number_text.h"

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace kv::detail {
namespace {

size_t Widen(const char* text, size_t length, wchar_t* out) {
  // The cast through unsigned char keeps bytes above 0x7F from sign-extending.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[length] = 0;
  return length;
}

template <class T>
size_t FormatWith(T value, wchar_t* out) {
  char buffer[kNumberTextSize];
  // The limit leaves room so that out, with Widen's terminator, fits kNumberTextSize characters.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
  return Widen(buffer, static_cast<size_t>(result.ptr - buffer), out);
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The text without surrounding blanks as plain ASCII; false when it holds
// anything else (a character outside ASCII can never be part of a number).
bool TrimmedAscii(const wchar_t* text, std::string& out) {
  if (!text) return false;
  const wchar_t* begin = text;
  while (IsBlank(*begin)) ++begin;
  const wchar_t* end = begin + std::wcslen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  out.clear();
  out.reserve(static_cast<size_t>(end - begin));
  for (const wchar_t* p = begin; p < end; ++p) {
    // Negative wide characters are refused along with anything above 0x7F.
    if (*p <= 0 || *p > 0x7F) return false;
    out.push_back(static_cast<char>(*p));
  }
  return true;
}

// Drops one leading '+' unless a sign follows it; false for "+-1", "++1".
bool DropPlus(std::string& text) {
  if (text.empty() || text[0] != '+') return true;
  text.erase(0, 1);
  // from_chars does not accept '+', so it is removed here. A second sign right after it would
  // otherwise slip through.
  return text.empty() || (text[0] != '+' && text[0] != '-');
}

template <class T>
bool ParseWhole(const std::string& text, T& out, int base = 10) {
  T value{};
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, base);
  // The whole text must be consumed. Example: "12x" stops at 'x' and is refused. Out-of-range text
  // sets ec.
  if (result.ec != std::errc() || result.ptr != end) return false;
  out = value;
  return true;
}

template <class T>
bool ParseInteger(const wchar_t* text, T& out) {
  std::string ascii;
  if (!TrimmedAscii(text, ascii) || !DropPlus(ascii)) return false;
  return ParseWhole(ascii, out);
}

}  // namespace

size_t FormatSigned(int64_t value, wchar_t* out) {
  return FormatWith(value, out);
}
size_t FormatUnsigned(uint64_t value, wchar_t* out) {
  return FormatWith(value, out);
}
size_t FormatDouble(double value, wchar_t* out) {
  return FormatWith(value, out);
}

size_t FormatPointer(const void* value, wchar_t* out) {
  if (!value) return Widen("(nil)", 5, out);
  char buffer[kNumberTextSize] = "0x";
  const auto result = std::to_chars(buffer + 2, buffer + sizeof(buffer) - 1,
                                    reinterpret_cast<uintptr_t>(value), 16);
  return Widen(buffer, static_cast<size_t>(result.ptr - buffer), out);
}

bool ParseInt32(const wchar_t* text, int32_t& out) {
  return ParseInteger(text, out);
}
bool ParseUInt32(const wchar_t* text, uint32_t& out) {
  return ParseInteger(text, out);
}
bool ParseInt64(const wchar_t* text, int64_t& out) {
  return ParseInteger(text, out);
}
bool ParseUInt64(const wchar_t* text, uint64_t& out) {
  return ParseInteger(text, out);
}

bool ParseDouble(const wchar_t* text, double& out) {
  std::string ascii;
  if (!TrimmedAscii(text, ascii) || !DropPlus(ascii)) return false;
  double value = 0.0;
  const char* end = ascii.data() + ascii.size();
  const auto result = std::from_chars(ascii.data(), end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return false;
  out = value;
  return true;
}

bool ParsePointer(const wchar_t* text, void*& out) {
  std::string ascii;
  if (!TrimmedAscii(text, ascii)) return false;
  if (ascii == "(nil)") {
    out = nullptr;
    return true;
  }
  // "0x" is stripped only when digits follow. A bare "0x" then parses "0", stops at 'x' and fails.
  if (ascii.size() > 2 && ascii[0] == '0' && (ascii[1] == 'x' || ascii[1] == 'X'))
    ascii.erase(0, 2);
  uintptr_t address = 0;
  if (!ParseWhole(ascii, address, 16)) return false;
  out = reinterpret_cast<void*>(address);
  return true;
}

bool ParseBool(const wchar_t* text, bool& out) {
  if (!text) return false;
  // Unlike the number parsers, ParseBool does no trimming and is case-sensitive.
  if (std::wcscmp(text, L"true") == 0) {
    out = true;
    return true;
  }
  if (std::wcscmp(text, L"false") == 0) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace kv::detail
