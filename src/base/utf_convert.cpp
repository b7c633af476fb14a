// Conversions between UTF-8, UTF-16 and wide (UTF-32) standard strings.

#include <cwchar>

#include "base/text_convert.h"
#include "base/utf8_codec.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsLeadSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsTrailSurrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// A value that is not a scalar value becomes U+FFFD. Each code point takes exactly one wchar_t.
size_t WriteWide(uint32_t cp, std::wstring* out) {
  out->push_back(wchar_t(kv::detail::IsScalarValue(cp) ? cp : kReplacement));
  return 1;
}
// These overloads let Convert choose the encoder from the type of the output string.
size_t Write(uint32_t cp, std::string* out) {
  return KV_WriteUtf8(cp, out);
}
size_t Write(uint32_t cp, std::u16string* out) {
  return KV_WriteUtf16(cp, out);
}
size_t Write(uint32_t cp, std::wstring* out) {
  return WriteWide(cp, out);
}

// Reads every code point of the source and writes it in the target form,
// replacing each invalid one by U+FFFD.
template <typename In, typename Out>
bool Convert(const In* src, size_t length, Out* out) {
  out->clear();
  if (!src) return true;
  // length units is only a hint: UTF-8 output can grow beyond it.
  out->reserve(length);
  bool valid = true;
  for (size_t i = 0; i < length; ++i) {
    uint32_t cp;
    // KV_ReadCodePoint leaves i on the last unit it consumed, so the loop's ++i starts the next
    // code point. A four-byte UTF-8 sequence at 0 leaves i at 3.
    if (!KV_ReadCodePoint(src, length, &i, &cp)) {
      cp = kReplacement;
      valid = false;
    }
    Write(cp, out);
  }
  return valid;
}

template <typename Out, typename In>
Out ConvertWhole(const In& src) {
  Out out;
  // The validity result is dropped here; bad input shows only as U+FFFD in the result.
  Convert(src.data(), src.size(), &out);
  return out;
}

}  // namespace

bool KV_ReadCodePoint(const char* src, size_t length, size_t* index, uint32_t* codePoint) {
  const size_t at = *index;
  bool valid;
  const size_t taken = kv::detail::ReadUtf8(reinterpret_cast<const unsigned char*>(src) + at,
                                            length - at, codePoint, &valid);
  *index = at + (taken ? taken - 1 : 0);
  return valid;
}

bool KV_ReadCodePoint(const char16_t* src, size_t length, size_t* index, uint32_t* codePoint) {
  const size_t at = *index;
  const uint32_t unit = src[at];
  *codePoint = unit;
  // Units outside D800..DFFF are code points as they stand.
  if (!IsLeadSurrogate(unit) && !IsTrailSurrogate(unit)) return true;
  if (IsLeadSurrogate(unit) && at + 1 < length && IsTrailSurrogate(src[at + 1])) {
    *codePoint = 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(src[at + 1]) - 0xDC00);
    *index = at + 1;
    return true;
  }
  *codePoint = kReplacement;
  return false;
}

bool KV_ReadCodePoint(const wchar_t* src, size_t length, size_t* index, uint32_t* codePoint) {
  *codePoint = uint32_t(src[*index]);
  if (kv::detail::IsScalarValue(*codePoint)) return true;
  *codePoint = kReplacement;
  return false;
}

size_t KV_WriteUtf8(uint32_t codePoint, std::string* out) {
  char bytes[4];
  size_t n = kv::detail::WriteUtf8(codePoint, bytes);
  // A value that is not a scalar value writes the three bytes of U+FFFD instead.
  if (n == 0) n = kv::detail::WriteUtf8(kReplacement, bytes);
  out->append(bytes, n);
  return n;
}

size_t KV_WriteUtf16(uint32_t codePoint, std::u16string* out) {
  if (!kv::detail::IsScalarValue(codePoint)) codePoint = kReplacement;
  if (codePoint <= 0xFFFF) {
    out->push_back(char16_t(codePoint));
    return 1;
  }
  // Adding 0xD7C0 equals 0xD800 + ((cp - 0x10000) >> 10). For U+1F600: 0x1F600 >> 10 = 0x7D, and
  // 0x7D + 0xD7C0 = 0xD83D.
  out->push_back(char16_t((codePoint >> 10) + 0xD7C0));
  out->push_back(char16_t((codePoint & 0x3FF) + 0xDC00));
  return 2;
}

bool KV_Utf8ToWide(const char* src, size_t length, std::wstring* out) {
  return Convert(src, length, out);
}
bool KV_Utf8ToUtf16(const char* src, size_t length, std::u16string* out) {
  return Convert(src, length, out);
}
bool KV_Utf16ToWide(const char16_t* src, size_t length, std::wstring* out) {
  return Convert(src, length, out);
}
bool KV_Utf16ToUtf8(const char16_t* src, size_t length, std::string* out) {
  return Convert(src, length, out);
}
bool KV_WideToUtf8(const wchar_t* src, size_t length, std::string* out) {
  return Convert(src, length, out);
}
bool KV_WideToUtf16(const wchar_t* src, size_t length, std::u16string* out) {
  return Convert(src, length, out);
}

std::wstring KV_Utf8ToWide(const std::string& src) {
  return ConvertWhole<std::wstring>(src);
}
std::u16string KV_Utf8ToUtf16(const std::string& src) {
  return ConvertWhole<std::u16string>(src);
}
std::wstring KV_Utf16ToWide(const std::u16string& src) {
  return ConvertWhole<std::wstring>(src);
}
std::string KV_Utf16ToUtf8(const std::u16string& src) {
  return ConvertWhole<std::string>(src);
}
std::string KV_WideToUtf8(const std::wstring& src) {
  return ConvertWhole<std::string>(src);
}
std::u16string KV_WideToUtf16(const std::wstring& src) {
  return ConvertWhole<std::u16string>(src);
}

bool KV_StringWToUtf16(std::u16string* out, const wchar_t* text, int length) {
  // A null text gives an empty result. A length of 0 or below measures the text up to its zero.
  const size_t n = !text ? 0 : length <= 0 ? std::wcslen(text) : size_t(length);
  return KV_WideToUtf16(text, n, out);
}
