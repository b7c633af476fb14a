// The metadata getters of the JP2 reader: each document is fetched through
// the box map on first request, parsed once and answered from its record
// afterwards. Per-frame documents are fetched by a forward scan with one
// cursor per kind, so a request for frame N reads the boxes up to the one
// that holds it.

#include <cstring>
#include <string>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_document_variant.h"
#include "jp2/nd_document_parsers.h"
#include "jp2/nd_document_readers.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/nd2_acq_times.h"

namespace jp2_input_metadata {

// Upper bound on a metadata box read into memory: 256 shifted left by 20, or 256 MiB. It is
// checked before allocating, and it keeps the int32_t size passed to get_data in range.
constexpr int64_t kMaxBoxBytes = int64_t(256) << 20;

// The text of map entry index, with a zero byte after it; false when the
// box cannot be read or holds nothing.
bool ReadEntryText(const CKvStringW& path, SKvBoxMap* map, int32_t index, std::string* text) {
  jp2_xml_stream stream;
  stream.open(static_cast<const wchar_t*>(path), map, index);
  if (!stream.exists()) return false;
  const int64_t size = stream.stream_size();
  if (size <= 0 || size > kMaxBoxBytes) return false;
  // The buffer gets one byte more than the box so that a zero byte follows the text. Callers pass
  // text.size() - 1 as the length, which leaves that byte out. A 10-byte box gives a buffer of 11.
  text->assign(size_t(size) + 1, '\0');
  const int32_t got = stream.get_data(text->data(), int32_t(size));
  if (got <= 0) return false;
  // A short read shrinks the text to the bytes actually got and keeps the trailing zero. If 10
  // bytes are asked for and 7 come back, the size becomes 8.
  text->resize(size_t(got) + 1);
  return true;
}

// dst = src with type change enabled for the assignment only.
void AssignWithTypeChange(CKvVariant& dst, const CKvVariant& src) {
  // The earlier type-change flag is put back after the assignment, so dst keeps its own setting
  // for later writes.
  const bool was = dst.EnableTypeChange(true);
  dst.AssignValue(src);
  dst.EnableTypeChange(was);
}

// A custom-data record's value, parsed from its document on first use;
// null while the record holds no document.
template <class Record>
const CKvVariant* ParsedCustomValue(Record& record) {
  // A state ordered below KV_JP2_DOC_TEXT means no document text is held, so there is nothing to
  // parse or return.
  if (record.uiState < KV_JP2_DOC_TEXT) return nullptr;
  // The text is parsed at most once. The state then moves to VALUES, and later calls return the
  // stored value without parsing.
  if (record.uiState == KV_JP2_DOC_TEXT) {
    ParseCustomDataVarDocument(record.document, &record.value);
    record.uiState = KV_JP2_DOC_VALUES;
  }
  return &record.value;
}

}  // namespace jp2_input_metadata

// Grows the records so that index seq exists, default-constructing the new ones; with size 2 and
// seq 5 the vector becomes 6 long. The returned reference is into the vector, so a later resize
// can invalidate it.
SKvJP2CalibrationRecord& CKvJP2InputFile::CalibrationAt(uint32_t seq) {
  if (m_calibrations.size() <= seq) m_calibrations.resize(size_t(seq) + 1);
  return m_calibrations[seq];
}

// The state is set to absent before the search, so a box that is missing or unreadable leaves the
// record absent. The getters test for empty before loading, so an absent record is not searched
// for again.
void CKvJP2InputFile::LoadDocumentBox(uint32_t* state, uint32_t subType) {
  *state = KV_JP2_DOC_ABSENT;
  // Only the first xml box of this subtype is used; the search starts at map entry 0.
  const int32_t entry = FindBoxMapEntry(m_pBoxMap, j2_xml_box, subType, 0);
  std::string text;
  if (entry >= 0 && jp2_input_metadata::ReadEntryText(m_sFilePath, m_pBoxMap, entry, &text))
    StoreMetadataDocument(text.data(), text.size() - 1);
}

