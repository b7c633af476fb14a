// Text forms of variant values: every value parsed from arbitrary text must
// write a text that parses back to an equal value, and the typed getters of a
// string holding the text must never misbehave.
//
// Input: the first byte chooses how the rest becomes wide text: even, one
// character per byte; odd, one character per 4 bytes (any 32-bit value).

#include "base/variant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring WideText(const uint8_t* data, size_t size) {
  std::wstring text;
  if (size == 0) return text;
  const bool wide = data[0] & 1;
  ++data;
  --size;
  if (wide) {
    for (size_t i = 0; i + 4 <= size; i += 4) {
      int32_t c;
      std::memcpy(&c, data + i, 4);
      if (c != 0) text.push_back(static_cast<wchar_t>(c));
    }
  } else {
    for (size_t i = 0; i < size; ++i)
      if (data[i] != 0) text.push_back(static_cast<wchar_t>(data[i]));
  }
  return text;
}

const char* const kTypes[] = {"kv_int32",     "kv_uint32",     "kv_int64", "kv_uint64",
                              "double",       "bool",          "voidPtr",  "CKvStringW",
                              "CKvByteArray", "CKvListVariant"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = WideText(data, size);
  for (const char* type : kTypes) {
    CKvVariant value{CKvRunType(type)};
    if (!value.FromString(text.c_str())) continue;
    bool ok = false;
    const CKvStringW written = value.GetString(&ok);
    if (!ok) continue;  // an empty byte array has no text form
    CKvVariant back{CKvRunType(type)};
    if (!back.FromString(written) || !(back == value)) std::abort();
  }
  const CKvVariant holder(text.c_str(), L"text");
  bool ok = false;
  (void)holder.GetBool(&ok);
  (void)holder.GetInt32(&ok);
  (void)holder.GetUInt32(&ok);
  (void)holder.GetInt64(&ok);
  (void)holder.GetUInt64(&ok);
  (void)holder.GetDouble(&ok);
  CKvStringW name(text.c_str());
  CKvVariant::MakeValidName(name);
  const CKvVariant named(1, name);
  CKvStringW again = named.GetName();
  if (CKvVariant::MakeValidName(again)) std::abort();
  return 0;
}
