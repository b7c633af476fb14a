#pragma once

#include <string>

namespace kv::detail {

// The UTF-8 bytes of a wide path. False for a null path or one holding a
// character that has no UTF-8 form: such a path is refused, never replaced by
// a similar name.
bool PathToUtf8(const wchar_t* path, std::string* out);
// The wide form of a UTF-8 path; bytes that do not decode become '?'.
std::wstring PathFromUtf8(const std::string& utf8);

}  // namespace kv::detail