int CKvJP2InputFile::GetTextInfo(SKvImageTextInfo* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  // The box is looked for only while the record is still empty. Records already loaded or found
  // absent skip the map.
  if (m_textInfo.uiState == KV_JP2_DOC_EMPTY)
    LoadDocumentBox(&m_textInfo.uiState, jp2_subtype_text_info);
  if (m_textInfo.uiState == KV_JP2_DOC_ABSENT) return KV_ERR_NOT_PRESENT;
  // Text held but not yet parsed is turned into info once; later calls copy the stored info
  // straight out.
  if (m_textInfo.uiState == KV_JP2_DOC_TEXT) {
    ParseTextInfoDocument(m_textInfo.document, &m_textInfo.info);
    m_textInfo.uiState = KV_JP2_DOC_VALUES;
  }
  *out = m_textInfo.info;
  return KV_OK;
}

int CKvJP2InputFile::GetEvents(SKvExperimentRecord* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (m_events.uiState == KV_JP2_DOC_EMPTY) LoadDocumentBox(&m_events.uiState, jp2_subtype_events);
  if (m_events.uiState == KV_JP2_DOC_ABSENT) return KV_ERR_NOT_PRESENT;
  if (m_events.uiState == KV_JP2_DOC_TEXT) {
    // The target is cleared first so that values left from an earlier parse do not mix with the
    // new ones.
    m_events.parsed.Clear();
    ParseEventsDocument(m_events.document, &m_events.parsed);
    jp2_input_metadata::AssignWithTypeChange(m_events.data, m_events.parsed);
    m_events.uiState = KV_JP2_DOC_VALUES;
  }
  // The stored variant is converted on every call, so each caller gets its own record built from
  // the same cached values.
  KV_ExperimentRecordFromVariant(*out, m_events.data);
  return KV_OK;
}

// The experiment document held as text parsed into its values, in the
// newer form or else the older; false when it parses in neither.
bool CKvJP2InputFile::ParseExperimentDocument() {
  CKvVariant parsed;
  parsed.EnableTypeChange(true);
  // The newer form is tried first. If it fails, the partly filled result is cleared before the
  // older form is tried.
  if (ParseMetadataV12Document(m_experiment.document, &parsed) != KV_OK) {
    parsed.Clear();
    if (ParseMetadataV11Document(m_experiment.document, &parsed) != KV_OK) return false;
  }
  // Type change is enabled so that value can take whatever type the parsed variant holds.
  m_experiment.value.EnableTypeChange(true);
  m_experiment.value = parsed;
  // The state moves to VALUES only on success. After a failure it stays TEXT, so a later call
  // parses the same text again.
  m_experiment.uiState = KV_JP2_DOC_VALUES;
  return true;
}

int CKvJP2InputFile::GetExperiment(SKvExperiment* out, CKvVariant* extra) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  // A bare code-stream has no boxes, so it has no experiment document.
  if (!m_bJP2) return KV_ERR_NOT_PRESENT;
  if (m_experiment.uiState == KV_JP2_DOC_EMPTY)
    LoadDocumentBox(&m_experiment.uiState, jp2_subtype_experiment);
  // If the experiment text parses in neither form, the call returns not present without falling
  // back to the older Metadata document.
  if (m_experiment.uiState == KV_JP2_DOC_TEXT && !ParseExperimentDocument())
    return KV_ERR_NOT_PRESENT;
  // The loops are read from the vMetadata item. The optional vUnknownData item is copied into
  // extra only when the caller asks for it.
  if (m_experiment.uiState == KV_JP2_DOC_VALUES) {
    const CKvVariant* loops = m_experiment.value.FindItem(L"vMetadata");
    if (loops == nullptr) return KV_ERR_NOT_PRESENT;
    const int result = KV_ExperimentFromVariant(out, loops);
    if (result != KV_OK) return result;
    if (extra != nullptr)
      if (const CKvVariant* unknown = m_experiment.value.FindItem(L"vUnknownData"))
        jp2_input_metadata::AssignWithTypeChange(*extra, *unknown);
    return KV_OK;
  }
  // Reached when the experiment document is absent. The experiment is then built from the older
  // Metadata document.
  return ReadMetadataLevels(out);
}

