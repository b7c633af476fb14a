// Reading back the metadata of the file a writer updates: every box of the
// file's metadata tail goes into the records the caller has not set, as the
// text it has in the file, so that Finalize writes it back unchanged; the
// records of a journal left beside the file follow, and supersede the boxes.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_headers.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_metadata_tail.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/jp2_unknown_data.h"
#include "jp2/nd_document_parsers.h"
#include "jp2/nd_documents.h"
#include "nd2/file_io.h"
#include "nd2/image_format.h"

namespace jp2_output_reload {

// Metadata boxes and journals are small; anything larger is not one of ours.
constexpr int64_t kMaxDocumentBytes = int64_t(256) << 20;
// Frame indexes of documents beyond this are damaged.
constexpr uint32_t kMaxFrameIndex = uint32_t(1) << 24;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A document of the program's own past its generated-XML comment; false
// for any other text.
bool DocumentRoot(std::string_view text, std::string_view* root) {
  const std::string_view comment(kJP2GeneratedXmlComment, kJP2GeneratedXmlCommentLength);
  if (!StartsWith(text, comment)) return false;
  size_t skip = comment.size();
  while (skip < text.size() && isspace(uint8_t(text[skip]))) ++skip;
  *root = text.substr(skip);
  return true;
}

// The closing tag must begin at the text's last '<', after a '>'.
bool EndsWithElement(std::string_view text, std::string_view close) {
  const size_t open = text.find('>');
  const size_t last = text.rfind('<');
  return open != std::string_view::npos && last != std::string_view::npos && last > open &&
         text.substr(last, close.size()) == close;
}

// The frame index right after "<Root " in the attribute _SEQUENCE_INDEX.
bool FrameIndex(std::string_view root, size_t prefix, uint32_t* index) {
  std::string_view rest = root.substr(prefix);
  constexpr std::string_view attribute = "_SEQUENCE_INDEX=\"";
  if (!StartsWith(rest, attribute)) {
    kv::detail::PrintFailure();
    return false;
  }
  rest.remove_prefix(attribute.size());
  uint64_t value = 0;
  size_t digits = 0;
  for (; digits < rest.size() && digits < 10 && isdigit(uint8_t(rest[digits])); ++digits)
    value = value * 10 + uint64_t(rest[digits] - '0');
  if (digits == 0 || value >= kMaxFrameIndex) return false;
  *index = uint32_t(value);
  return true;
}

// The framing of a custom-data variant document: "<Name>" or "<Name 12>"
// followed by a variant document and "</Name>" at the end.
bool CustomDataFraming(std::string_view root, std::string* name, bool* perFrame, uint32_t* seq) {
  if (!StartsWith(root, "<")) return false;
  size_t i = 1;
  while (i < root.size() && (isalnum(uint8_t(root[i])) || strchr("_.-", root[i]) != nullptr)) ++i;
  if (i == 1) return false;
  *name = std::string(root.substr(1, i - 1));
  *perFrame = i < root.size() && root[i] == ' ';
  if (*perFrame) {
    uint64_t value = 0;
    size_t j = i + 1;
    for (; j < root.size() && j < i + 11 && isdigit(uint8_t(root[j])); ++j)
      value = value * 10 + uint64_t(root[j] - '0');
    if (j == i + 1 || value > UINT32_MAX) return false;
    *seq = uint32_t(value);
    i = j;
  }
  if (i >= root.size() || root[i] != '>' || !StartsWith(root.substr(i + 1), "<variant"))
    return false;
  return EndsWithElement(root, "</" + *name + ">");
}

void Store(CKvByteArray& document, std::string_view text) {
  document.PutData(text.data(), text.size(), CKvByteArray::PUT_FROM_START,
                   CKvByteArray::GROW_EXACT);
}

// A record a caller set keeps its values; any other takes the text.
void TakeText(uint32_t& state, CKvByteArray& document, std::string_view text) {
  if (state == KV_JP2_DOC_VALUES) return;
  Store(document, text);
  state = KV_JP2_DOC_TEXT;
}

// Whether the boxes before the metadata tail lead to where the rewrite
// puts its boxes: each one whole, up to the first 'xml ' or 'uuid' box or
// the exact end of the data (a last box without a length reaches it). A box
// whose length runs past the end would hold the new boxes inside it, and
// bytes that end the box list would hide them from every reader.
bool BoxesReachTail(CKvJP2BoxReader& reader) {
  int64_t end = 0;
  bool tail = false;
  reader.Walk([&](const SKvJP2BoxHeader& box) {
    tail = box.uiType == j2_xml_box || box.uiType == j2_uuid_box;
    end = box.bToEnd ? reader.Size() : box.iContentsEnd;
    return !tail && end <= reader.Size();
  });
  return tail || end == reader.Size();
}

}  // namespace jp2_output_reload

