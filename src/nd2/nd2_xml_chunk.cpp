#include "nd2/nd2_xml_chunk.h"

#include <cstdint>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"

namespace kv::detail {

int EncodeXmlChunk(IKvSerializer* serializer, const CKvVariant& tree, CKvByteArray* out) {
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvStringA text;
  CKvVariant target;
  target.EnableTypeChange(true);
  target.AddItem(CKvVariant(static_cast<void*>(&text), CKvStringW(L"stringUTF8")));
  // An int result, compared as one: variant.h offers comparisons with
  // anything a variant can be made from.
  const int rc = serializer->Serialize(&target, &tree);
  if (rc != int{KV_OK}) return rc;
  return out->PutData(text.GetString(), text.GetLength(), 0, 2);
}

int DecodeXmlChunk(IKvSerializer* serializer, const CKvByteArray& data, CKvVariant* out) {
  if (serializer == nullptr || data.GetSize() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant source;
  source.EnableTypeChange(true);
  source.AddItem(CKvVariant(const_cast<void*>(data.GetData()), CKvStringW(L"rawStringUTF8")));
  source.AddItem(CKvVariant(static_cast<kv_uint32>(data.GetSize()), CKvStringW(L"rawStringLen")));
  return serializer->Deserialize(out, &source);
}

}  // namespace kv::detail
