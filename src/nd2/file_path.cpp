/*
 * Converts paths between wide strings and UTF-8, one code point for each wchar_t, through the base
 * codec's WriteUtf8 and ReadUtf8.
 */
#include "nd2/file_path.h"

#include "base/utf8_codec.h"

namespace kv::detail {

bool PathToUtf8(const wchar_t* path, std::string* out) {
  if (path == nullptr || out == nullptr) return false;
  out->clear();
  char bytes[4];
  for (const wchar_t* p = path; *p != 0; ++p) {
    const size_t n = WriteUtf8(static_cast<uint32_t>(*p), bytes);
    // A code point with no UTF-8 form fails the whole path, and out may be left holding a partial
    // conversion.
    if (n == 0) return false;
    out->append(bytes, n);
  }
  return true;
}

std::wstring PathFromUtf8(const std::string& utf8) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    bool valid = true;
    i += ReadUtf8(s + i, utf8.size() - i, &cp, &valid);
    // Each undecodable sequence becomes one '?'.
    out.push_back(valid ? static_cast<wchar_t>(cp) : L'?');
  }
  return out;
}

}  // namespace kv::detail
