/*
 * Builds the UTF-8 texts that the JP2 writer stores, each starting with the generated-XML comment.
 * Documents that carry a variant serialize it with the caller's serializer, or with one that
 * SerializerLease creates for the call. Only the text from "<variant" on is kept, framed in a root
 * element. The other documents are formatted directly from record fields. Some builders assemble
 * wide text and convert it once with Utf8Reported; others append UTF-8 pieces made by Utf8OrEmpty,
 * so a piece that cannot be encoded is left out. Every builder returns 0, and problems are at most
 * reported through PrintFailure.
 */
#include "jp2/nd_documents.h"

#include "base/failure.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/text_convert.h"
#include "base/variant.h"
#include "nd2/class_factory.h"

namespace nd_documents {

// The serializer of one builder call: the caller's, or the process's for the
// length of the call.
class SerializerLease {
 public:
  explicit SerializerLease(IKvSerializer* given) : m_serializer(given) {
    if (m_serializer == nullptr) {
      // A serializer is created only when none is given. Ownership follows only from a successful
      // creation, so get() can still be null.
      m_serializer = static_cast<IKvSerializer*>(
          KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", __FILE__, __LINE__));
      m_owned = m_serializer != nullptr;
    }
  }
  ~SerializerLease() {
    // Only a serializer created here is released; the caller's is left alone.
    if (m_owned) KV_Release(m_serializer);
  }
  SerializerLease(const SerializerLease&) = delete;
  SerializerLease& operator=(const SerializerLease&) = delete;
  IKvSerializer* get() const { return m_serializer; }

 private:
  IKvSerializer* m_serializer;
  bool m_owned = false;
};

// The variant XML text of tree from its "<variant" start tag on (the
// declaration before it is dropped). *result gets the serializer's result.
CKvStringW EmbedVariant(IKvSerializer* serializer, const CKvVariant& tree, int* result = nullptr) {
  CKvStringW document;
  // Without a serializer, the status stays a failure and the text stays empty.
  int status = KV_ERR_FAIL;
  if (serializer != nullptr) {
    CKvVariant target(static_cast<void*>(&document), CKvStringW(L"string"));
    status = serializer->Serialize(&target, &tree);
  }
  if (result != nullptr) *result = status;
  const int start = document.Find(L"<variant");
  // A text with no "<variant" gives an empty result. Otherwise everything before it, such as an
  // XML declaration, is dropped.
  if (start < 0) return CKvStringW();
  return document.Mid(start);
}

// UTF-8 of text; empty when a character cannot be encoded.
CKvStringA Utf8OrEmpty(const CKvStringW& text) {
  CKvStringA utf8;
  // A failed conversion empties the whole piece, not just the character that failed.
  if (!KV_WcsToUtf8(text, utf8)) utf8.Empty();
  return utf8;
}

// UTF-8 of text as it converts; a character that cannot be encoded is
// reported and written replaced.
CKvStringA Utf8Reported(const CKvStringW& text) {
  CKvStringA utf8;
  // Unlike Utf8OrEmpty, this keeps the converted text after a failure.
  if (!KV_WcsToUtf8(text, utf8)) kv::detail::PrintFailure();
  return utf8;
}

void Begin(CKvStringA& out) {
  // Assigning replaces anything out held, so each directly formatted document starts here.
  out = kJP2GeneratedXmlComment;
}

// The start of a document assembled as wide text.
CKvStringW WideStart() {
  return CKvStringW(kJP2GeneratedXmlComment);
}

// A child of list holding value under name, its run type taken from value.
void AddNamedValue(CKvVariant& list, const wchar_t* name, const CKvVariant& value) {
  // The child is appended first. It then gets the value with type change allowed, so it takes the
  // value's run type, and is named last. If appending fails, nothing is added.
  CKvVariant* child = list.AddItem(CKvVariant());
  if (child == nullptr) return;
  const bool previous = child->EnableTypeChange(true);
  child->AssignValue(value);
  child->EnableTypeChange(previous);
  child->SetName(CKvStringW(name));
}

CKvVariant NewList() {
  CKvVariant list;
  list.EnableTypeChange(true);
  return list;
}

// "<root>", the embedded variant of tree, "</root>", as one wide text
// converted whole.
int FramedVariantDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* startTag,
                          const wchar_t* endTag, const CKvVariant& tree) {
  SerializerLease lease(serializer);
  CKvStringW text = WideStart();
  text += startTag;
  // A serializer failure is not seen here. The frame is written around whatever text came back,
  // even an empty one, and 0 is returned.
  text += EmbedVariant(lease.get(), tree);
  text += endTag;
  out = Utf8Reported(text);
  return KV_OK;
}

// name repaired as a variant name, so that it holds no blank and no markup.
CKvStringW ElementName(const wchar_t* name) {
  // A null name is repaired as an empty one.
  CKvStringW repaired(name != nullptr ? name : L"");
  CKvVariant::MakeValidName(repaired);
  return repaired;
}

int CustomDataDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* name,
                       const uint32_t* seq, const CKvVariant& value) {
  SerializerLease lease(serializer);
  const CKvStringW element = ElementName(name);
  CKvStringW text = nd_documents::WideStart();
  text += L"<";
  text += element;
  // The sequence number goes into the start tag only, after a space: element "E" with seq 5 gives
  // "<E 5>" and "</E>".
  if (seq != nullptr) text.AppendFormat(L" %u", *seq);
  text += L">";
  text += EmbedVariant(lease.get(), value);
  text += L"</";
  text += element;
  text += L">";
  out = Utf8Reported(text);
  return KV_OK;
}

}  // namespace nd_documents

