// The metadata setters of the JP2 writer: each stores the values in the
// writer's records, from which Finalize builds the metadata boxes, and in ND
// mode appends the document it will become to the journal. A journal that
// cannot be written fails no setter: the values are kept and reach the file.
// A setter that fails stores nothing: what it builds is built aside, and
// takes the place of the record's values only once whole.

#include <cstring>
#include <memory>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_document_variant.h"
#include "jp2/nd_document_parsers.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"

namespace jp2_output_setters {

// Empties variant and writes into it with type change on.
template <class Write>
int Rewrite(CKvVariant& variant, Write write) {
  // The caller's type-change setting is put back after the write whatever the write returns, so
  // the variant leaves in the mode it came in.
  const bool previous = variant.EnableTypeChange(true);
  variant.Clear();
  const int rc = write(variant);
  variant.EnableTypeChange(previous);
  return rc;
}

// Replaces the bytes with size bytes of data, all or nothing: the room is
// made before a byte changes. 0 or -3.
int ReplaceBytes(CKvByteArray& bytes, const void* data, uint64_t size) {
  // A first pass with no data only sizes the array to size bytes; if that fails, the old bytes are
  // still whole, and only then does the second pass copy the data into the room already made.
  const int rc = bytes.PutData(nullptr, size, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
  return rc != KV_OK ? rc
                     : bytes.PutData(data, size, CKvByteArray::PUT_FROM_START,
                                     CKvByteArray::GROW_EXACT);
}

// Whether a custom-data name, as stored (ASCII once repaired), ends within
// the bytes readers search for its end.
bool FitsNameField(const CKvStringW& name) {
  // The comparison is strict, so the zero byte that ends the name in a custom-data box, which
  // TakeUuidBox looks for, still falls inside the field; a name exactly jp2_custom_data_name_bytes
  // characters long fails.
  return int64_t{name.GetLength()} < jp2_custom_data_name_bytes;
}

}  // namespace jp2_output_setters

SKvJP2CalibrationRecord& CKvJP2OutputFile::CalibrationAt(uint32_t seq) {
  // Grows to seq + 1 default records, so seq 5 on an empty list makes six, records 0 to 4 empty. A
  // resize can move the records, so a reference returned earlier must not be kept across a later
  // call with a larger seq.
  if (m_calibrations.size() <= seq) m_calibrations.resize(size_t(seq) + 1);
  return m_calibrations[seq];
}

SKvJP2CustomDataVarRecord& CKvJP2OutputFile::CustomDataVarNamed(const CKvStringW& name) {
  bool created = false;
  // FindOrAppend looks the name up in m_customDataVarAt and appends only when it is absent; the
  // name is written only into a new record.
  SKvJP2CustomDataVarRecord& record =
      FindOrAppend(m_customDataVars, m_customDataVarAt, name.GetString(), &created);
  if (created) record.name = name;
  return record;
}

SKvJP2CustomDataVarSeqItem& CKvJP2OutputFile::CustomDataVarSeqItem(const CKvStringW& name,
                                                                   uint32_t seq) {
  bool created = false;
  CustomDataVarSeqEntry& entry =
      FindOrAppend(m_customDataVarsSeq, m_customDataVarSeqAt, name.GetString(), &created);
  if (created) entry.name = name;
  // The entry's position, not its address, keys the items together with seq, so one index map
  // serves the items of every name and still holds after the vector moves.
  const size_t place = size_t(&entry - m_customDataVarsSeq.data());
  SKvJP2CustomDataVarSeqItem& item =
      FindOrAppend(entry.items, m_customDataVarSeqItemAt, {place, seq}, &created);
  if (created) item.uiSeq = seq;
  return item;
}

CKvJP2OutputFile::CustomDataEntry& CKvJP2OutputFile::CustomDataNamed(const CKvStringW& name,
                                                                     bool* created) {
  // created is passed through so that TakeUuidBox fills only entries a setter has not already
  // made.
  CustomDataEntry& entry = FindOrAppend(m_customData, m_customDataAt, name.GetString(), created);
  if (*created) entry.name = name;
  return entry;
}

CKvJP2OutputFile::CustomDataItem& CKvJP2OutputFile::CustomDataSeqItem(const CKvStringW& name,
                                                                      uint32_t seq, bool* created) {
  CustomDataSeqEntry& entry =
      FindOrAppend(m_customDataSeq, m_customDataSeqAt, name.GetString(), created);
  if (*created) entry.name = name;
  const size_t place = size_t(&entry - m_customDataSeq.data());
  // created is overwritten here: from now on it tells whether the item is new, even if the entry
  // already existed.
  CustomDataItem& item = FindOrAppend(entry.items, m_customDataSeqItemAt, {place, seq}, created);
  if (*created) item.uiSeq = seq;
  return item;
}

SKvJP2MetadataSeqRecord& CKvJP2OutputFile::PictureMetadataAt(uint32_t seq) {
  // Slots are owning pointers and a resize fills them with null, so a frame with no metadata has
  // no record until one is asked for; SetCalibration checks a slot without making one.
  if (m_pictureMetadata.size() <= seq) m_pictureMetadata.resize(size_t(seq) + 1);
  if (!m_pictureMetadata[seq]) m_pictureMetadata[seq] = std::make_unique<SKvJP2MetadataSeqRecord>();
  return *m_pictureMetadata[seq];
}

void CKvJP2OutputFile::ParsePictureMetadataText(SKvJP2MetadataSeqRecord& record) {
  // Only reloaded text is parsed, so a setter that changes one field keeps the others from the
  // file's document; the state becomes values whether or not the parse succeeds.
  if (record.uiState != KV_JP2_DOC_TEXT) return;
  if (ParseMetadataSeqDocument(record.document, &record.parsed) == KV_OK)
    KV_PictureMetadataFromVariant(&record.picture, &record.parsed);
  record.uiState = KV_JP2_DOC_VALUES;
}

void CKvJP2OutputFile::ParseCalibrationText(SKvJP2CalibrationRecord& record) {
  if (record.uiState != KV_JP2_DOC_TEXT) return;
  ParseCalibrationSeqDocument(record.document, &record);
  record.uiState = KV_JP2_DOC_VALUES;
}

int CKvJP2OutputFile::SetImageAttributes(const SKvImageAttributes* attributes) {
  if (attributes == nullptr) return KV_ERR_ARGUMENT;
  // Bi-level images have no JPEG 2000 form here.
  if (attributes->uiBpcSignificant == 1) return KV_ERR_INVALID_DATA;
  SKvImageAttributes a = *attributes;
  // Rounds the bits per component up to whole bytes: 12 gives 19 & 0xF8 = 16, 8 stays 8.
  a.uiBpcInMemory = uint8_t(uint8_t(a.uiBpcInMemory + 7) & 0xF8);
  // A tile size of 0 means one tile for the whole image.
  if (a.uiTileWidth == 0) a.uiTileWidth = a.uiWidth;
  if (a.uiTileHeight == 0) a.uiTileHeight = a.uiHeight;
  // The caller's count is kept aside before it is narrowed: four components are stored as uiComp 1
  // with m_uiVirtualComponents 4.
  const uint32_t virtualComponents = a.uiComp;
  // Frames of any other component count are stored one component per
  // code-stream.
  if (a.uiComp != 1 && a.uiComp != 3) a.uiComp = 1;
  // Computed in 64 bits so an overflow is caught before the narrowing: 16 bits, 3 components and
  // width 2000 give 2 × 3 × 2000 = 12000 bytes.
  const uint64_t rowBytes = uint64_t(a.uiBpcInMemory / 8) * a.uiComp * a.uiWidth;
  if (rowBytes > UINT32_MAX) return KV_ERR_INVALID_DATA;
  a.uiWidthBytes = uint32_t(rowBytes);
  // Nothing is stored until every check has passed.
  m_bUntouched = false;
  m_attributes = a;
  m_uiVirtualComponents = virtualComponents;
  Journal([&](CKvStringA& document) {
    KV_JP2AdvancedAttributesDocument(document, nullptr, m_attributes.uiBpcSignificant,
                                     m_uiVirtualComponents);
  });
  return KV_OK;
}

int CKvJP2OutputFile::SetCalibration(uint32_t seq, bool valid, const CKvStringW& objective,
                                     double calibration, double aspect) {
  m_bUntouched = false;
  SKvJP2CalibrationRecord& record = CalibrationAt(seq);
  record.dCalibration = calibration;
  record.dAspect = aspect;
  record.bValid = valid;
  record.sObjective = objective;
  record.uiState = KV_JP2_DOC_VALUES;
  // A frame that already has metadata gets the same calibration; its text is parsed first so its
  // other fields survive.
  if (seq < m_pictureMetadata.size() && m_pictureMetadata[seq]) {
    SKvJP2MetadataSeqRecord& frame = *m_pictureMetadata[seq];
    ParsePictureMetadataText(frame);
    frame.picture.dCalibration = calibration;
    frame.picture.dAspect = aspect;
    frame.picture.bCalibrated = valid;
    frame.picture.wsObjectiveName = objective;
    frame.uiState = KV_JP2_DOC_VALUES;
  }
  Journal(
      [&](CKvStringA& document) { KV_JP2CalibrationSeqDocument(document, seq, record, nullptr); });
  return KV_OK;
}

int CKvJP2OutputFile::SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata,
                                         intptr_t) {
  if (metadata == nullptr) return KV_ERR_ARGUMENT;
  // The copy is built in a new record, and the assignment can fail, so a failed copy leaves the
  // frame's old record in place.
  auto record = std::make_unique<SKvJP2MetadataSeqRecord>();
  const int copied = (record->picture = *metadata);
  if (copied != KV_OK) return copied;
  record->uiState = KV_JP2_DOC_VALUES;
  // Also clears m_bUntouched and journals the calibration, so the frame's calibration record
  // agrees with the new metadata.
  SetCalibration(seq, metadata->bCalibrated, metadata->wsObjectiveName, metadata->dCalibration,
                 metadata->dAspect);
  // Only makes sure slot seq exists; the record it may make is replaced on the next line.
  PictureMetadataAt(seq);
  m_pictureMetadata[seq] = std::move(record);
  Journal([&](CKvStringA& document) {
    KV_JP2MetadataSeqDocument(document, seq, m_pictureMetadata[seq].get(), nullptr);
  });
  return KV_OK;
}