// The older Metadata document: one experiment level per child, nested in
// their order, down to KV_EXP_MAX_DEPTH levels; a child that does not read
// is left out.
int CKvJP2InputFile::ReadMetadataLevels(SKvExperiment* out) {
  if (m_metadata.uiState == KV_JP2_DOC_EMPTY)
    LoadDocumentBox(&m_metadata.uiState, jp2_subtype_metadata);
  if (m_metadata.uiState == KV_JP2_DOC_ABSENT || m_metadata.uiState == KV_JP2_DOC_EMPTY)
    return KV_ERR_NOT_PRESENT;
  if (m_metadata.uiState == KV_JP2_DOC_TEXT) {
    m_metadata.parsed.Clear();
    ParseMetadataDocument(m_metadata.document, &m_metadata.parsed);
    jp2_input_metadata::AssignWithTypeChange(m_metadata.data, m_metadata.parsed);
    m_metadata.uiState = KV_JP2_DOC_VALUES;
  }
  // levels counts the levels filled. The first child that reads fills out itself, and each later
  // one becomes a new level inserted at depth levels.
  uint32_t levels = 0;
  const int count = m_metadata.data.GetItemCount();
  SKvExperiment* root = out;
  for (int i = 0; i < count && levels < KV_EXP_MAX_DEPTH; ++i) {
    const CKvVariant& child = m_metadata.data.GetItemAt(i);
    if (levels == 0) {
      if (KV_ExperimentLevelFromVariant(out, &child) == KV_OK) ++levels;
      continue;
    }
    SKvExperiment* level = nullptr;
    // Running out of memory returns at once, and any levels already inserted stay in out.
    if (KV_ExpCreate(&level) != KV_OK) return KV_ERR_NO_MEMORY;
    // A child that fails to read or to insert is deleted and not counted. With children A (reads),
    // B (fails) and C (reads), out holds two levels, A then C.
    if (KV_ExperimentLevelFromVariant(level, &child) != KV_OK ||
        KV_ExpInsertLevel(&root, level, levels) != KV_OK) {
      KV_ExpDelete(level);
      continue;
    }
    ++levels;
  }
  return levels > 0 ? KV_OK : KV_ERR_NOT_PRESENT;
}

int CKvJP2InputFile::FitExperimentToFrameCount() {
  if (m_experiment.uiState == KV_JP2_DOC_TEXT && !ParseExperimentDocument())
    return KV_ERR_NOT_PRESENT;
  if (m_experiment.uiState != KV_JP2_DOC_VALUES) return KV_ERR_NOT_PRESENT;
  // The experiment's loops are rebuilt in place. The variant is converted to an experiment, its
  // sequence count is set to the frames found, and it is converted back into vMetadata.
  CKvVariant* loops = m_experiment.value.FindItem(L"vMetadata");
  if (loops == nullptr) return KV_ERR_NOT_PRESENT;
  SKvExperiment* experiment = nullptr;
  if (KV_ExpCreate(&experiment) != KV_OK) return KV_ERR_NO_MEMORY;
  int result = KV_ExperimentFromVariant(experiment, loops);
  if (result == KV_OK) result = KV_ExpSetSequenceCount(experiment, m_uiSequenceCount);
  if (result == KV_OK) {
    // Type change is enabled while the loops are cleared and refilled, so the rebuilt variant can
    // replace the old content; the earlier flag is restored afterwards.
    const bool was = loops->EnableTypeChange(true);
    loops->Clear();
    result = KV_VariantFromExperiment(loops, experiment);
    loops->EnableTypeChange(was);
  }
  // The temporary experiment is deleted on every path once it has been created, whatever result is
  // returned.
  KV_ExpDelete(experiment);
  return result;
}

// A frame's document counts as missing in only three cases: its index is past the vector, its
// pointer is null, or its record is still empty.
bool CKvJP2InputFile::PictureMetadataMissing(uint32_t seq) const {
  return seq >= m_pictureMetadata.size() || m_pictureMetadata[seq] == nullptr ||
         m_pictureMetadata[seq]->uiState == KV_JP2_DOC_EMPTY;
}

bool CKvJP2InputFile::CalibrationMissing(uint32_t seq) const {
  return seq >= m_calibrations.size() || m_calibrations[seq].uiState == KV_JP2_DOC_EMPTY;
}

void CKvJP2InputFile::LoadMappedDocuments(uint32_t subtype, int32_t& cursor, uint32_t seq,
                                          bool (CKvJP2InputFile::*missing)(uint32_t) const) {
  // Without a box map nothing is scanned, so only the documents already stored are available. A
  // frame that already has its document also skips the scan.
  if (m_pBoxMap == nullptr || !(this->*missing)(seq)) return;
  std::string text;
  // The cursor is a member taken by reference, so each scan resumes where the last call stopped.
  // The loop stores every box it reads, whichever frame it belongs to, and stops once frame seq
  // has its document.
  for (cursor = FindBoxMapEntry(m_pBoxMap, j2_xml_box, subtype, cursor);
       cursor >= 0 && (this->*missing)(seq);
       cursor = FindBoxMapEntry(m_pBoxMap, j2_xml_box, subtype, cursor + 1)) {
    if (jp2_input_metadata::ReadEntryText(m_sFilePath, m_pBoxMap, cursor, &text))
      StoreMetadataDocument(text.data(), text.size() - 1);
  }
}