int KV_JP2AdvancedAttributesDocument(CKvStringA& out, IKvSerializer* serializer,
                                     uint32_t significantBits, uint32_t virtualComponents) {
  nd_documents::SerializerLease lease(serializer);
  CKvVariant list = nd_documents::NewList();
  // SignificantBits is always written; VirtualComponents only when it is not 0.
  nd_documents::AddNamedValue(list, L"SignificantBits", CKvVariant(kv_uint32(significantBits)));
  if (virtualComponents != 0)
    nd_documents::AddNamedValue(list, L"VirtualComponents",
                                CKvVariant(kv_uint32(virtualComponents)));
  int status = 0;
  const CKvStringW variant = nd_documents::EmbedVariant(lease.get(), list, &status);
  // A serializer failure is reported, but the document is still built, with an empty variant.
  if (status != 0) kv::detail::PrintFailure();
  nd_documents::Begin(out);
  out += "<AdvancedImageAttributes>";
  out += nd_documents::Utf8OrEmpty(variant);
  out += "</AdvancedImageAttributes>\r\n";
  return KV_OK;
}

int KV_JP2CalibrationDocument(CKvStringA& out, const SKvJP2CalibrationRecord& record) {
  nd_documents::Begin(out);
  // Both values are written with %f (six decimals), and Calibration_22 is the calibration times
  // the aspect, which ParseCalibrationDocument divides back out. For example, 0.5 with aspect 2
  // gives "0.500000" and "1.000000". bValid is not consulted.
  out.AppendFormat(
      "<Calibration _DOCTYPE=\"CalibrationDocument\" _VERSION=\"1.000000\"><CalibrationValues "
      "Calibration_11=\"%f\" Calibration_12=\"0\" Calibration_21=\"0\" Calibration_22=\"%f\"/>"
      "</Calibration>\r\n",
      record.dCalibration, record.dCalibration * record.dAspect);
  return KV_OK;
}

int KV_JP2CalibrationSeqDocument(CKvStringA& out, uint32_t seq,
                                 const SKvJP2CalibrationRecord& record, IKvSerializer* serializer) {
  nd_documents::SerializerLease lease(serializer);
  CKvVariant list = nd_documents::NewList();
  // An invalid record is written as calibration 0.0 and aspect 1.0, whatever it holds. bValid and
  // sObjective are written as they are.
  nd_documents::AddNamedValue(list, L"dCalibration",
                              CKvVariant(record.bValid ? record.dCalibration : 0.0));
  nd_documents::AddNamedValue(list, L"dAspect", CKvVariant(record.bValid ? record.dAspect : 1.0));
  nd_documents::AddNamedValue(list, L"bValid", CKvVariant(record.bValid));
  nd_documents::AddNamedValue(list, L"sObjective", CKvVariant(record.sObjective));
  int status = 0;
  const CKvStringW variant = nd_documents::EmbedVariant(lease.get(), list, &status);
  if (status != 0) kv::detail::PrintFailure();
  nd_documents::Begin(out);
  out.AppendFormat("<CalibrationSeq _SEQUENCE_INDEX=\"%u\">", seq);
  out += nd_documents::Utf8OrEmpty(variant);
  out += "</CalibrationSeq>\r\n";
  return KV_OK;
}