bool CKvJP2OutputFile::TakeDocument(std::string_view text, uint32_t subType) {
  using namespace std::string_view_literals;
  namespace r = jp2_output_reload;
  const std::string_view comment(kJP2GeneratedXmlComment, kJP2GeneratedXmlCommentLength);
  std::string_view root;
  if (!r::DocumentRoot(text, &root)) return false;
  uint32_t index = 0;

  // Report objects carry the caller's XML: only the box map tells the whole
  // file's from a frame's.
  if (subType == jp2_subtype_report_objects_seq) {
    if (m_reportObjectsSeq.size() <= m_uiReloadedFrameReports)
      m_reportObjectsSeq.resize(m_uiReloadedFrameReports + 1);
    SKvJP2ReportObjectsRecord& record = m_reportObjectsSeq[m_uiReloadedFrameReports++];
    r::TakeText(record.uiState, record.document, text);
    return true;
  }
  if (subType == jp2_subtype_report_objects ||
      (subType == 0 && r::StartsWith(root, "<ReportObjects "))) {
    r::TakeText(m_reportObjects.uiState, m_reportObjects.document, text);
    return true;
  }

  if (r::StartsWith(root, "<AdvancedImageAttributes>")) {
    if (!r::EndsWithElement(root, "</AdvancedImageAttributes>")) return false;
    uint32_t bits = m_attributes.uiBpcSignificant;
    ParseAdvancedAttributesDocument(root.data(), uint32_t(root.size()), &bits,
                                    &m_uiVirtualComponents);
    m_attributes.uiBpcSignificant = uint8_t(bits);
    return true;
  }
  if (r::StartsWith(root, "<TextInfo ")) {
    r::TakeText(m_textInfo.uiState, m_textInfo.document, text);
    return true;
  }
  if (r::StartsWith(root, "<CalibrationSeq ")) {
    if (!r::EndsWithElement(root, "</CalibrationSeq>") || !r::FrameIndex(root, 16, &index))
      return false;
    SKvJP2CalibrationRecord& record = CalibrationAt(index);
    r::TakeText(record.uiState, record.document, text);
    return true;
  }
  if (r::StartsWith(root, "<Calibration ")) {
    // Kept as it is; its values fill frame 0's calibration when no
    // CalibrationSeq document of frame 0 gives them.
    r::Store(m_calibrationDocument, text);
    SKvJP2CalibrationRecord& record = CalibrationAt(0);
    if (!record.bValid && record.uiState != KV_JP2_DOC_VALUES) {
      if (ParseCalibrationDocument(root.data(), uint32_t(root.size()), &record) != KV_OK)
        kv::detail::PrintFailure();
      record.bValid = true;
      record.sObjective.Empty();
    }
    return true;
  }
  if (r::StartsWith(root, "<ReportObjectsSeq ")) {
    if (!r::EndsWithElement(root, "</ReportObjectsSeq>") || !r::FrameIndex(root, 18, &index))
      return false;
    if (m_reportObjectsSeq.size() <= index) m_reportObjectsSeq.resize(size_t(index) + 1);
    SKvJP2ReportObjectsRecord& record = m_reportObjectsSeq[index];
    if (record.uiState != KV_JP2_DOC_VALUES) {
      // The journal form becomes the box form: the comment and the XML.
      const size_t start = root.find('>') + 1;
      std::string box(comment);
      box += root.substr(start, root.rfind('<') - start);
      r::Store(record.document, box);
      record.uiState = KV_JP2_DOC_TEXT;
    }
    return true;
  }
  struct Whole {
    std::string_view prefix, close;
    uint32_t* state;
    CKvByteArray* document;
  };
  const Whole wholes[] = {
      {"<Metadata ", "</Metadata>", &m_metadata.uiState, &m_metadata.document},
      {"<Metadata_V1.2 ", "</Metadata_V1.2>", &m_experiment.uiState, &m_experiment.document},
      {"<Events ", "</Events>", &m_events.uiState, &m_events.document},
  };
  for (const Whole& w : wholes) {
    if (!r::StartsWith(root, w.prefix)) continue;
    if (!r::EndsWithElement(root, w.close)) return false;
    r::TakeText(*w.state, *w.document, text);
    return true;
  }
  if (r::StartsWith(root, "<MetadataSeq ")) {
    if (!r::EndsWithElement(root, "</MetadataSeq>") || !r::FrameIndex(root, 13, &index))
      return false;
    if (index < m_pictureMetadata.size() && m_pictureMetadata[index] &&
        m_pictureMetadata[index]->uiState == KV_JP2_DOC_VALUES)
      return true;
    SKvJP2MetadataSeqRecord& record = PictureMetadataAt(index);
    r::Store(record.document, text);
    record.uiState = KV_JP2_DOC_TEXT;
    return true;
  }

  std::string name;
  bool perFrame = false;
  uint32_t seq = 0;
  if (!r::CustomDataFraming(root, &name, &perFrame, &seq)) return false;
  CKvStringW wideName;
  KV_Utf8ToStringW(name.c_str(), wideName);
  if (!perFrame) {
    SKvJP2CustomDataVarRecord& record = CustomDataVarNamed(wideName);
    r::TakeText(record.uiState, record.document, text);
  } else {
    SKvJP2CustomDataVarSeqItem& item = CustomDataVarSeqItem(wideName, seq);
    r::TakeText(item.uiState, item.document, text);
  }
  return true;
}