int CKvJP2InputFile::GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out,
                                        CKvVariant* document) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  // The frame index is checked against the frame count before any box is read.
  if (seq >= m_uiSequenceCount) return KV_ERR_JP2_FRAME_INDEX;
  if (!m_bJP2) return KV_ERR_NOT_PRESENT;
  LoadMappedDocuments(jp2_subtype_metadata_seq, m_iPictureMetadataBox, seq,
                      &CKvJP2InputFile::PictureMetadataMissing);
  // These are the calibration defaults: no calibration, aspect 1 and an empty objective.
  double calibration = 0.0, aspect = 1.0;
  CKvStringW objective;
  if (!PictureMetadataMissing(seq)) {
    SKvJP2MetadataSeqRecord& record = *m_pictureMetadata[seq];
    // A frame's text is parsed once, on the first request for it.
    if (record.uiState == KV_JP2_DOC_TEXT) {
      record.parsed.Clear();
      ParseMetadataSeqDocument(record.document, &record.parsed);
      // A document that gives no time leaves it unknown, not the clock's
      // time the new record was reset to.
      record.picture.dTimeAbsolute = kv::detail::kNoAcqTime;
      record.picture.dTimeMSec = kv::detail::kNoAcqTime;
      KV_PictureMetadataFromVariant(&record.picture, &record.parsed);
      record.uiState = KV_JP2_DOC_VALUES;
    }
    const int result = (*out = record.picture);
    if (result != KV_OK) return result;
    // The caller can also get the parsed document itself.
    if (document != nullptr) document->AssignValue(record.parsed);
    const int calibrated = GetFrameCalibration(seq, &calibration, &aspect, &objective);
    // For KV_ERR_JP2_CALIBRATION, GetFrameCalibration has already written its defaults (0, 1,
    // empty), so those are delivered and the frame is marked uncalibrated. For any other failure,
    // out keeps the calibration held in the frame's own record.
    if (calibrated == KV_OK || calibrated == KV_ERR_JP2_CALIBRATION) {
      out->dCalibration = calibration;
      out->dAspect = aspect;
      out->wsObjectiveName = objective;
      out->bCalibrated = calibrated == KV_OK;
    }
    // A frame with its document reports success whatever the calibration outcome.
    return KV_OK;
  }
  // With no document, the record is built from the image attributes alone.
  out->Reset();
  // The reset record holds the clock's time; a frame without its document
  // has no known time.
  out->dTimeAbsolute = kv::detail::kNoAcqTime;
  out->dTimeMSec = kv::detail::kNoAcqTime;
  // The planes follow the component count: one component is mono, three is brightfield, and any
  // other count is set as given.
  if (m_attributes.uiComp == 1)
    out->sPicturePlanes.SetMono();
  else if (m_attributes.uiComp == 3)
    out->sPicturePlanes.SetBrightfield();
  else
    out->sPicturePlanes.SetCompCount(m_attributes.uiComp);
  if (document != nullptr) document->Clear();
  // Here the calibration result becomes the call's result. A frame without a document or a
  // calibration is still filled in, but the call reports the calibration error.
  const int result = GetFrameCalibration(seq, &out->dCalibration, &out->dAspect,
                                         &out->wsObjectiveName);
  out->bCalibrated = result == KV_OK;
  return result;
}

int CKvJP2InputFile::GetFrameCalibration(uint32_t seq, double* calibration, double* aspect,
                                         CKvStringW* objective) {
  if (calibration == nullptr || aspect == nullptr || objective == nullptr) return KV_ERR_ARGUMENT;
  *calibration = 0.0;
  *aspect = 1.0;
  objective->Empty();
  // A bare code-stream has no calibration boxes; it reports success with the defaults.
  if (!m_bJP2) return KV_OK;
  if (seq >= m_uiSequenceCount) return KV_ERR_JP2_FRAME_INDEX;
  LoadMappedDocuments(jp2_subtype_calibration_seq, m_iCalibrationBox, seq,
                      &CKvJP2InputFile::CalibrationMissing);
  if (CalibrationMissing(seq) || m_calibrations[seq].uiState < KV_JP2_DOC_TEXT)
    return KV_ERR_NOT_PRESENT;
  SKvJP2CalibrationRecord& record = m_calibrations[seq];
  if (record.uiState == KV_JP2_DOC_TEXT) ParseCalibrationSeqDocument(record.document, &record);
  // A calibration of exactly zero is treated the same as an invalid record.
  if (!record.bValid || record.dCalibration == 0.0) return KV_ERR_JP2_CALIBRATION;
  *calibration = record.dCalibration;
  *aspect = record.dAspect;
  *objective = record.sObjective;
  return KV_OK;
}

