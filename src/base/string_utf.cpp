// UTF-8 and UTF-16 text into and out of the library's strings, and small
// text helpers.

#include <climits>
#include <cstring>
#include <cwchar>

#include "base/string_impl.h"
#include "base/text_convert.h"
#include "base/utf8_codec.h"

namespace {

// Decodes n bytes into out, leaving out every malformed sequence.
bool DecodeUtf8Into(const char* utf8, size_t n, CKvStringW& out) {
  out.Empty();
  if (n == 0) return true;
  // Room for n wide characters is enough because each decoded code point takes at least one byte.
  kv::detail::ScratchBlock<wchar_t> decoded(n);
  // When allocation fails, false is returned with out left empty.
  if (!decoded.get()) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
  bool valid = true;
  size_t count = 0;
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    bool ok;
    // ReadUtf8 takes at least one byte whenever bytes remain, so the loop always ends. Malformed
    // sequences are dropped, not replaced.
    i += kv::detail::ReadUtf8(bytes + i, n - i, &cp, &ok);
    if (ok)
      decoded.get()[count++] = wchar_t(cp);
    else
      valid = false;
  }
  out.AppendChars(decoded.get(), uint32_t(count));
  return valid;
}

}  // namespace

bool KV_Utf8ToStringW(const char* utf8, CKvStringW& out) {
  return DecodeUtf8Into(utf8, utf8 ? std::strlen(utf8) : 0, out);
}

bool KV_Utf8NToStringW(const char* utf8, CKvStringW& out, uint32_t maxBytes) {
  // strnlen stops at a zero byte or after maxBytes, whichever comes first.
  return DecodeUtf8Into(utf8, utf8 ? strnlen(utf8, maxBytes) : 0, out);
}

bool KV_WcsToUtf8(const wchar_t* text, CKvStringA& out) {
  out.Empty();
  if (!text) return true;
  const size_t n = std::wcslen(text);
  // Four bytes per character covers the longest UTF-8 form. The '!' for a bad character needs only
  // one.
  kv::detail::ScratchBlock<char> encoded(uint64_t(n) * 4);
  if (!encoded.get()) return false;
  bool valid = true;
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t len = kv::detail::WriteUtf8(uint32_t(text[i]), encoded.get() + used);
    // WriteUtf8 wrote nothing, so one '!' byte takes its place and used moves past it.
    if (len == 0) {
      encoded.get()[used++] = '!';
      valid = false;
    }
    used += len;
  }
  out.AppendChars(encoded.get(), uint32_t(used));
  return valid;
}

bool KV_Utf16ToStringW(const char16_t* text, uint32_t length, CKvStringW& out) {
  out.Empty();
  if (!text) return true;
  // 0xFFFFFFFF means reading up to the first zero unit. With a given length, zero units inside it
  // are skipped.
  const bool terminated = length == 0xFFFFFFFFu;
  for (uint32_t i = 0; terminated || i < length; ++i) {
    const uint32_t unit = text[i];
    if (unit == 0) {
      if (terminated) break;
      continue;
    }
    if (unit < 0xD800 || unit > 0xDFFF) {
      out.Append(wchar_t(unit));
      continue;
    }
    // In terminated mode the unit after a lead is read even when it is the terminator. That unit
    // then fails the trail test.
    const bool hasNext = terminated || i + 1 < length;
    const uint32_t next = hasNext ? text[i + 1] : 0;
    // A trail surrogate seen first, or a lead without a trail after it, returns false; out keeps
    // what came before.
    if (unit > 0xDBFF || next < 0xDC00 || next > 0xDFFF) return false;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    out.Append(wchar_t(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
    ++i;
  }
  return true;
}

bool KV_WcsToUtf16Buffer(const wchar_t* text, char16_t* dst, int* ioCount) {
  if (!text || !ioCount) return false;
  int units = 0;
  for (const wchar_t* p = text; *p; ++p) {
    const uint32_t c = uint32_t(*p);
    if (c > 0x10FFFF) {
      // Characters above 10FFFF make the sizing pass fail but are left out without failure when
      // writing.
      if (!dst) return false;
      continue;
    }
    const int need = c > 0xFFFF ? 2 : 1;
    if (dst) {
      // The room is checked before writing, so a surrogate pair is never split at the end of the
      // buffer. When it fails, *ioCount is left unchanged.
      if (units + need > *ioCount) return false;
      if (need == 2) {
        // Example: U+1F600 minus 0x10000 is 0xF600, giving D800+0x3D = D83D and DC00+0x200 = DE00.
        dst[units] = char16_t(0xD800 + ((c - 0x10000) >> 10));
        dst[units + 1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        dst[units] = char16_t(c);
      }
    }
    units += need;
  }
  *ioCount = units;
  return true;
}

const wchar_t* KV_WcsNCopy(wchar_t* dst, const wchar_t* src, int n) {
  size_t count = 0;
  while (int64_t(count) < n && src[count]) ++count;
  // dst needs room for count characters plus the terminator.
  std::wmemcpy(dst, src, count);
  dst[count] = 0;
  return src + count;
}

bool KV_StringAToULong(const CKvStringA& text, uint32_t* value) {
  if (!value) return false;
  const char* p = text.GetString();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Accumulated as a negative number, which reaches LONG_MIN exactly.
  long result = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    // Digits are subtracted, so the most negative long is reachable. A step that would pass
    // LONG_MIN sets the result to LONG_MIN.
    result = result < (LONG_MIN + digit) / 10 ? LONG_MIN : result * 10 - digit;
  }
  // A positive number is negated back; LONG_MIN, which has no positive counterpart, becomes
  // LONG_MAX. Example: "-5" stays -5 and is then cut to 0xFFFFFFFB.
  if (!negative) result = result == LONG_MIN ? LONG_MAX : -result;
  *value = uint32_t(result);
  return true;
}