// The program's own 'uuid' boxes: binary layers and custom-data blobs go
// into what the caller has not set; the box map is written anew.
bool CKvJP2OutputFile::TakeUuidBox(const kdu_uuid& uuid, std::string_view payload) {
  if (uuid == jp2_uuid_box_map) return true;
  if (uuid == jp2_uuid_binary_layers) {
    if (m_binaryImage.GetSize() == 0) jp2_output_reload::Store(m_binaryImage, payload);
    return true;
  }
  if (uuid != jp2_uuid_custom_data && uuid != jp2_uuid_custom_data_seq) return false;
  const size_t zero = payload.find('\0');
  if (zero == std::string_view::npos) return false;
  CKvStringW name;
  KV_Utf8NToStringW(payload.data(), name, uint32_t(zero));
  std::string_view data = payload.substr(zero + 1);
  bool created = false;
  if (uuid == jp2_uuid_custom_data) {
    CustomDataEntry& entry = CustomDataNamed(name, &created);
    if (created) jp2_output_reload::Store(entry.data, data);
    return true;
  }
  if (data.size() < 4) return false;
  const uint32_t seq = uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                       uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24;
  data.remove_prefix(4);
  CustomDataItem& item = CustomDataSeqItem(name, seq, &created);
  if (created) jp2_output_reload::Store(item.data, data);
  return true;
}

