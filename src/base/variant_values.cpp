/*
 * Converts variant values between their typed form and text, and compares them. NumberTraits picks
 * one formatter or parser of base/number_text.h at compile time from its ValueKind. StringTraits
 * copies text, and ByteArrayTraits goes through Base64Coder in both directions. DoublesEqual
 * measures the distance between doubles on the integer line that OrderedKey builds from their bit
 * patterns. The explicit instantiations make the seven NumberTraits forms available to other
 * files.
 */
#include "base/variant_data.h"

#include "base/base64.h"
#include "base/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// Accepts no run type: the argument is ignored and every call returns -9.
int CKvVariantData::SetRunType(const CKvRunType&) {
  return -9;
}

namespace kv::detail {
namespace {

// Sign-magnitude bits mapped onto a monotonic integer line: -0.0 and +0.0
// meet at 0, negative values lie below positive ones.
int64_t OrderedKey(double value) {
  // memcpy reads the bit pattern without breaking aliasing rules. Example: -0.0 has only the sign
  // bit set, so masking it off leaves 0, and both zeros map to key 0.
  int64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits >= 0 ? bits : -(bits & std::numeric_limits<int64_t>::max());
}

// True when every character is a Base64 letter, digit, '+', '/', '=', a space or a code from 7 to
// 13; an empty text passes.
bool IsBase64Text(const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) {
    const wchar_t c = *p;
    const bool alphabet = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                          (c >= L'0' && c <= L'9') || c == L'+' || c == L'/' || c == L'=';
    const bool skipped = (c >= 7 && c <= 13) || c == L' ';
    if (!alphabet && !skipped) return false;
  }
  return true;
}

}  // namespace

bool DoublesEqual(double a, double b) {
  if (std::isnan(a) != std::isnan(b)) return false;
  // Infinities compare exactly, so the largest finite double never equals infinity, even though
  // their keys are one step apart.
  if (std::isinf(a) || std::isinf(b)) return a == b;
  const int64_t ka = OrderedKey(a);
  const int64_t kb = OrderedKey(b);
  // Both keys lie within +-(2^63 - 1), so the unsigned difference is exact.
  const uint64_t distance = ka > kb ? uint64_t(ka) - uint64_t(kb) : uint64_t(kb) - uint64_t(ka);
  // Equal within three representable steps: 1.0 matches the third double above it but not the
  // fourth.
  return distance < 4;
}

template <class T, ValueKind K>
bool NumberTraits<T, K>::ToText(const T& value, CKvStringW& out) {
  wchar_t text[kNumberTextSize];
  // Bool writes its word straight to out; every other kind is formatted into text and then copied.
  if constexpr (K == ValueKind::Bool) {
    out = value ? L"true" : L"false";
    return true;
  } else if constexpr (K == ValueKind::Double) {
    FormatDouble(value, text);
  } else if constexpr (K == ValueKind::VoidPtr) {
    FormatPointer(value, text);
  } else if constexpr (std::is_signed_v<T>) {
    FormatSigned(value, text);
  } else {
    FormatUnsigned(value, text);
  }
  out = text;
  return true;
}

template <class T, ValueKind K>
bool NumberTraits<T, K>::FromText(const wchar_t* text, T& value) {
  if constexpr (K == ValueKind::Int32) return ParseInt32(text, value);
  if constexpr (K == ValueKind::UInt32) return ParseUInt32(text, value);
  if constexpr (K == ValueKind::Int64) return ParseInt64(text, value);
  if constexpr (K == ValueKind::UInt64) return ParseUInt64(text, value);
  if constexpr (K == ValueKind::Double) return ParseDouble(text, value);
  if constexpr (K == ValueKind::Bool) return ParseBool(text, value);
  if constexpr (K == ValueKind::VoidPtr) return ParsePointer(text, value);
}

template struct NumberTraits<kv_int32, ValueKind::Int32>;
template struct NumberTraits<kv_uint32, ValueKind::UInt32>;
template struct NumberTraits<kv_int64, ValueKind::Int64>;
template struct NumberTraits<kv_uint64, ValueKind::UInt64>;
template struct NumberTraits<double, ValueKind::Double>;
template struct NumberTraits<bool, ValueKind::Bool>;
template struct NumberTraits<void*, ValueKind::VoidPtr>;

bool StringTraits::ToText(const CKvStringW& value, CKvStringW& out) {
  out = value;
  return true;
}

bool StringTraits::FromText(const wchar_t* text, CKvStringW& value) {
  value = text ? text : L"";
  return true;
}

bool StringTraits::Equal(const CKvStringW& a, const CKvStringW& b) {
  return std::wcscmp(a.GetString(), b.GetString()) == 0;
}

bool ByteArrayTraits::ToText(const CKvByteArray& value, CKvStringW& out) {
  const uint64_t size = value.GetSize();
  // An empty array has no text form and fails; the size check keeps the cast to size_t exact.
  if (size == 0 || size > SIZE_MAX) return false;
  Base64Coder coder;
  if (!coder.EncodeBytes(static_cast<const uint8_t*>(value.GetData()), static_cast<size_t>(size)))
    return false;
  uint32_t length = 0;
  const char* encoded = coder.GetEncodedText(&length);
  if (!encoded) return false;
  const std::wstring wide(encoded, encoded + length);
  out = wide.c_str();
  return true;
}

bool ByteArrayTraits::FromText(const wchar_t* text, CKvByteArray& value) {
  Base64Coder coder;
  // A null text, or one holding any character IsBase64Text rejects, fails before decoding.
  if (!text || !IsBase64Text(text) || !coder.DecodeText(text)) return false;
  uint32_t length = 0;
  const uint8_t* decoded = coder.GetDecodedData(&length);
  // Text that decodes to nothing succeeds and leaves value as it was.
  if (length == 0 || !decoded) return true;
  return value.PutData(decoded, length, 0, 0) == 0;
}

}  // namespace kv::detail
