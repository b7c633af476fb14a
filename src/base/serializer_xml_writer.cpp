// Writing variant trees as variant XML documents.

#include <string>

#include "base/number_text.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/serializer_xml_text.h"
#include "base/text_convert.h"
#include "base/variant.h"

namespace {

// Copies exactly GetLength() characters without escaping; element names and Base64 text go through
// here as they are.
void AppendString(std::wstring& out, const CKvStringW& text) {
  out.append(static_cast<const wchar_t*>(text), static_cast<size_t>(text.GetLength()));
}

// Run-type names are ASCII words; escaping keeps the document well-formed
// whatever a caller gave a list as its run type.
void AppendRunType(std::wstring& out, const CKvRunType& runType) {
  const CKvStringA& narrow = runType.GetName();
  std::wstring wide;
  // The run-type name is held as UTF-8 and is widened before escaping, so the whole element is
  // built in wide characters.
  KV_Utf8ToWide(static_cast<const char*>(narrow), static_cast<size_t>(narrow.GetLength()), &wide);
  kv::detail::AppendXmlEscaped(out, wide.data(), wide.size());
}

// The value attribute of a leaf. The UTF-8 form writes doubles in the
// shortest text that reads back to the same value; byte arrays are Base64,
// which needs no escaping.
void AppendValue(std::wstring& out, const CKvVariant& node, bool utf8) {
  const CKvRunType& runType = node.GetRunType();
  // Only the UTF-8 form formats doubles itself; the wide form takes the value's GetString text
  // like every other leaf.
  if (utf8 && runType == CKvRunType("double")) {
    wchar_t number[kv::detail::kNumberTextSize];
    const size_t n = kv::detail::FormatDouble(node.GetDouble(), number);
    out.append(number, n);
    return;
  }
  const CKvStringW text = node.GetString();
  if (runType == CKvRunType("CKvByteArray")) {
    AppendString(out, text);
  } else {
    kv::detail::AppendXmlEscaped(out, text, static_cast<size_t>(text.GetLength()));
  }
}

void AppendElement(std::wstring& out, const CKvVariant& node, bool utf8) {
  out.push_back(L'<');
  AppendString(out, node.GetName());
  out += L" runtype=\"";
  AppendRunType(out, node.GetRunType());
  // A count of 0 or more marks a list, written with an opening and a closing tag even when it has
  // no children; a negative count marks a leaf, written as one empty-element tag that carries the
  // value attribute.
  const int count = node.GetItemCount();
  if (count >= 0) {
    out += L"\">";
    // The recursion follows the tree's depth, which every caller bounds with NestsDeeperThan
    // before calling in.
    for (int i = 0; i < count; ++i) AppendElement(out, node.GetItemAt(i), utf8);
    out += L"</";
    AppendString(out, node.GetName());
    out.push_back(L'>');
  } else {
    out += L"\" value=\"";
    AppendValue(out, node, utf8);
    out += L"\"/>";
  }
}

std::wstring Document(const CKvVariant& tree, bool utf8) {
  std::wstring out;
  // The UTF-8 document is also built in wide characters and is converted by ToUtf8 afterwards, so
  // only the wide form gets the byte order mark.
  if (!utf8) out.push_back(static_cast<wchar_t>(0xFEFF));
  out += utf8 ? L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              : L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  out += L"<variant version=\"1.0\">";
  AppendElement(out, tree, utf8);
  out += L"</variant>";
  return out;
}

std::string ToUtf8(const std::wstring& wide) {
  std::string utf8;
  KV_WideToUtf8(wide.data(), wide.size(), &utf8);
  return utf8;
}

}  // namespace

namespace kv::detail {

int SerializeVariantXml(const CKvVariant& tree, CKvStringW* wide, CKvStringA* utf8) {
  // The depth test runs before any output is built, so a tree that is too deep leaves both outputs
  // as they were.
  if (tree.NestsDeeperThan(kv::kVariantMaxDepth)) return KV_ERR_INVALID_DATA;
  // wide wins when both are given; when wide is null, the result is written through utf8, so utf8
  // must not be null.
  if (wide) {
    *wide = Document(tree, false).c_str();
  } else {
    *utf8 = ToUtf8(Document(tree, true)).c_str();
  }
  return 0;
}

}  // namespace kv::detail

void CKvSerializerXMLString::VariantToXML(CKvStringW& out, const CKvVariant* node) {
  if (!node || node->NestsDeeperThan(kv::kVariantMaxDepth)) return;
  std::wstring text;
  AppendElement(text, *node, false);
  // Only the element is appended, without the declaration or the variant wrapper, so the parser
  // would not take the result as a document.
  out.Append(text.c_str());
}

void CKvSerializerXMLString::VariantToXMLUtf8(CKvStringA& out, const CKvVariant* node) {
  if (!node || node->NestsDeeperThan(kv::kVariantMaxDepth)) return;
  std::wstring text;
  AppendElement(text, *node, true);
  out.Append(ToUtf8(text).c_str());
}