// Copies the rest of the box into a new item of the unknown-box list,
// after its first bytes.
int CKvJP2OutputFile::SpoolUnknownBox(jp2_local_input_box& box, uint32_t kind,
                                      std::string_view first) {
  if (m_pUnknownData == nullptr) {
    CKvStringA name;
    if (m_pFormat == nullptr || m_pFormat->GetFormatID(&name) != KV_OK) name = "";
    m_pUnknownData = new CKvJP2UnknownData(name);
    m_pUnknownData->AddRef();
  }
  int rc = m_pUnknownData->AddItem(kind, first.data(), uint32_t(first.size()));
  const uint32_t item = m_pUnknownData->GetCount() - 1;
  uint8_t block[10240];
  for (int n; rc == KV_OK && (n = box.read(block, int(sizeof(block)))) > 0;)
    rc = m_pUnknownData->Append(item, block, uint32_t(n));
  return rc;
}

// One 'xml ' or 'uuid' box of the tail: a document or blob of the program's
// own goes into the records, any other is kept as an unknown box.
int CKvJP2OutputFile::ReloadTailBox(jp2_local_input_box& box, uint32_t subType) {
  const int64_t size = box.get_remaining_bytes();
  if (box.get_box_type() == j2_uuid_box) {
    kdu_uuid uuid;
    if (size < 16 || box.read(uuid.bytes, 16) != 16) return KV_ERR_NOT_SUPPORTED;
    if (!jp2_is_own_uuid(uuid))
      return SpoolUnknownBox(box, CKvJP2UnknownData::KIND_UUID,
                             std::string_view(reinterpret_cast<const char*>(uuid.bytes), 16));
    if (size - 16 > jp2_output_reload::kMaxDocumentBytes) return KV_ERR_NOT_SUPPORTED;
    std::string payload(size_t(size - 16), '\0');
    if (!payload.empty() && box.read(reinterpret_cast<uint8_t*>(payload.data()),
                                     int(payload.size())) != int(payload.size()))
      return KV_ERR_INVALID_DATA;
    return TakeUuidBox(uuid, payload) ? KV_OK : KV_ERR_NOT_SUPPORTED;
  }
  // Documents of the program's own are far smaller than this.
  if (size > jp2_output_reload::kMaxDocumentBytes)
    return SpoolUnknownBox(box, CKvJP2UnknownData::KIND_XML, {});
  std::string text(size_t(size), '\0');
  if (!text.empty() &&
      box.read(reinterpret_cast<uint8_t*>(text.data()), int(text.size())) != int(text.size()))
    return KV_ERR_INVALID_DATA;
  std::string_view root;
  if (subType == 0 && jp2_output_reload::DocumentRoot(text, &root) &&
      jp2_output_reload::StartsWith(root, "<ReportObjects ")) {
    // Without a map the order tells them apart: the whole file's report
    // objects are written before the frames', so a second one is a frame's.
    subType = m_bReloadedFileReport ? jp2_subtype_report_objects_seq : jp2_subtype_report_objects;
  }
  if (subType == jp2_subtype_report_objects) m_bReloadedFileReport = true;
  if (TakeDocument(text, subType)) return KV_OK;
  return SpoolUnknownBox(box, CKvJP2UnknownData::KIND_XML, text);
}

// The code-streams a reader finds in the file now are the ones its box map
// lists, else the run of whole ones from the first: a rewrite that did not
// keep every one of them, each at its place, would lose frames. A file
// where a reader finds none is no file to update.
int CKvJP2OutputFile::CheckCodestreamsKept(FILE* file, const SKvBoxMap* map) {
  CKvJP2BoxReader reader(file, m_pTargetBuffer);
  if (!jp2_output_reload::BoxesReachTail(reader)) return KV_ERR_INVALID_DATA;
  std::vector<int64_t> read;
  for (uint32_t i = 0; map != nullptr && i < map->uiCount; ++i)
    if (map->pEntries[i].uiBoxType == j2_codestream_box) read.push_back(map->pEntries[i].iOffset);
  if (read.empty()) read = KV_JP2CompleteCodestreamRun(reader);
  const std::vector<int64_t> kept = KV_KeptCodestreams(file, m_pTargetBuffer);
  return !read.empty() && read.size() <= kept.size() &&
                 std::equal(read.begin(), read.end(), kept.begin())
             ? int(KV_OK)
             : int(KV_ERR_INVALID_DATA);
}

