#include "nd2/nd2_xml_chunk.h"

#include <expat.h>

#include <cstdint>
#include <string>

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

namespace {

// Finds where the document must be cut to keep maxItems children of the
// root variant (the element inside the document element).
struct XmlCutScan {
  XML_Parser parser = nullptr;
  uint32_t maxItems = 0;
  int depth = 0;
  uint32_t items = 0;
  std::string rootName;
  std::string documentName;
  uint64_t lastStartEnd = 0;  // where the last start tag ended
  uint64_t cut = 0;           // 0: nothing to cut
};

// The end of the current event in the document; 0 when unknown.
uint64_t XmlEventEnd(XML_Parser parser) {
  const XML_Index at = XML_GetCurrentByteIndex(parser);
  const int count = XML_GetCurrentByteCount(parser);
  return at >= 0 && count >= 0 ? static_cast<uint64_t>(at) + static_cast<uint64_t>(count) : 0;
}

void XMLCALL XmlCutStart(void* user, const XML_Char* name, const XML_Char**) {
  auto* scan = static_cast<XmlCutScan*>(user);
  ++scan->depth;
  scan->lastStartEnd = XmlEventEnd(scan->parser);
  if (scan->depth == 1) scan->documentName = name;
  if (scan->depth == 2) scan->rootName = name;
}

void XMLCALL XmlCutEnd(void* user, const XML_Char*) {
  auto* scan = static_cast<XmlCutScan*>(user);
  if (scan->depth == 3 && ++scan->items == scan->maxItems) {
    // The end of this child: after its end tag, or after the empty tag
    // whose start event was the last one (its end event has no bytes).
    scan->cut = XML_GetCurrentByteCount(scan->parser) > 0 ? XmlEventEnd(scan->parser)
                                                          : scan->lastStartEnd;
    XML_StopParser(scan->parser, XML_FALSE);
  }
  --scan->depth;
}

}  // namespace

int DecodeXmlChunkLimited(IKvSerializer* serializer, const CKvByteArray& data, uint32_t maxItems,
                          CKvVariant* out) {
  if (serializer == nullptr || data.GetSize() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  if (out == nullptr) return KV_ERR_ARGUMENT;
  XmlCutScan scan;
  scan.maxItems = maxItems;
  scan.parser = XML_ParserCreate(nullptr);
  if (scan.parser == nullptr) return KV_ERR_NO_MEMORY;
  XML_SetUserData(scan.parser, &scan);
  XML_SetElementHandler(scan.parser, XmlCutStart, XmlCutEnd);
  XML_Parse(scan.parser, static_cast<const char*>(data.GetData()), static_cast<int>(data.GetSize()),
            XML_TRUE);
  XML_ParserFree(scan.parser);
  // A document of fewer children, or one the scan cannot read (the decoder
  // then gives its own answer), is decoded as it stands.
  if (scan.cut == 0 || scan.cut > data.GetSize()) return DecodeXmlChunk(serializer, data, out);
  std::string text(static_cast<const char*>(data.GetData()), scan.cut);
  text += "</" + scan.rootName + "></" + scan.documentName + ">";
  CKvByteArray cut(1024);
  const int rc = cut.PutData(text.data(), text.size(), 0, 2);
  return rc != KV_OK ? rc : DecodeXmlChunk(serializer, cut, out);
}

}  // namespace kv::detail