int CKvJP2InputFile::GetAcqTime(double* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  SKvPictureMetadata picture;
  picture.Reset();
  // The acquisition time is taken from frame 0's picture metadata.
  const int result = GetPictureMetadata(0, &picture);
  if (result != KV_OK) return result;
  // The no-time value set when a record is built means the time is not known, so it is reported as
  // not present.
  if (!kv::detail::IsKnownAcqTime(picture.dTimeAbsolute)) return KV_ERR_NOT_PRESENT;
  *out = picture.dTimeAbsolute;
  return KV_OK;
}

int CKvJP2InputFile::GetBinaryImage(void* dst) {
  const uint64_t held = m_binaryImage.GetSize();
  if (held == 0) return KV_ERR_NOT_PRESENT;
  // A null dst only asks whether a binary image is held.
  if (dst == nullptr) return KV_OK;
  // The caller sized dst from the attributes; a longer image in the file
  // is cut to that, a shorter one padded.
  const uint64_t rowBytes = ((uint64_t(m_attributes.uiWidth) + 7) / 8 + 3) & ~uint64_t(3);
  const uint64_t size = rowBytes * m_attributes.uiHeight;
  const uint64_t copied = held < size ? held : size;
  memcpy(dst, m_binaryImage.GetData(), size_t(copied));
  // Whatever the stored image lacks up to the full size is filled with zeros.
  memset(static_cast<uint8_t*>(dst) + copied, 0, size_t(size - copied));
  return KV_OK;
}

int CKvJP2InputFile::GetCustomData(const wchar_t* name, CKvByteArray* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  return m_customData.Get(name, out);
}

int CKvJP2InputFile::GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  for (const SKvJP2CustomDataBytesSeq& entry : m_customDataSeq) {
    // Only the first entry with this name is searched. If it has no item for seq, the call returns
    // not present without looking at later entries of the same name.
    if (!(entry.name == CKvStringW(name))) continue;
    for (const SKvJP2CustomDataBytesItem& item : entry.items)
      if (item.uiSeq == seq) {
        *out = item.data;
        return KV_OK;
      }
    return KV_ERR_NOT_PRESENT;
  }
  return KV_ERR_NOT_PRESENT;
}

int CKvJP2InputFile::GetCustomDataVar(const wchar_t* name, CKvVariant* out) {
  // An empty name, or a file that is not JP2, is reported as an argument error here.
  if (name == nullptr || name[0] == 0 || out == nullptr || !m_bJP2) return KV_ERR_ARGUMENT;
  const CKvStringW wanted(name);
  // found equal to the vector size means nothing has been found yet.
  size_t found = m_customDataVars.size();
  for (size_t i = 0; i < m_customDataVars.size() && found == m_customDataVars.size(); ++i)
    if (m_customDataVars[i].name == wanted) found = i;
  std::string text;
  // Boxes are read forward from a member cursor only until the name turns up. Each box read is
  // stored whatever its name, so later lookups find it in the vector without rescanning.
  while (found == m_customDataVars.size() && m_pBoxMap != nullptr && m_iCustomDataVarBox >= 0) {
    m_iCustomDataVarBox =
        FindBoxMapEntry(m_pBoxMap, j2_xml_box, jp2_subtype_custom_var, m_iCustomDataVarBox);
    if (m_iCustomDataVarBox < 0) break;
    uint32_t index = 0;
    // The size check keeps the int32_t cast of the length in range.
    if (jp2_input_metadata::ReadEntryText(m_sFilePath, m_pBoxMap, m_iCustomDataVarBox, &text) &&
        text.size() <= size_t(INT32_MAX) &&
        StoreCustomDataVarBox(text.data(), int32_t(text.size() - 1), &index) == KV_OK &&
        m_customDataVars[index].name == wanted)
      found = index;
    // The cursor moves past the box just read, so the next call resumes after it. Once the search
    // returns a negative index the cursor stays negative, and no more scanning is done.
    ++m_iCustomDataVarBox;
  }
  if (found == m_customDataVars.size()) return KV_ERR_NOT_PRESENT;
  const CKvVariant* value = jp2_input_metadata::ParsedCustomValue(m_customDataVars[found]);
  if (value == nullptr) return KV_ERR_NOT_PRESENT;
  out->EnableTypeChange(true);
  out->AssignValue(*value);
  // Unlike GetCustomDataVarSeq, this copies the value's name as well.
  out->SetName(value->GetName());
  return KV_OK;
}

