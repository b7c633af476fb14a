/*
 * Reads back documents that the writer produced. Framed variant documents are cut by InnerText to
 * the text between the root start tag and the closing tag. That text is widened from UTF-8 and
 * handed to an XML string serializer made through the class factory. The Calibration document is
 * parsed with expat instead, and its start handler writes the record straight from the
 * CalibrationValues attributes. Two of the three serializer readers ignore the serializer's
 * result.
 */
#include "jp2/nd_document_parsers.h"

#include <expat.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/text_convert.h"
#include "base/variant.h"
#include "nd2/class_factory.h"

namespace nd_document_parsers {

std::string_view TextOf(const CKvByteArray& document) {
  return {static_cast<const char*>(document.GetData()), size_t(document.GetSize())};
}

// What lies between the end of the root start tag and the last '<' when that
// begins the closing tag; empty otherwise.
std::string_view InnerText(std::string_view text, std::string_view root, std::string_view close) {
  const size_t start = text.find(root);
  if (start == std::string_view::npos) return {};
  const size_t open = text.find('>', start);
  // Only the last '<' in the text is tried as the closing tag. A trailing CR LF is therefore fine,
  // but any markup after the closing tag gives an empty result.
  const size_t last = text.rfind('<');
  if (open == std::string_view::npos || last == std::string_view::npos || last <= open ||
      text.substr(last, close.size()) != close)
    return {};
  // The result excludes both tags. For "<A x>v</A>" with root "<A ", open is 4 and last is 6,
  // giving "v".
  return text.substr(open + 1, last - open - 1);
}

IKvSerializer* Serializer() {
  return static_cast<IKvSerializer*>(
      KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", __FILE__, __LINE__));
}

// A variant document of UTF-8 text deserialized into out: the serializer's
// result.
int DeserializeUtf8(IKvSerializer* serializer, std::string_view text, CKvVariant* out) {
  CKvStringW wide;
  // The conversion takes a 32-bit length, so longer text is refused.
  if (text.size() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  KV_Utf8NToStringW(text.data(), wide, uint32_t(text.size()));
  // The serializer reads from a variant that holds the address of wide under the type name
  // "string".
  CKvVariant source(static_cast<void*>(&wide), CKvStringW(L"string"));
  return serializer->Deserialize(out, &source);
}

bool ParseNumber(const char* value, double* out) {
  // Leading spaces and one '+' are skipped because from_chars accepts neither. Text after the
  // number does not cause a failure, so "12abc" gives 12.
  const char* end = value + strlen(value);
  while (value < end && *value == ' ') ++value;
  if (value < end && *value == '+') ++value;
  return std::from_chars(value, end, *out).ec == std::errc();
}

void XMLCALL OnCalibrationValuesElement(void* user, const XML_Char* name, const XML_Char** attrs) {
  // Other elements are ignored, and names compare without regard to case.
  if (strcasecmp(name, "CalibrationValues") != 0) return;
  auto* record = static_cast<SKvJP2CalibrationRecord*>(user);
  // Attributes are read in document order, so Calibration_22 uses the Calibration_11 read before
  // it, or the record's earlier value if it comes first. Calibration_11="0.5" with
  // Calibration_22="-0.25" gives an aspect of 0.25 / 0.5 = 0.5.
  for (const XML_Char** a = attrs; a[0] != nullptr && a[1] != nullptr; a += 2) {
    double value = 0.0;
    if (strcasecmp(a[0], "Calibration_11") == 0) {
      // A value that does not parse becomes 0.0, which still counts as valid. bValid is only ever
      // set here, never cleared.
      record->dCalibration = ParseNumber(a[1], &value) ? value : 0.0;
      if (record->dCalibration >= 0.0) record->bValid = true;
    } else if (strcasecmp(a[0], "Calibration_22") == 0) {
      // The calibration is kept as a magnitude, and so is the aspect that
      // is taken from it.
      if (record->dCalibration == 0.0)
        record->dAspect = 1.0;
      else
        record->dAspect =
            std::fabs(ParseNumber(a[1], &value) ? value : 0.0) / std::fabs(record->dCalibration);
    }
  }
}

void XMLCALL OnCalibrationEnd(void*, const XML_Char*) {}

}  // namespace nd_document_parsers

int ParseMetadataSeqDocument(const CKvByteArray& document, CKvVariant* out) {
  const std::string_view inner = nd_document_parsers::InnerText(
      nd_document_parsers::TextOf(document), "<MetadataSeq ", "</MetadataSeq>");
  IKvSerializer* serializer = nd_document_parsers::Serializer();
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  // The serializer's result is ignored: 0 is returned whenever a serializer exists.
  nd_document_parsers::DeserializeUtf8(serializer, inner, out);
  return KV_OK;
}

int ParseCalibrationSeqDocument(const CKvByteArray& document, SKvJP2CalibrationRecord* record) {
  const std::string_view inner = nd_document_parsers::InnerText(
      nd_document_parsers::TextOf(document), "<CalibrationSeq ", "</CalibrationSeq>");
  IKvSerializer* serializer = nd_document_parsers::Serializer();
  if (serializer == nullptr) return KV_ERR_INVALID_DATA;
  CKvVariant values;
  // Type change is allowed so that the empty variant can take the type of the deserialized tree.
  values.EnableTypeChange(true);
  nd_document_parsers::DeserializeUtf8(serializer, inner, &values);
  record->dCalibration = values.GetItem(L"dCalibration").GetDouble();
  record->dAspect = values.GetItem(L"dAspect").GetDouble();
  record->bValid = values.GetItem(L"bValid").GetBool();
  record->sObjective = values.GetItem(L"sObjective").GetString();
  // The state becomes parsed values even when deserialization failed.
  record->uiState = KV_JP2_DOC_VALUES;
  return KV_OK;
}

int ParseCalibrationDocument(const char* text, uint32_t length, SKvJP2CalibrationRecord* record) {
  // Null text or a null record returns 0 and leaves the record as it was.
  if (text == nullptr || record == nullptr) return KV_OK;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return KV_ERR_FAIL;
  XML_SetUserData(parser, record);
  XML_SetElementHandler(parser, nd_document_parsers::OnCalibrationValuesElement,
                        nd_document_parsers::OnCalibrationEnd);
  // XML_Parse takes an int length, so longer text counts as a failure. XML_TRUE marks the whole
  // text as the final chunk.
  const bool parsed = length <= uint32_t(INT32_MAX) &&
                      XML_Parse(parser, text, int(length), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!parsed) return KV_ERR_FAIL;
  // The magnitude is taken only after parsing, so validity was judged on the signed value. For
  // example, "-0.5" leaves bValid as it was and stores 0.5.
  record->dCalibration = std::fabs(record->dCalibration);
  record->uiState = KV_JP2_DOC_VALUES;
  return KV_OK;
}

int ParseAdvancedAttributesDocument(const char* text, uint32_t length, uint32_t* significantBits,
                                    uint32_t* virtualComponents) {
  // Unlike ParseCalibrationDocument, null text is an error here.
  if (text == nullptr) return KV_ERR_INVALID_DATA;
  const std::string_view inner = nd_document_parsers::InnerText(
      std::string_view(text, length), "<AdvancedImageAttributes>", "</AdvancedImageAttributes>");
  IKvSerializer* serializer = nd_document_parsers::Serializer();
  CKvVariant values;
  values.EnableTypeChange(true);
  // An empty framed text or a failed deserialization is an error here, unlike in the other variant
  // readers.
  if (inner.empty() || serializer == nullptr ||
      nd_document_parsers::DeserializeUtf8(serializer, inner, &values) != KV_OK)
    return KV_ERR_INVALID_DATA;
  // Each output is written only when both the member and its pointer exist; otherwise it keeps its
  // value.
  if (const CKvVariant* bits = values.FindItem(L"SignificantBits"); bits && significantBits)
    *significantBits = bits->GetUInt32();
  if (const CKvVariant* comps = values.FindItem(L"VirtualComponents"); comps && virtualComponents)
    *virtualComponents = comps->GetUInt32();
  return KV_OK;
}