int CKvJP2OutputFile::ReloadTargetMetadata() {
  FILE* file = nullptr;
  if (m_pTargetBuffer == nullptr && KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK)
    return KV_ERR_JP2_NO_CODESTREAM;
  // The map, when the file has one, tells the sub-types that the contents
  // cannot: the whole file's report objects from a frame's.
  SKvBoxMap* map = nullptr;
  if (file != nullptr) ReadTopLevelBoxesMap(m_sFilePath, &map);
  std::unique_ptr<SKvBoxMap, void (*)(SKvBoxMap*)> mapHolder(map, KV_BoxMapFree);
  m_uiReloadedFrameReports = 0;
  m_bReloadedFileReport = false;
  // The sub-type of the box at each offset the map lists (the last entry of
  // an offset counts), found at once for each box.
  std::unordered_map<int64_t, uint32_t> subTypes;
  for (uint32_t i = 0; map != nullptr && i < map->uiCount; ++i)
    subTypes[map->pEntries[i].iOffset] = map->pEntries[i].uiSubType;
  // The file holds every unknown box kept by an earlier pass.
  if (m_pUnknownData != nullptr) m_pUnknownData->Release();
  m_pUnknownData = nullptr;
  bool tail = false;
  int rc = KV_OK;
  try {
    rc = CheckCodestreamsKept(file, map);
    if (rc == KV_OK)
      KV_WalkTopLevelBoxes(file, m_pTargetBuffer, [&](jp2_local_input_box& box, int64_t offset) {
        const uint32_t type = box.get_box_type();
        if (type != j2_xml_box && type != j2_uuid_box) {
          // A rewrite cuts everything after the first metadata box: a box of
          // another kind there would be lost.
          if (tail) rc = KV_ERR_NOT_SUPPORTED;
          return rc == KV_OK;
        }
        tail = true;
        if (box.rubber_length) {
          rc = KV_ERR_NOT_SUPPORTED;
          return false;
        }
        const auto listed = subTypes.find(offset);
        rc = ReloadTailBox(box, listed != subTypes.end() ? listed->second : 0);
        return rc == KV_OK;
      });
  } catch (...) {
    if (file != nullptr) KV_CloseFile(file);
    throw;
  }
  if (file != nullptr) KV_CloseFile(file);
  if (rc != KV_OK) return rc;
  return ReloadJournal();
}

// The records of the journal, in order, after the boxes: a later record
// supersedes an earlier one.
int CKvJP2OutputFile::ReloadJournal() {
  FILE* journal = nullptr;
  if (OpenJournal(false, &journal) != KV_OK) return KV_OK;
  uint64_t size = 0;
  int rc = KV_GetFileSize(journal, &size);
  std::string records;
  if (rc == KV_OK && size > uint64_t(jp2_output_reload::kMaxDocumentBytes))
    rc = KV_ERR_NOT_SUPPORTED;
  if (rc == KV_OK) {
    records.resize(size_t(size));
    rc = KV_ReadFile(journal, records.data(), size, nullptr);
  }
  KV_CloseFile(journal);
  if (rc != KV_OK) return rc;
  // A last record without its zero byte was cut short while it was written.
  for (size_t start = 0, end; (end = records.find('\0', start)) != std::string::npos;
       start = end + 1)
    TakeDocument(std::string_view(records).substr(start, end - start), 0);
  return KV_OK;
}

int CKvJP2OutputFile::AppendAdditionalBoxes() {
  if (m_bPathWasFree || m_bFrameBegun || m_target.exists() || !HasExistingTarget())
    return KV_ERR_NOT_PRESENT;
  m_bUntouched = false;
  return Finalize();
}
