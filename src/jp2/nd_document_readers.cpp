/*
 * Reads documents for the JP2 reader. Most variant documents go through DeserializeFramed, which
 * allows type change on the target only for the call; the custom-data reader deserializes its
 * whole text instead. The text info document is parsed with expat. A TextInfoContext carries the
 * record pointer, the root check and the first error between the two handlers. Readers differ in
 * what they return: some pass the serializer's result on, others fail only when there is no
 * serializer.
 */
#include "jp2/nd_document_readers.h"

#include <expat.h>
#include <strings.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "base/variant.h"
#include "jp2/nd_document_parsers.h"
#include "metadata/image_text_info.h"

namespace nd_document_readers {

using nd_document_parsers::DeserializeUtf8;
using nd_document_parsers::InnerText;
using nd_document_parsers::Serializer;
using nd_document_parsers::TextOf;

// The framed variant of a document deserialized into out with type change
// enabled for the call; the serializer's result, -9 without one.
int DeserializeFramed(const CKvByteArray& document, std::string_view root, std::string_view close,
                      CKvVariant* out) {
  IKvSerializer* serializer = Serializer();
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  const std::string_view inner = InnerText(TextOf(document), root, close);
  // The target's own type-change setting is restored after the call.
  const bool was = out->EnableTypeChange(true);
  const int result = DeserializeUtf8(serializer, inner, out);
  out->EnableTypeChange(was);
  return result;
}

// depth is -1 until the root is seen. error holds the first fault (-1 wrong root, -2 wrong
// _DOCTYPE, -3 wrong _VERSION), and once it is set both handlers do nothing.
struct TextInfoContext {
  int32_t depth = -1;
  int32_t error = 0;
  SKvImageTextInfo* info = nullptr;
};

// "_VERSION" must read as exactly 1.0; text that does not read counts as 0.
bool IsVersionOne(const char* value) {
  double version = 0.0;
  // Only the leading number counts: "1.000000" passes, "1.5" fails, and text with no number reads
  // as 0 and fails.
  if (sscanf(value, "%lf", &version) != 1) version = 0.0;
  return version == 1.0;
}

void XMLCALL OnTextInfoElementStart(void* user, const XML_Char* name, const XML_Char** attrs) {
  auto* context = static_cast<TextInfoContext*>(user);
  if (context->error != 0) return;
  if (context->depth < 0) {
    if (strcasecmp(name, "TextInfo") != 0) {
      context->error = -1;
      return;
    }
    context->depth = 0;
    // A missing _DOCTYPE or _VERSION is accepted; only a value that is present and wrong fails.
    for (const XML_Char** a = attrs; a[0] != nullptr && a[1] != nullptr; a += 2) {
      if (strcasecmp(a[0], "_DOCTYPE") == 0 && strcasecmp(a[1], "TextInfoDocument") != 0) {
        context->error = -2;
        return;
      }
      if (strcasecmp(a[0], "_VERSION") == 0 && !IsVersionOne(a[1])) {
        context->error = -3;
        return;
      }
    }
    return;
  }
  // Every element inside the root fills one item from its Index and Text attributes, whatever the
  // element's name. A missing Text gives an empty item.
  const char* text = nullptr;
  long long index = -1;
  for (const XML_Char** a = attrs; a[0] != nullptr && a[1] != nullptr; a += 2) {
    if (strcasecmp(a[0], "Text") == 0) text = a[1];
    unsigned parsed = 0;
    if (strcasecmp(a[0], "Index") == 0 && sscanf(a[1], "%u", &parsed) == 1) index = parsed;
  }
  // An Index that does not read, or is out of range, skips the element. When an Index repeats, the
  // last text wins. Index="3" Text="a%20b" sets item 3 to "a b".
  if (index < 0 || index >= SKvImageTextInfo::kItemCount) return;
  CKvStringW value;
  if (text != nullptr) KV_Utf8ToStringW(text, value);
  UnescapeTextInfoText(value);
  *context->info->GetItem(uint32_t(index)) = value;
}

void XMLCALL OnTextInfoElementEnd(void* user, const XML_Char* name) {
  auto* context = static_cast<TextInfoContext*>(user);
  // Only the root's closing tag changes depth.
  if (context->error == 0 && context->depth >= 0 && strcasecmp(name, "TextInfo") == 0)
    --context->depth;
}

}  // namespace nd_document_readers

