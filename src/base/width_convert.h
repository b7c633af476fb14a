#pragma once

#include <cstdint>

// Conversion between wide text and narrow (multibyte) text for the string
// classes. The narrow form is always UTF-8, whatever the process locale.

// Count mode for the dstSize argument: return the units the conversion needs.
constexpr uint32_t KV_COUNT_ONLY = 0xFFFFFFFFu;

// srcLen -1 means the whole 0-terminated text. With dstSize KV_COUNT_ONLY the
// result is the number of bytes needed. Otherwise at most srcLen characters
// are converted while they fit in dstSize bytes; a character that is not a
// Unicode scalar value, or whose bytes no longer fit, becomes one '?'. A 0 is
// written behind the output, so dst must hold dstSize + 1 bytes; the result is
// dstSize.
uint32_t KV_WcsToMbs(const wchar_t* src, int srcLen, char* dst, uint32_t dstSize);

// srcLen -1 means the whole 0-terminated text. With dstSize KV_COUNT_ONLY the
// result is the number of characters needed. Otherwise at most dstSize
// characters are written: each well-formed UTF-8 sequence as its code point,
// each byte that does not decode as '?'. A 0 is written behind the output, so
// dst must hold dstSize + 1 characters; the result is dstSize.
uint32_t KV_MbsToWcs(const char* src, int srcLen, wchar_t* dst, uint32_t dstSize);
