/*
 * Converts between byte arrays and strings: wide text goes through UTF-8, narrow text is stored as
 * its own bytes. StringToUtf8Bytes encodes first and then stores through NarrowToBytes.
 */
#include "nd2/nd2_text_bytes.h"

#include <cstdint>

#include "base/result_codes.h"
#include "base/text_convert.h"

namespace kv::detail {

int Utf8BytesToString(CKvStringW* out, const CKvByteArray* bytes) {
  if (out == nullptr || bytes == nullptr) return KV_ERR_ARGUMENT;
  out->Empty();
  // The converter takes a 32-bit length; out is already empty when this fails.
  if (bytes->GetSize() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  // An empty array gives an empty string without calling the converter.
  if (bytes->GetSize() == 0) return KV_OK;
  const bool whole = KV_Utf8NToStringW(static_cast<const char*>(bytes->GetData()), *out,
                                       static_cast<uint32_t>(bytes->GetSize()));
  return whole ? KV_OK : KV_ERR_INVALID_DATA;
}

int StringToUtf8Bytes(CKvByteArray* out, const CKvStringW* text) {
  if (out == nullptr || text == nullptr) return KV_ERR_ARGUMENT;
  CKvStringA utf8;
  // Returns before out is touched, so a failed encoding leaves it as it was.
  if (!KV_WcsToUtf8(text->GetString(), utf8)) return KV_ERR_INVALID_DATA;
  return NarrowToBytes(out, &utf8);
}

int NarrowToBytes(CKvByteArray* out, const CKvStringA* text) {
  if (out == nullptr || text == nullptr) return KV_ERR_ARGUMENT;
  return out->PutData(text->GetString(), static_cast<uint64_t>(text->GetLength()),
                      CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_STEPWISE);
}

}  // namespace kv::detail
