// printf-style formatting into strings, independent of the process locale.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "base/failure.h"
#include "base/string_impl.h"
#include "base/string_locks.h"

namespace kv::detail {

namespace {

bool IsSpecChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || std::wcschr(L"$-+ #'*.", c);
}
bool IsLengthModifier(wchar_t c) {
  return std::wcschr(L"hlLqjzt", c);
}

// In a wide format a plain %s would take a narrow string; the library's
// callers pass wide strings, so every %s conversion, whatever its flags,
// width or precision, gets the l modifier. "%%" is an escaped percent sign.
CKvStringW WidenStringConversions(const wchar_t* format) {
  CKvStringW result;
  for (const wchar_t* p = format; *p;) {
    if (*p != L'%') {
      result.Append(*p++);
      continue;
    }
    if (p[1] == L'%') {
      result.Append(L"%%");
      p += 2;
      continue;
    }
    const wchar_t* conversion = p++;
    while (*p && IsSpecChar(*p)) ++p;
    const wchar_t* modifier = p;
    while (*p && IsLengthModifier(*p)) ++p;
    result.Append(conversion, int(p - conversion));
    if (*p == L's' && p == modifier) result.Append(L'l');
    if (*p) result.Append(*p++);
  }
  return result;
}

// Formats into a wide memory stream, whose result tells a conversion error
// (-1) from output of any length; used when the output outgrows the stack.
bool FormatToStream(KvString<wchar_t, CKvStringW>& out, const wchar_t* format, std::va_list args) {
  wchar_t* text = nullptr;
  size_t length = 0;
  FILE* stream = open_wmemstream(&text, &length);
  if (!stream) return false;
  const int r = std::vfwprintf(stream, format, args);
  std::fclose(stream);
  if (r >= 0) {
    const size_t n = length < size_t(kMaxStringChars) ? length : size_t(kMaxStringChars) + 1;
    out.AppendChars(text, uint32_t(n));
  }
  std::free(text);
  return r >= 0;
}

template <typename Ch, typename Self>
bool FormatInto(KvString<Ch, Self>& out, const Ch* format, std::va_list args) {
  constexpr int kStackChars = 512;
  Ch stack[kStackChars];
  std::va_list first;
  va_copy(first, args);
  const int r = CharOps<Ch>::FormatV(stack, kStackChars, format, first);
  va_end(first);
  if (r >= 0 && r < kStackChars) {
    out.AppendChars(stack, uint32_t(r));
    return true;
  }
  std::va_list second;
  va_copy(second, args);
  bool done = false;
  if constexpr (std::is_same_v<Ch, wchar_t>) {
    // vswprintf gives -1 both for too little room and for a conversion error.
    done = FormatToStream(out, format, second);
  } else if (r >= 0) {
    // vsnprintf tells the exact length it needs.
    ScratchBlock<char> block{uint64_t(r)};
    done = block.get() && std::vsnprintf(block.get(), size_t(r) + 1, format, second) == r;
    if (done) out.AppendChars(block.get(), uint32_t(r));
  }
  va_end(second);
  return done;
}

}  // namespace

template <typename Ch, typename Self>
void KvString<Ch, Self>::AppendFormatV(const Ch* format, std::va_list args) {
  if (!format) return;
  LockGuard stringLock(StringLock());
  ScopedTextLocale locale;
  bool done;
  if constexpr (std::is_same_v<Ch, wchar_t>) {
    const CKvStringW widened = WidenStringConversions(format);
    done = FormatInto(*this, widened.GetString(), args);
  } else {
    done = FormatInto(*this, format, args);
  }
  if (!done) PrintFailure();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::AppendFormat(const Ch* format, ...) {
  std::va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::Format(const Ch* format, ...) {
  LockGuard stringLock(StringLock());
  Empty();
  std::va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::AppendInt(int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Ch text[16];
  for (char* p = digits; p != end; ++p) text[p - digits] = Ch(*p);
  AppendChars(text, uint32_t(end - digits));
  return self();
}

template <typename Ch, typename Self>
Self& KvString<Ch, Self>::AppendDouble(int decimals, double value) {
  // A negative precision means printf's default of six decimals.
  if constexpr (std::is_same_v<Ch, wchar_t>)
    return AppendFormat(L"%.*f", decimals, value);
  else
    return AppendFormat("%.*f", decimals, value);
}

template class KvString<wchar_t, CKvStringW>;
template class KvString<char, CKvStringA>;

}  // namespace kv::detail
