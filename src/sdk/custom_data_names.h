#pragma once

// The SDK's list of custom-data names, kept in a file as the custom-data item
// "KesApi_CustomData": each name as 32-bit little-endian characters and a 0
// character, then one more 0 character.

#include <cstdint>
#include <vector>

#include "base/kv_string.h"

class CKvByteArray;

namespace kv::detail {

inline constexpr wchar_t kCustomDataNamesItem[] = L"KesApi_CustomData";

// The names of a stored list in order, up to its empty name. The walk never
// passes the stored bytes: a list cut short keeps the names that end within
// it (a name the end cuts off is dropped, as are bytes short of a character).
std::vector<CKvStringW> DecodeCustomDataNames(const CKvByteArray& list);

// The stored form of names: 4 x (sum of (length + 1) + 1) bytes.
std::vector<uint8_t> EncodeCustomDataNames(const std::vector<CKvStringW>& names);

}  // namespace kv::detail
