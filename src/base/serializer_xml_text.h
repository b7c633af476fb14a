#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CKvStringA;
class CKvStringW;
class CKvVariant;

// Text helpers of the variant XML serializer.
namespace kv::detail {

// Appends text escaped for an attribute value (see KV_XmlEscape).
void AppendXmlEscaped(std::wstring& out, const wchar_t* text, size_t length);

// Replaces the private stand-ins of control characters by the characters.
void XmlUnescapeInPlace(std::wstring& text);

// Parses size bytes of UTF-8 into out; report prints the parser's message.
int ParseVariantXml(CKvVariant* out, const char* text, uint64_t size, bool report);

// Writes the document of tree into wide (the wide form) or, when wide is
// null, into utf8.
int SerializeVariantXml(const CKvVariant& tree, CKvStringW* wide, CKvStringA* utf8);

}  // namespace kv::detail
