#pragma once

// Conversions between the Unicode encoding forms met at the library's
// borders, independent of the process locale: wide text (one code point per
// wchar_t) to and from UTF-8 and UTF-16. Also the wide-string tokenizer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/kv_string.h"
#include "base/string_tokenizer.h"

// CKvStringW and UTF-8. Each decodes or encodes the whole text and returns
// false when some of it was not valid: malformed UTF-8 sequences (stray or
// missing continuation bytes, overlong forms, surrogates, values above
// 10FFFF) are left out; wide characters that are not Unicode scalar values
// (surrogates, negative values, values above 10FFFF) are written as '!'.
bool KV_Utf8ToStringW(const char* utf8, CKvStringW& out);
// As KV_Utf8ToStringW, reading at most maxBytes bytes (0: nothing, true).
bool KV_Utf8NToStringW(const char* utf8, CKvStringW& out, uint32_t maxBytes);
bool KV_WcsToUtf8(const wchar_t* text, CKvStringA& out);

// Standard-string converters. Every invalid code point of the source (one
// per malformed sequence) becomes U+FFFD and makes the result false. The
// pointer forms replace *out; the string forms return the new string.
bool KV_Utf8ToWide(const char* src, size_t length, std::wstring* out);
bool KV_Utf8ToUtf16(const char* src, size_t length, std::u16string* out);
bool KV_Utf16ToWide(const char16_t* src, size_t length, std::wstring* out);
bool KV_Utf16ToUtf8(const char16_t* src, size_t length, std::string* out);
bool KV_WideToUtf8(const wchar_t* src, size_t length, std::string* out);
bool KV_WideToUtf16(const wchar_t* src, size_t length, std::u16string* out);
std::wstring KV_Utf8ToWide(const std::string& src);
std::u16string KV_Utf8ToUtf16(const std::string& src);
std::wstring KV_Utf16ToWide(const std::u16string& src);
std::string KV_Utf16ToUtf8(const std::u16string& src);
std::string KV_WideToUtf8(const std::wstring& src);
std::u16string KV_WideToUtf16(const std::wstring& src);
// length 0 means the whole 0-terminated text.
bool KV_StringWToUtf16(std::u16string* out, const wchar_t* text, int length);

// Reads the code point at src[*index] and leaves *index on its last unit.
// False for an invalid one; a malformed UTF-8 sequence is taken whole (the
// lead byte and its continuation bytes), a lone or unpaired surrogate as one
// unit.
bool KV_ReadCodePoint(const char* src, size_t length, size_t* index, uint32_t* codePoint);
bool KV_ReadCodePoint(const char16_t* src, size_t length, size_t* index, uint32_t* codePoint);
bool KV_ReadCodePoint(const wchar_t* src, size_t length, size_t* index, uint32_t* codePoint);
// Append a code point (U+FFFD for one that is not a scalar value); return the
// units appended.
size_t KV_WriteUtf8(uint32_t codePoint, std::string* out);
size_t KV_WriteUtf16(uint32_t codePoint, std::u16string* out);

// UTF-16 and wide text. length 0xFFFFFFFF means a 0-terminated text. Stops
// with false at the first unpaired surrogate, keeping what came before.
bool KV_Utf16ToStringW(const char16_t* text, uint32_t length, CKvStringW& out);
// dst null: *ioCount = the UTF-16 units the 0-terminated text needs (false
// when a character is above 10FFFF). dst given: writes at most *ioCount units
// (no terminator), leaving out characters above 10FFFF; false when the room
// runs out; *ioCount = the units written.
bool KV_WcsToUtf16Buffer(const wchar_t* text, char16_t* dst, int* ioCount);
// Copies at most n characters of src and a 0; returns src past the copied part.
const wchar_t* KV_WcsNCopy(wchar_t* dst, const wchar_t* src, int n);
// *value = the decimal number at the start of the text (after white space and
// an optional sign), saturated to the range of long and cut to 32 bits.
bool KV_StringAToULong(const CKvStringA& text, uint32_t* value);
