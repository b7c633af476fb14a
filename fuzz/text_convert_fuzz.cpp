// Untrusted bytes through every UTF-8 and UTF-16 decoder: no crash, and what
// decodes as valid must encode back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/kv_string.h"
#include "base/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = bytes.substr(0, std::strlen(bytes.c_str()));

  std::wstring wide;
  if (KV_Utf8ToWide(bytes.data(), bytes.size(), &wide) && KV_WideToUtf8(wide) != bytes)
    __builtin_trap();
  std::u16string utf16;
  if (KV_Utf8ToUtf16(bytes.data(), bytes.size(), &utf16) && KV_Utf16ToUtf8(utf16) != bytes)
    __builtin_trap();

  CKvStringW string;
  CKvStringA back;
  if (KV_Utf8ToStringW(text.c_str(), string) &&
      (!KV_WcsToUtf8(string.GetString(), back) || text != back.GetString()))
    __builtin_trap();
  KV_Utf8NToStringW(bytes.c_str(), string, uint32_t(size / 2));

  // The locale-free width conversion of the string classes.
  const CKvStringW converted(text.c_str());
  const CKvStringA narrowed(converted.GetString());
  char buffer[16];
  narrowed.CopyToBuffer(buffer, sizeof buffer);
  converted.CopyToBuffer(buffer, uint32_t(size % sizeof buffer));

  // Pairs of bytes as UTF-16 units.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  KV_Utf16ToWide(units.data(), units.size(), &wide);
  KV_Utf16ToStringW(units.data(), uint32_t(units.size()), string);
  return 0;
}
