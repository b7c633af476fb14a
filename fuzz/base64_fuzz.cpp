// Untrusted text through the Base64 decoder: no crash, and whatever decodes
// encodes and decodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Base64Coder coder;
  if (!coder.DecodeText(reinterpret_cast<const char*>(data), size)) return 0;
  uint32_t length = 0;
  const uint8_t* decoded = coder.GetDecodedData(&length);
  Base64Coder again;
  if (!again.EncodeBytes(decoded, length)) __builtin_trap();
  uint32_t textLength = 0;
  const char* text = again.GetEncodedText(&textLength);
  Base64Coder check;
  uint32_t checkLength = 0;
  if (!check.DecodeText(text, textLength)) __builtin_trap();
  const uint8_t* bytes = check.GetDecodedData(&checkLength);
  if (checkLength != length || (length && std::memcmp(bytes, decoded, length) != 0))
    __builtin_trap();
  return 0;
}
