/*
 * Decodes the stored name list one 4-byte character at a time, and encodes names into a
 * zero-filled buffer that is sized beforehand.
 */
#include "sdk/custom_data_names.h"

#include "base/byte_array.h"
#include "nd2/little_endian.h"

namespace kv::detail {

std::vector<CKvStringW> DecodeCustomDataNames(const CKvByteArray& list) {
  std::vector<CKvStringW> names;
  const auto* bytes = static_cast<const uint8_t*>(list.GetData());
  if (bytes == nullptr) return names;
  const uint64_t chars = list.GetSize() / 4;
  std::vector<wchar_t> name;
  for (uint64_t i = 0; i < chars; ++i) {
    const auto ch = static_cast<wchar_t>(LoadLE32(bytes + 4 * i));
    if (ch != 0) {
      name.push_back(ch);
      continue;
    }
    // A 0 at the start, or right after another 0, ends the list; trailing characters with no 0
    // after them never become a name.
    if (name.empty()) break;
    CKvStringW text;
    text.AppendChars(name.data(), static_cast<uint32_t>(name.size()));
    names.push_back(text);
    name.clear();
  }
  return names;
}

std::vector<uint8_t> EncodeCustomDataNames(const std::vector<CKvStringW>& names) {
  // The 1 counts the list's final 0: names "ab" and "c" give 1 + 3 + 2 = 6 characters, so 24
  // bytes.
  uint64_t chars = 1;
  for (const CKvStringW& name : names) chars += static_cast<uint64_t>(name.GetLength()) + 1;
  // The zero fill supplies every 0, so the loop below only steps over them.
  std::vector<uint8_t> list(4 * chars, 0);
  uint8_t* at = list.data();
  for (const CKvStringW& name : names) {
    const wchar_t* text = name.GetString();
    for (int i = 0; i < name.GetLength(); ++i, at += 4)
      StoreLE32(at, static_cast<uint32_t>(text[i]));
    at += 4;  // the name's 0
  }
  return list;
}

}  // namespace kv::detail
