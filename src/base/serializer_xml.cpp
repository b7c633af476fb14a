// The serializer's parameter handling.

#include "base/serializer_xml.h"

#include <string>

#include "base/result_codes.h"
#include "base/serializer_xml_text.h"
#include "base/text_convert.h"
#include "base/variant.h"

namespace {

const CKvVariant* Parameter(const CKvVariant* params, const wchar_t* name) {
  // The name is looked up as a path in params. Null params means no parameter.
  return params ? params->SearchItemByPath(name, nullptr) : nullptr;
}

// The pointer a parameter holds; null when absent or null.
template <class T>
T* PointerParameter(const CKvVariant* params, const wchar_t* name, bool* present) {
  const CKvVariant* parameter = Parameter(params, name);
  *present = parameter != nullptr;
  // A present parameter that holds null still sets present, which lets callers tell "absent" from
  // "null".
  return parameter ? static_cast<T*>(parameter->GetVoidPtr()) : nullptr;
}

}  // namespace

int CKvSerializerXMLString::Serialize(CKvVariant* params, const CKvVariant* tree) {
  bool present;
  // "string" takes priority. Once it is present, a null pointer or null tree fails without trying
  // "stringUTF8".
  if (auto* wide = PointerParameter<CKvStringW>(params, L"string", &present); present) {
    if (!wide || !tree) return KV_ERR_ARGUMENT;
    return kv::detail::SerializeVariantXml(*tree, wide, nullptr);
  }
  if (auto* utf8 = PointerParameter<CKvStringA>(params, L"stringUTF8", &present); present) {
    if (!utf8 || !tree) return KV_ERR_ARGUMENT;
    return kv::detail::SerializeVariantXml(*tree, nullptr, utf8);
  }
  return KV_ERR_ARGUMENT;
}

int CKvSerializerXMLString::Deserialize(CKvVariant* out, const CKvVariant* params) {
  if (!out) return KV_ERR_ARGUMENT;
  bool present;
  if (auto* wide = PointerParameter<const CKvStringW>(params, L"string", &present); present) {
    return wide ? VariantFromXML(out, *wide) : KV_ERR_ARGUMENT;
  }
  // One rawStringLen lookup serves both raw forms. When it is missing, a raw form fails with
  // KV_ERR_INVALID_DATA before its pointer is checked.
  const CKvVariant* length = Parameter(params, L"rawStringLen");
  if (auto* raw = PointerParameter<const wchar_t>(params, L"rawString", &present); present) {
    if (!length) return KV_ERR_INVALID_DATA;
    return raw ? VariantFromXML(out, raw, length->GetUInt32()) : KV_ERR_ARGUMENT;
  }
  // The forms are tried in the order string, rawString, stringUTF8, rawStringUTF8, and the first
  // one present decides the result.
  if (auto* utf8 = PointerParameter<const CKvStringA>(params, L"stringUTF8", &present); present) {
    return utf8 ? VariantFromXMLUtf8(out, *utf8) : KV_ERR_ARGUMENT;
  }
  if (auto* raw = PointerParameter<const char>(params, L"rawStringUTF8", &present); present) {
    if (!length) return KV_ERR_INVALID_DATA;
    return raw ? VariantFromXMLUtf8(out, raw, length->GetUInt32()) : KV_ERR_ARGUMENT;
  }
  return KV_ERR_ARGUMENT;
}

int CKvSerializerXMLString::VariantFromXML(CKvVariant* out, const wchar_t* text, uint32_t length) {
  // Null text is allowed only with length 0.
  if (!out || (!text && length > 0)) return KV_ERR_ARGUMENT;
  std::string utf8;
  // Wide text is converted to UTF-8 first, because ParseVariantXml takes bytes.
  KV_WideToUtf8(text, length, &utf8);
  return kv::detail::ParseVariantXml(out, utf8.data(), utf8.size(), true);
}

int CKvSerializerXMLString::VariantFromXML(CKvVariant* out, const CKvStringW& text) {
  // The length is narrowed to 32 bits to match the raw overload.
  return VariantFromXML(out, static_cast<const wchar_t*>(text),
                        static_cast<uint32_t>(text.GetLength()));
}

int CKvSerializerXMLString::VariantFromXMLUtf8(CKvVariant* out, const char* text, uint32_t length) {
  return kv::detail::ParseVariantXml(out, text, length, false);
}

int CKvSerializerXMLString::VariantFromXMLUtf8(CKvVariant* out, const CKvStringA& text) {
  return kv::detail::ParseVariantXml(out, static_cast<const char*>(text),
                                     static_cast<uint64_t>(text.GetLength()), false);
}