int CKvJP2OutputFile::SetAcqTime(double time) {
  m_bUntouched = false;
  // Whether frame 0 has a record must be known before PictureMetadataAt makes one.
  const bool created = m_pictureMetadata.empty() || !m_pictureMetadata[0];
  SKvJP2MetadataSeqRecord& record = PictureMetadataAt(0);
  // A new frame-0 record takes its calibration from calibration record 0, so setting only the time
  // does not write a default calibration.
  if (created && !m_calibrations.empty()) {
    SKvJP2CalibrationRecord& calibration = m_calibrations[0];
    ParseCalibrationText(calibration);
    record.picture.dCalibration = calibration.dCalibration;
    record.picture.dAspect = calibration.dAspect;
    record.picture.bCalibrated = calibration.bValid;
    record.picture.wsObjectiveName = calibration.sObjective;
  }
  ParsePictureMetadataText(record);
  record.picture.dTimeAbsolute = time;
  record.uiState = KV_JP2_DOC_VALUES;
  Journal(
      [&](CKvStringA& document) { KV_JP2MetadataSeqDocument(document, 0, &record, nullptr); });
  return KV_OK;
}

int CKvJP2OutputFile::SetExperiment(const SKvExperiment* experiment,
                                    const CKvVariant* unknownData) {
  if (experiment == nullptr) return KV_ERR_ARGUMENT;
  // Works on a copy, so a failed encoding leaves m_experiment as it was.
  CKvVariant value = m_experiment.value;
  KV_PrepareMetadataDocumentVariant(value);
  CKvVariant* loops = value.FindItem(L"vMetadata");
  // A prepared document without its vMetadata item is reported as a memory failure.
  if (loops == nullptr) return KV_ERR_NO_MEMORY;
  const int encoded = jp2_output_setters::Rewrite(
      *loops, [&](CKvVariant& v) { return KV_VariantFromExperiment(&v, experiment); });
  if (encoded != KV_OK) return encoded;
  // The name is set again after the rewrite, which emptied the item.
  loops->SetName(CKvStringW(L"vMetadata"));
  if (unknownData != nullptr) {
    CKvVariant* unknown = value.FindItem(L"vUnknownData");
    // Unknown data is dropped without error when the document has no vUnknownData item.
    if (unknown != nullptr) {
      const bool previous = unknown->EnableTypeChange(true);
      unknown->AssignValue(*unknownData);
      unknown->EnableTypeChange(previous);
    }
  }
  // A document deeper than its readers read is not stored (deeply nested NE
  // sub-loops or unknown data can make one).
  if (value.NestsDeeperThan(kv::kVariantMaxDepth)) return KV_ERR_INVALID_DATA;
  // A single branch is also kept as its levels, root first.
  const bool single = KV_ExpIsSingleBranch(experiment);
  CKvVariant levelList = m_metadata.data;
  if (single) {
    int levels = KV_OK;
    // The rewrite's own result is ignored; levels carries the first failure out of the loop.
    jp2_output_setters::Rewrite(levelList, [&](CKvVariant& list) {
      for (const SKvExperiment* level = experiment; level != nullptr && levels == KV_OK;
           level = KV_ExpNextLevel(level, 0)) {
        CKvVariant* child = list.AddItem(CKvVariant());
        if (child == nullptr) {
          levels = KV_ERR_NO_MEMORY;
          break;
        }
        levels = jp2_output_setters::Rewrite(
            *child, [&](CKvVariant& v) { return KV_VariantFromExperimentLevel(&v, level); });
      }
      return levels;
    });
    if (levels != KV_OK) return levels;
  }
  // Both documents are built before either is stored, so a failure in the level list stores
  // neither.
  m_bUntouched = false;
  m_experiment.value = value;
  m_experiment.uiState = KV_JP2_DOC_VALUES;
  Journal(
      [&](CKvStringA& document) { KV_JP2MetadataV12Document(document, nullptr, m_experiment); });
  // An experiment with more than one branch leaves m_metadata as it was.
  if (!single) return KV_OK;
  m_metadata.data = levelList;
  m_metadata.uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) { KV_JP2MetadataDocument(document, nullptr, m_metadata); });
  return KV_OK;
}