int CKvJP2InputFile::GetCustomDataVarSeq(const wchar_t* name, uint32_t seq, CKvVariant* out) {
  if (name == nullptr || name[0] == 0 || out == nullptr) return KV_ERR_ARGUMENT;
  // With no box map and nothing stored, there is nothing to search.
  if (m_pBoxMap == nullptr && m_customDataVarsSeq.empty()) return KV_ERR_NOT_PRESENT;
  const CKvStringW wanted(name);
  // find returns the first entry with the name that has an item for frame seq. Unlike
  // GetCustomDataVar, entries without that frame are passed over.
  const auto find = [&](uint32_t* entry, uint32_t* item) {
    for (size_t e = 0; e < m_customDataVarsSeq.size(); ++e) {
      if (!(m_customDataVarsSeq[e].name == wanted)) continue;
      const auto& items = m_customDataVarsSeq[e].items;
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].uiSeq == seq) {
          *entry = uint32_t(e);
          *item = uint32_t(i);
          return true;
        }
    }
    return false;
  };
  uint32_t entry = 0, item = 0;
  bool found = find(&entry, &item);
  std::string text;
  while (!found && m_pBoxMap != nullptr && m_iCustomDataVarSeqBox >= 0) {
    m_iCustomDataVarSeqBox =
        FindBoxMapEntry(m_pBoxMap, j2_xml_box, jp2_subtype_custom_var_seq, m_iCustomDataVarSeqBox);
    if (m_iCustomDataVarSeqBox < 0) break;
    uint32_t e = 0, i = 0;
    // A box counts as the match only if both its name and its frame agree. Every box read is
    // stored either way.
    if (jp2_input_metadata::ReadEntryText(m_sFilePath, m_pBoxMap, m_iCustomDataVarSeqBox, &text) &&
        text.size() <= size_t(INT32_MAX) &&
        StoreCustomDataVarSeqBox(text.data(), int32_t(text.size() - 1), &e, &i) == KV_OK &&
        m_customDataVarsSeq[e].name == wanted && m_customDataVarsSeq[e].items[i].uiSeq == seq) {
      found = true;
      entry = e;
      item = i;
    }
    ++m_iCustomDataVarSeqBox;
  }
  if (!found) return KV_ERR_NOT_PRESENT;
  const CKvVariant* value =
      jp2_input_metadata::ParsedCustomValue(m_customDataVarsSeq[entry].items[item]);
  if (value == nullptr) return KV_ERR_NOT_PRESENT;
  out->EnableTypeChange(true);
  out->AssignValue(*value);
  return KV_OK;
}

// kind reports where the name was found: 0,0 for byte data, 1,0 for a variant, 1,1 for a per-frame
// variant.
bool CKvJP2InputFile::HasCustomData(const wchar_t* name, uint8_t kind[2]) {
  if (name == nullptr) return false;
  const auto set = [kind](uint8_t a, uint8_t b) {
    if (kind != nullptr) {
      kind[0] = a;
      kind[1] = b;
    }
    return true;
  };
  if (m_customData.Has(name)) return set(0, 0);
  for (const SKvJP2CustomDataBytesSeq& entry : m_customDataSeq)
    if (entry.name == CKvStringW(name)) return set(0, 0);
  CKvVariant probe;
  probe.EnableTypeChange(true);
  // Probing through the getters can scan and store boxes as it goes. The per-frame probe asks only
  // for frame 0, so a name whose items start at a later frame is not found.
  if (GetCustomDataVar(name, &probe) == KV_OK) return set(1, 0);
  if (GetCustomDataVarSeq(name, 0, &probe) == KV_OK) return set(1, 1);
  return false;
}