int ParseEventsDocument(const CKvByteArray& document, CKvVariant* out) {
  const int result =
      nd_document_readers::DeserializeFramed(document, "<Events ", "</Events>", out);
  // -9 is returned only when the failure came with no serializer. Any other serializer result,
  // failures included, becomes 0.
  return result == KV_ERR_INVALID_DATA && nd_document_parsers::Serializer() == nullptr ? result
                                                                                         : KV_OK;
}

int ParseMetadataV12Document(const CKvByteArray& document, CKvVariant* out) {
  return nd_document_readers::DeserializeFramed(document, "<Metadata_V1.2 ", "</Metadata_V1.2>",
                                                out);
}

int ParseMetadataDocument(const CKvByteArray& document, CKvVariant* out) {
  const int result =
      nd_document_readers::DeserializeFramed(document, "<Metadata ", "</Metadata>", out);
  // The same rule as for the events applies: only a missing serializer is reported.
  return result == KV_ERR_INVALID_DATA && nd_document_parsers::Serializer() == nullptr ? result
                                                                                         : KV_OK;
}

int ParseMetadataV11Document(const CKvByteArray& document, CKvVariant* out) {
  IKvSerializer* serializer = nd_document_parsers::Serializer();
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  const std::string_view inner = nd_document_parsers::InnerText(
      nd_document_parsers::TextOf(document), "<Metadata_V1.1 ", "</Metadata_V1.1>");
  CKvVariant loops;
  loops.EnableTypeChange(true);
  // The list is emptied first, so the experiment is read into a fresh list.
  loops.MakeEmptyList();
  const int result = nd_document_parsers::DeserializeUtf8(serializer, inner, &loops);
  loops.SetName(CKvStringW(L"vMetadata"));
  const bool was = out->EnableTypeChange(true);
  // The loops are appended to out even when deserialization failed, and that result is what is
  // returned.
  out->AddItem(loops);
  out->EnableTypeChange(was);
  return result;
}

int ParseCustomDataVarDocument(const CKvByteArray& document, CKvVariant* out) {
  IKvSerializer* serializer = nd_document_parsers::Serializer();
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  std::string_view text = nd_document_parsers::TextOf(document);
  // The stored text may end with its zero byte.
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // The whole text is deserialized with no framing cut, and the result is ignored.
  nd_document_parsers::DeserializeUtf8(serializer, text, out);
  return KV_OK;
}

int ParseTextInfoDocument(const CKvByteArray& document, SKvImageTextInfo* info) {
  // Items are emptied first, so an empty document returns 0 with every text empty.
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) info->GetItem(i)->Empty();
  const std::string_view text = nd_document_parsers::TextOf(document);
  if (text.empty()) return KV_OK;
  if (text.size() > size_t(INT32_MAX)) return KV_ERR_INVALID_DATA;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return KV_ERR_INVALID_DATA;
  nd_document_readers::TextInfoContext context;
  context.info = info;
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, nd_document_readers::OnTextInfoElementStart,
                        nd_document_readers::OnTextInfoElementEnd);
  const bool parsed = XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // An expat failure or any context error gives -9.
  return parsed && context.error >= 0 ? KV_OK : KV_ERR_INVALID_DATA;
}

void UnescapeTextInfoText(CKvStringW& text) {
  text.Replace(L"%20", L" ");
  // The CR LF from this escape is produced before the bare-LF pass, so it is not doubled.
  text.Replace(L"%0D%0A", L"\r\n");
  text.Replace(L"%B5", L"\u00B5");
  std::wstring out;
  const int length = text.GetLength();
  out.reserve(size_t(length));
  for (int i = 0; i < length; ++i) {
    const wchar_t c = text.GetAt(i);
    // An LF with no CR before it gets one, including an LF at the very start: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (c == L'\n' && (i == 0 || text.GetAt(i - 1) != L'\r')) out += L'\r';
    out += c;
  }
  text = out.c_str();
}