int KV_JP2MetadataSeqDocument(CKvStringA& out, uint32_t seq, const SKvJP2MetadataSeqRecord* record,
                              IKvSerializer* serializer) {
  nd_documents::SerializerLease lease(serializer);
  CKvStringW variant;
  // A null record gives the frame with nothing inside.
  if (record != nullptr) {
    CKvVariant picture;
    picture.EnableTypeChange(true);
    KV_VariantFromPictureMetadata(&picture, &record->picture);
    variant = nd_documents::EmbedVariant(lease.get(), picture);
  }
  CKvStringW text = nd_documents::WideStart();
  text.AppendFormat(L"<MetadataSeq _SEQUENCE_INDEX=\"%u\">", seq);
  text += variant;
  text += L"</MetadataSeq>";
  out = nd_documents::Utf8Reported(text);
  return KV_OK;
}

int KV_JP2MetadataV12Document(CKvStringA& out, IKvSerializer* serializer,
                              const SKvJP2ExperimentRecord& record) {
  // The experiment record serializes its value member.
  return nd_documents::FramedVariantDocument(out, serializer, L"<Metadata_V1.2 version=\"1.0\">",
                                             L"</Metadata_V1.2>", record.value);
}

int KV_JP2MetadataDocument(CKvStringA& out, IKvSerializer* serializer,
                           const SKvJP2TwoVariantRecord& record) {
  // Only the data member is written; parsed is not.
  return nd_documents::FramedVariantDocument(out, serializer, L"<Metadata version=\"1.0\">",
                                             L"</Metadata>", record.data);
}

int KV_JP2EventsDocument(CKvStringA& out, IKvSerializer* serializer,
                         const SKvJP2TwoVariantRecord& record) {
  return nd_documents::FramedVariantDocument(out, serializer, L"<Events version=\"1.0\">",
                                             L"</Events>", record.data);
}

int KV_JP2TextInfoDocument(CKvStringA& out, IKvSerializer*, const SKvJP2TextInfoRecord& record) {
  nd_documents::Begin(out);
  // The serializer is not used. The version is written as "1.000000", which the text info reader's
  // version check reads as 1.0.
  out.AppendFormat("<TextInfo Count=\"%d\" _DOCTYPE=\"TextInfoDocument\" _VERSION=\"%0.6f\">",
                   int(SKvImageTextInfo::kItemCount), 1.0);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    // The field is copied, so escaping leaves the record unchanged; the position goes out as
    // Index, and empty items are written too.
    CKvStringW field = *record.info.GetItem(i);
    KV_XmlEscape(field);
    out += "<TextInfoItem Text=\"";
    // A field that cannot be encoded becomes an empty Text attribute.
    out += nd_documents::Utf8OrEmpty(field);
    out.AppendFormat("\" Index=\"%u\"/>", i);
  }
  out += "</TextInfo>\r\n";
  return KV_OK;
}

int KV_JP2ReportObjectsDocument(CKvStringA& out, IKvSerializer*,
                                const SKvJP2ReportObjectsRecord& record) {
  nd_documents::Begin(out);
  // The stored XML follows the comment as it is, with no framing and no trailing CR LF.
  out += nd_documents::Utf8OrEmpty(record.xml);
  return KV_OK;
}

int KV_JP2ReportObjectsSeqDocument(CKvStringA& out, uint32_t seq,
                                   const SKvJP2ReportObjectsRecord& record, IKvSerializer*) {
  // The frame is built in wide text and converted whole, so a failed conversion leaves only the
  // comment.
  CKvStringW text;
  text.Format(L"<ReportObjectsSeq _SEQUENCE_INDEX=\"%u\">", seq);
  text += record.xml;
  text += L"</ReportObjectsSeq>";
  nd_documents::Begin(out);
  out += nd_documents::Utf8OrEmpty(text);
  return KV_OK;
}

int KV_JP2CustomDataVarDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* name,
                                const CKvVariant& value) {
  // The plain and sequence forms differ only in the seq pointer.
  return nd_documents::CustomDataDocument(out, serializer, name, nullptr, value);
}

int KV_JP2CustomDataVarSeqDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* name,
                                   uint32_t seq, const CKvVariant& value) {
  return nd_documents::CustomDataDocument(out, serializer, name, &seq, value);
}