int CKvJP2OutputFile::SetEvents(const SKvExperimentRecord* events) {
  if (events == nullptr) return KV_ERR_ARGUMENT;
  // Encoded into a copy, stored only once the encoding succeeds.
  CKvVariant data = m_events.data;
  const int encoded = jp2_output_setters::Rewrite(
      data, [&](CKvVariant& v) { return KV_ExperimentRecordToVariant(v, *events); });
  if (encoded != KV_OK) return encoded;
  m_bUntouched = false;
  m_events.data = data;
  m_events.uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) { KV_JP2EventsDocument(document, nullptr, m_events); });
  return KV_OK;
}

int CKvJP2OutputFile::SetTextInfo(const SKvImageTextInfo* textInfo) {
  if (textInfo == nullptr) return KV_ERR_ARGUMENT;
  m_bUntouched = false;
  m_textInfo.info = *textInfo;
  m_textInfo.uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) { KV_JP2TextInfoDocument(document, nullptr, m_textInfo); });
  return KV_OK;
}

int CKvJP2OutputFile::SetReportObjects(const CKvStringW& xml) {
  m_bUntouched = false;
  // The XML is stored as given; an empty string is accepted.
  m_reportObjects.xml = xml;
  m_reportObjects.uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) {
    KV_JP2ReportObjectsDocument(document, nullptr, m_reportObjects);
  });
  return KV_OK;
}

