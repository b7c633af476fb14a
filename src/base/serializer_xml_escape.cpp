// Attribute-value escaping of the variant XML documents.

#include "base/serializer_xml_text.h"

#include "base/kv_string.h"

namespace kv::detail {

namespace {

// Control characters that XML 1.0 cannot carry, even as references.
bool IsForbiddenControl(uint32_t c) {
  return c >= 1 && c <= 31 && c != 9 && c != 10 && c != 13;
}

// Characters XML 1.0 allows at all (besides the controls above).
bool IsXmlChar(uint32_t c) {
  return c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The private stand-in of control character c: U+F0000 + c, which a 16-bit
// platform writes as the pair U+DB80, U+DC00 + c.
constexpr uint32_t kPrivateBase = 0xF0000;

}  // namespace

void AppendXmlEscaped(std::wstring& out, const wchar_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    switch (c) {
      case L'<':
        out += L"&#x003C;";
        continue;
      case L'"':
        out += L"&#x0022;";
        continue;
      case L'&':
        out += L"&#x0026;";
        continue;
      // Attribute normalisation would turn these into blanks.
      case L'\t':
        out += L"&#x0009;";
        continue;
      case L'\r':
        out += L"&#x000d;";
        continue;
      case L'\n':
        out += L"&#x000a;";
        continue;
      default:
        break;
    }
    if (IsForbiddenControl(c)) {
      out.push_back(static_cast<wchar_t>(kPrivateBase + c));
    } else if (!IsXmlChar(c)) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
    } else {
      out.push_back(text[i]);
    }
  }
}

void XmlUnescapeInPlace(std::wstring& text) {
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c > kPrivateBase && c - kPrivateBase <= 31 && IsForbiddenControl(c - kPrivateBase)) {
      text[out++] = static_cast<wchar_t>(c - kPrivateBase);
    } else if (c == 0xDB80 && i + 1 < text.size() && static_cast<uint32_t>(text[i + 1]) > 0xDC00 &&
               static_cast<uint32_t>(text[i + 1]) - 0xDC00 <= 31 &&
               IsForbiddenControl(static_cast<uint32_t>(text[i + 1]) - 0xDC00)) {
      text[out++] = static_cast<wchar_t>(static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

}  // namespace kv::detail

void KV_XmlEscape(CKvStringW& text) {
  std::wstring escaped;
  const wchar_t* chars = text;
  const size_t length = static_cast<size_t>(text.GetLength());
  escaped.reserve(length + 16);
  kv::detail::AppendXmlEscaped(escaped, chars, length);
  text = escaped.c_str();
}

void KV_XmlUnescape(CKvStringW& text) {
  const wchar_t* chars = text;
  std::wstring plain(chars, static_cast<size_t>(text.GetLength()));
  kv::detail::XmlUnescapeInPlace(plain);
  text = plain.c_str();
}
