#include "jp2/jp2_error.h"

#include <cstring>

#include "base/result_codes.h"

// Builds the exception that JP2 code throws. The message is cut to fit the fixed buffer and always
// ends in a terminator. jp2_error and jp2_misuse choose its result code.
CKvJP2ErrorException::CKvJP2ErrorException(const char* message, int32_t code) : m_code(code) {
  const size_t length = message != nullptr ? strnlen(message, sizeof(m_message) - 1) : 0;
  if (length != 0) memcpy(m_message, message, length);
  m_message[length] = '\0';
}

namespace kv::detail {

void jp2_error(const char* message) {
  throw CKvJP2ErrorException(message, KV_ERR_INVALID_DATA);
}

void jp2_misuse(const char* message) {
  throw CKvJP2ErrorException(message, KV_ERR_ARGUMENT);
}

}  // namespace kv::detail