int CKvJP2OutputFile::SetCustomDataVar(const wchar_t* name, const CKvVariant* value) {
  if (name == nullptr || *name == 0 || value == nullptr) return KV_ERR_ARGUMENT;
  // A value deeper than its readers read is not stored.
  if (value->NestsDeeperThan(kv::kVariantMaxDepth)) return KV_ERR_INVALID_DATA;
  m_bUntouched = false;
  CKvStringW repaired(name);
  // The repaired name is the key and the box name; the value's own name is set on the stored value
  // separately.
  CKvVariant::MakeValidName(repaired);
  // A pointer to the record is kept for the journal callback, which writes its stored value.
  SKvJP2CustomDataVarRecord* record = &CustomDataVarNamed(repaired);
  const bool previous = record->value.EnableTypeChange(true);
  record->value.AssignValue(*value);
  record->value.SetName(value->GetName());
  record->value.EnableTypeChange(previous);
  record->uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) {
    KV_JP2CustomDataVarDocument(document, nullptr, repaired, record->value);
  });
  return KV_OK;
}

bool CKvJP2OutputFile::KeepsCustomDataName(const wchar_t* name) const {
  if (name == nullptr || *name == 0) return false;
  CKvStringW stored(name);
  // True only when MakeValidName returns false for the name and that form fits the name field, the
  // two conditions the custom-data setters check.
  return !CKvVariant::MakeValidName(stored) && jp2_output_setters::FitsNameField(stored);
}

