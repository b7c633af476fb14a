// The indented, line-broken XML text of a variant tree.

#include <string>

#include "base/lite_variant_convert.h"
#include "base/result_codes.h"
#include "base/serializer_xml_text.h"
#include "base/text_convert.h"
#include "base/variant.h"

namespace {

void AppendString(std::wstring& out, const CKvStringW& text) {
  out.append(static_cast<const wchar_t*>(text), static_cast<size_t>(text.GetLength()));
}

void AppendRunType(std::wstring& out, const CKvVariant& node) {
  // The run type's name is narrow UTF-8; it is widened before escaping so it can join the wide
  // output.
  const CKvStringA& narrow = node.GetRunType().GetName();
  std::wstring wide;
  KV_Utf8ToWide(static_cast<const char*>(narrow), static_cast<size_t>(narrow.GetLength()), &wide);
  kv::detail::AppendXmlEscaped(out, wide.data(), wide.size());
}

void AppendLines(std::wstring& out, const CKvVariant& node, int indent) {
  const std::wstring pad(static_cast<size_t>(indent), L' ');
  out += pad + L'<';
  AppendString(out, node.GetName());
  out += L" runtype=\"";
  AppendRunType(out, node);
  const int count = node.GetItemCount();
  // A non-negative item count marks a container, written as open and close tags around its items,
  // each one space further in. A negative count marks a leaf, written as one self-closing element
  // with a value attribute.
  if (count >= 0) {
    out += L"\">\r\n";
    for (int i = 0; i < count; ++i) AppendLines(out, node.GetItemAt(i), indent + 1);
    out += pad + L"</";
    AppendString(out, node.GetName());
    out += L">\r\n";
    return;
  }
  out += L"\" value=\"";
  const CKvStringW value = node.GetString();
  kv::detail::AppendXmlEscaped(out, value, static_cast<size_t>(value.GetLength()));
  out += L"\"/>\r\n";
}

}  // namespace

int KV_VariantToXmlText(CKvStringW* out, const CKvVariant* v, bool /*flag*/, int indent) {
  // A null output or variant writes nothing and still returns KV_OK.
  if (!out || !v) return KV_OK;
  // Checking the depth first bounds the recursion of AppendLines.
  if (v->NestsDeeperThan(kv::kVariantMaxDepth)) return KV_ERR_INVALID_DATA;
  std::wstring text;
  // A negative indent wraps the tree in a variant root with the top node at indent 0; otherwise
  // the node is written alone at the given indent.
  if (indent < 0) {
    text = L"<variant version=\"1.0\">\r\n";
    AppendLines(text, *v, 0);
    text += L"</variant>\r\n";
  } else {
    AppendLines(text, *v, indent);
  }
  *out = text.c_str();
  return KV_OK;
}

int KV_VariantToXmlText(CKvStringW* out, const CKvVariant* v) {
  return KV_VariantToXmlText(out, v, false, -1);
}