// An item whose bytes cannot be held keeps the ones it had; a new one then
// stays empty, and Finalize writes no empty item.
int CKvJP2OutputFile::SetCustomData(const wchar_t* name, const void* data, uint64_t size) {
  // A size of 0 is refused, so a setter never leaves an item empty by request.
  if (name == nullptr || *name == 0 || data == nullptr || size == 0) return KV_ERR_ARGUMENT;
  CKvStringW repaired(name);
  CKvVariant::MakeValidName(repaired);
  if (!jp2_output_setters::FitsNameField(repaired)) return KV_ERR_ARGUMENT;
  bool created = false;
  CustomDataEntry* entry = &CustomDataNamed(repaired, &created);
  // Raw bytes get no journal document here, only the stored copy.
  const int rc = jp2_output_setters::ReplaceBytes(entry->data, data, size);
  // m_bUntouched is cleared only once the bytes are held.
  if (rc == KV_OK) m_bUntouched = false;
  return rc;
}

int CKvJP2OutputFile::SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data,
                                       uint64_t size) {
  if (name == nullptr || *name == 0 || data == nullptr || size == 0) return KV_ERR_ARGUMENT;
  CKvStringW repaired(name);
  CKvVariant::MakeValidName(repaired);
  if (!jp2_output_setters::FitsNameField(repaired)) return KV_ERR_ARGUMENT;
  bool created = false;
  CustomDataItem* item = &CustomDataSeqItem(repaired, seq, &created);
  const int rc = jp2_output_setters::ReplaceBytes(item->data, data, size);
  if (rc == KV_OK) m_bUntouched = false;
  return rc;
}

int CKvJP2OutputFile::SetBinaryImage(const void* bits) {
  if (bits == nullptr) return KV_ERR_ARGUMENT;
  // Rows of one bit per pixel, padded to 4 bytes, sized from the attributes.
  const uint64_t rowBytes = ((uint64_t(m_attributes.uiWidth) + 7) / 8 + 3) & ~uint64_t(3);
  return jp2_output_setters::ReplaceBytes(m_binaryImage, bits, rowBytes * m_attributes.uiHeight);
}
