// Finalize of the JP2 writer: the last code-stream is completed, then the
// metadata boxes built from the writer's records, the binary blocks and the
// box map are appended, and the journal goes.

#include <algorithm>
#include <new>
#include <utility>

#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/text_convert.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_metadata_tail.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_unknown_data.h"
#include "jp2/nd_documents.h"
#include "nd2/class_factory.h"
#include "nd2/file_io.h"

namespace jp2_output_finalize {

// One box stream of a Finalize call: created on the first box, continued
// with next for every later one.
template <class Stream>
class BoxWriter {
 public:
  // Into file when it is given, else into array (when given).
  BoxWriter(FILE* file, CKvByteArray* array, SKvBoxMap* map, uint32_t type)
      : m_file(file), m_array(array), m_map(map), m_type(type) {}

  // Starts a box of subType; 0, or failure when the stream cannot take it.
  int begin(uint32_t subType, int failure = KV_ERR_JP2_FINALIZE_BOX) {
    if (!m_opened) {
      m_opened = true;
      if (m_file != nullptr)
        stream.create(m_file, m_map, m_type, subType);
      else if (m_array != nullptr)
        stream.create(m_array);
    } else if (stream.exists()) {
      stream.next(m_type, subType);
    }
    return stream.exists() ? KV_OK : failure;
  }
  int close() {
    return !stream.exists() || stream.close() ? int(KV_OK) : int(KV_ERR_JP2_BOX_WRITE);
  }

  Stream stream;

 private:
  FILE* m_file;
  CKvByteArray* m_array;
  SKvBoxMap* m_map;
  uint32_t m_type;
  bool m_opened = false;
};

int PutText(jp2_xml_stream& stream, const void* data, uint64_t size) {
  if (size > uint64_t(INT32_MAX)) return KV_ERR_NOT_SUPPORTED;
  if (size == 0) return KV_OK;
  return stream.put_data(data, uint32_t(size)) == int32_t(size) ? int(KV_OK)
                                                                : int(KV_ERR_JP2_BOX_WRITE);
}

// Payload of a 'uuid' box, in pieces the stream's 32-bit counts can carry.
int PutPayload(jp2_uuid_stream& stream, const kdu_uuid& uuid, const void* data, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  do {
    const uint32_t piece = uint32_t(std::min<uint64_t>(size, uint64_t(1) << 30));
    if (stream.put_data(uuid, bytes, piece) != int32_t(piece)) return KV_ERR_JP2_BOX_WRITE;
    bytes += piece;
    size -= piece;
  } while (size != 0);
  return KV_OK;
}

// The bytes of an unknown-box item from pos on, through a fixed buffer.
template <class Put>
int CopyItem(CKvJP2UnknownData& items, uint32_t index, uint64_t pos, Put put) {
  uint8_t block[4096];
  for (;;) {
    uint32_t n = sizeof(block);
    const int rc = items.Read(index, pos, block, &n);
    if (rc != KV_OK) return rc;
    if (n == 0) return KV_OK;
    const int written = put(block, n);
    if (written != KV_OK) return written;
    pos += n;
  }
}

// A box holding one document: the document built from the record's values
// (state set by a caller) or its text from an existing file.
template <class Build>
int WriteDocument(BoxWriter<jp2_xml_stream>& xml, uint32_t subType, uint32_t state,
                  const CKvByteArray& text, Build build, int failure = KV_ERR_JP2_FINALIZE_BOX) {
  int rc = xml.begin(subType, failure);
  if (rc != KV_OK) return rc;
  if (state == KV_JP2_DOC_TEXT) return PutText(xml.stream, text.GetData(), text.GetSize());
  CKvStringA document;
  build(document);
  return PutText(xml.stream, document.GetString(), uint64_t(document.GetLength()));
}

bool HasValue(const CKvVariant& variant) {
  return variant.GetItemCount() >= 0 || variant.GetRunType() != CKvRunType("unknown");
}

bool HasText(const SKvImageTextInfo& info) {
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    if (!info.GetItem(i)->IsEmpty()) return true;
  return false;
}

// A record with something to write: values a caller set that pass the test,
// or a non-empty text from an existing file.
template <class Record, class Test>
bool Due(const Record& record, Test test) {
  return (record.uiState == KV_JP2_DOC_TEXT && record.document.GetSize() != 0) ||
         (record.uiState == KV_JP2_DOC_VALUES && test(record));
}

// The frames a reader finds in the file at path, or in the in-memory file
// when array is given; -1 when it refuses the file.
int64_t ReadableFrames(IKvImageFormat* format, const wchar_t* path, CKvByteArray* array) {
  CKvJP2InputFile* reader = nullptr;
  const int opened = array != nullptr ? CKvJP2InputFile::Open(format, array, &reader)
                                      : CKvJP2InputFile::Open(format, CKvStringW(path), &reader);
  if (opened != KV_OK) return -1;
  reader->AddRef();
  SKvImageAttributes a{};
  const int64_t frames = reader->GetImageAttributes(&a) == KV_OK ? int64_t(a.uiSequenceCount) : -1;
  reader->Release();
  return frames;
}

}  // namespace jp2_output_finalize

int CKvJP2OutputFile::Finalize() {
  if (m_bUntouched) return KV_OK;
  if (!m_maker.IsThisProcess()) return KV_ERR_INVALID_DATA;
  int rc = KV_OK;
  try {
    rc = FinalizeBoxes();
  } catch (const CKvJP2ErrorException& e) {
    m_codestream.reset();
    if (!m_bHoldsFrame) AbandonTarget();
    rc = e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
  } catch (const std::bad_alloc&) {
    if (!m_bHoldsFrame) AbandonTarget();
    rc = KV_ERR_NO_MEMORY;
  }
  // A failed update, or a writer none of whose frames is in the file,
  // leaves nothing a reader would take: the journal goes back to what an
  // earlier writer left in it. The journal of frames in the file stays
  // until their metadata is written.
  if (rc != KV_OK && (!m_bHoldsFrame || m_bCompleted)) RestoreJournal();
  return rc;
}

bool CKvJP2OutputFile::HasExistingTarget() const {
  if (m_pTargetBuffer != nullptr) return m_pTargetBuffer->GetSize() != 0;
  return !m_sFilePath.IsEmpty() && KV_FileAccess(m_sFilePath, 0) == KV_OK;
}

// The file this writer updates must be a JP2 file with a code-stream, or
// boxes would be appended to a file of another kind: -9 otherwise. Its
// attributes come from its first code-stream when the caller set none.
int CKvJP2OutputFile::ReadTargetCodestream(bool* resolutionChanged) {
  jp2_source source;
  if (m_pTargetBuffer != nullptr)
    source.open(m_pTargetBuffer, 0);
  else
    source.open(m_sFilePath, 0);
  if (!source.exists()) return KV_ERR_INVALID_DATA;
  // Frame 0's calibration set by a caller goes into the header's capture
  // resolution when the file holds other values.
  if (!m_calibrations.empty() && m_calibrations[0].uiState == KV_JP2_DOC_VALUES) {
    const jp2_resolution resolution = source.access_resolution();
    *resolutionChanged =
        !(double(resolution.get_resolution(false)) == m_calibrations[0].dCalibration) ||
        !(double(resolution.get_aspect_ratio(false)) == m_calibrations[0].dAspect);
  }
  SKvImageAttributes& a = m_attributes;
  std::unique_ptr<IKvJ2kDecoder> decoder = KV_GetJ2kCodec()->create_decoder();
  if ((a.uiWidth == 0 && a.uiHeight == 0 && a.uiBpcInMemory == 0 && a.uiComp == 0) && decoder &&
      decoder->open(&source, SKvJ2kDecodeLimits()) == KV_OK) {
    const kdu_dims dims = decoder->get_dims();
    const kdu_dims tile = decoder->get_tile_dims({0, 0});
    a.uiWidth = uint32_t(dims.size.x);
    a.uiHeight = uint32_t(dims.size.y);
    a.uiComp = uint32_t(decoder->get_num_components());
    const int32_t depth = decoder->get_bit_depth(0);
    a.uiBpcSignificant = uint8_t(depth);
    a.uiBpcInMemory = uint8_t((depth + 7) & ~7);
    a.uiTileWidth = uint32_t(tile.size.x);
    a.uiTileHeight = uint32_t(tile.size.y);
  }
  source.close();
  return KV_OK;
}

int CKvJP2OutputFile::FinalizeBoxes() {
  // A frame begun tile by tile and left unfinished gets its missing tiles
  // blank, so that its code-stream is whole.
  if (m_target.exists()) {
    int rc = CompletePendingTiles();
    if (rc == KV_OK) rc = PublishTarget();
    if (rc != KV_OK) {
      if (!m_bHoldsFrame) AbandonTarget();
      return rc;
    }
  }
  // Frames were meant to replace the file at the path and none is whole:
  // that file stays as it was, and so does its journal.
  if (m_bFramesHandedOver && !m_bHoldsFrame) return KV_ERR_JP2_NO_CODESTREAM;
  // A writer made where nothing was makes its file with its first frame:
  // without one it has no file to store the metadata in, and a file another
  // program put at the path since is not its to update.
  if (m_bPathWasFree && !m_bHoldsFrame) return KV_ERR_JP2_FINALIZE_BOX;
  // A file this writer wrote no frame of (or finished already) is updated:
  // its metadata is read back first, and nothing is cut when that fails.
  const bool update = !m_target.exists();
  // The file of this writer's frames is updated only where the path still
  // leads to it: a file put there since is another program's.
  const SKvFileIdentity* own =
      m_bHoldsFrame && m_pTargetBuffer == nullptr ? &m_madeFile.Identity() : nullptr;
  if (update && own != nullptr && !PathLeadsTo(*own)) return KV_ERR_NOT_WRITABLE;
  const bool hasTarget = !update || HasExistingTarget();
  bool patchResolution = false;
  int64_t frames = 0;
  if (update && hasTarget) {
    // A file no reader opens is no file to update: what was added would be
    // read by no one.
    frames = jp2_output_finalize::ReadableFrames(m_pFormat, m_sFilePath, m_pTargetBuffer);
    if (frames < 0) return KV_ERR_INVALID_DATA;
    bool resolutionChanged = false;
    const int rc = ReadTargetCodestream(&resolutionChanged);
    if (rc != KV_OK) return rc;
    const int reloaded = ReloadTargetMetadata();
    if (reloaded != KV_OK) return reloaded;
    patchResolution = resolutionChanged && m_calibrations[0].bValid;
  }
  m_codestream.reset();
  // The frames' own file takes their metadata through the descriptor that
  // wrote them, wherever it is named by now: nothing at the path is opened.
  // A file with no name left stores nothing any reader could find.
  FILE* file = nullptr;
  if (m_target.exists()) m_target.close_keeping_file(&file);
  if (file != nullptr && KV_HasNoName(file)) {
    KV_CloseFile(file);
    RestoreJournal();
    return KV_ERR_NOT_FOUND;
  }

  // An update is written into a copy that replaces the file once whole
  // (the metadata it cuts off stays in the file until then), or into the
  // in-memory file with its old bytes kept aside; either is read back
  // before it counts: a rewrite that no reader opens with the frames the
  // file had is undone. The copy is taken from this writer's own file
  // only, and replaces it only while the path still leads to it.
  std::wstring copy;
  CKvHeldFile copyHeld;  // for this writer's own file
  const bool rewrite = update && hasTarget;
  const bool copied = rewrite && m_pTargetBuffer == nullptr;
  if (copied) {
    int rc = KV_CreateSiblingFile(m_sFilePath, true, &copy, own);
    if (rc != KV_OK) return rc;
    rc = KV_OpenFile(copy.c_str(), KV_FILE_READ | KV_FILE_WRITE, 0, 0, &file);
    if (rc == KV_OK && own != nullptr) rc = copyHeld.Hold(file);
    if (rc != KV_OK) {
      if (file != nullptr) KV_CloseFile(file);
      KV_DeleteFile(copy.c_str(), false);
      return rc;
    }
  }
  CKvByteArray original;
  if (rewrite && !copied) original = *m_pTargetBuffer;
  const auto undo = [&] {
    if (copied) KV_DeleteFile(copy.c_str(), false);
    if (rewrite && !copied) *m_pTargetBuffer = original;
  };
  int rc = KV_OK;
  try {
    rc = WriteTail(file, hasTarget, patchResolution);
  } catch (...) {
    if (file != nullptr) KV_CloseFile(file);
    undo();
    throw;
  }
  if (file != nullptr) {
    const int closed = KV_CloseFile(file);
    if (rc == KV_OK) rc = closed;
  }
  if (rc == KV_OK && rewrite &&
      jp2_output_finalize::ReadableFrames(m_pFormat, copy.c_str(), m_pTargetBuffer) != frames)
    rc = KV_ERR_INVALID_DATA;
  if (rc == KV_OK && copied) rc = KV_ReplaceFile(copy.c_str(), m_sFilePath, own);
  if (rc != KV_OK) {
    undo();
    return rc;
  }
  // The copy is this writer's file now: a later update or a discard
  // follows it.
  if (copied && own != nullptr) m_madeFile = std::move(copyHeld);

  RemoveJournal();
  m_uiStaleJournalBytes = 0;
  m_bCompleted = m_bHoldsFrame;
  m_bUntouched = true;
  return KV_OK;
}

bool CKvJP2OutputFile::PathLeadsTo(const SKvFileIdentity& identity) const {
  SKvFileIdentity found;
  return KV_GetFileIdentityByPath(m_sFilePath, &found) == KV_OK && found == identity;
}

// Ends the file (or the in-memory file, when file is null) with the metadata
// boxes and the box map: what follows its code-streams is cut off first.
// Without a target nothing can take the boxes.
int CKvJP2OutputFile::WriteTail(FILE* file, bool hasTarget, bool patchResolution) {
  if (hasTarget) {
    CKvByteArray* array = file == nullptr ? m_pTargetBuffer : nullptr;
    int rc = KV_OK;
    if (patchResolution) {
      const SKvJP2CalibrationRecord& first = m_calibrations[0];
      rc = KV_PatchCaptureResolution(file, array, first.dCalibration, first.dAspect, nullptr);
      if (rc != KV_OK) return KV_ERR_JP2_FINALIZE_BOX;
    }
    // A writer that never finished left its last code-stream box running to
    // the end of the file; it gets its length before boxes follow it.
    rc = KV_CloseOpenEndedBox(file, array);
    if (rc == KV_OK) rc = KV_TruncateAtMetadata(file, array);
    if (rc != KV_OK) return rc;
    // The map starts again from the boxes the cut left.
    if (file != nullptr) {
      KV_BoxMapClear(&m_boxMap);
      KV_WalkTopLevelBoxes(file, nullptr, [&](jp2_local_input_box& box, int64_t offset) {
        return KV_BoxMapAppend(&m_boxMap, box.get_box_type(), jp2_subtype_structure, offset);
      });
    }
  }

  auto* serializer = static_cast<IKvSerializer*>(
      KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", __FILE__, __LINE__));
  int rc = WriteXmlBoxes(file, hasTarget, serializer);
  KV_Release(serializer);
  return rc == KV_OK ? WriteUuidBoxes(file, hasTarget) : rc;
}

int CKvJP2OutputFile::WriteXmlBoxes(FILE* file, bool hasTarget, IKvSerializer* serializer) {
  namespace f = jp2_output_finalize;
  f::BoxWriter<jp2_xml_stream> xml(file, m_pTargetBuffer, &m_boxMap, j2_xml_box);
  // Without a file nothing can take the metadata.
  const int none = hasTarget ? int(KV_OK) : int(KV_ERR_JP2_FINALIZE_BOX);
  int rc = KV_OK;
  auto check = [&](int result) {
    if (rc == KV_OK) rc = result;
    return rc == KV_OK;
  };
  const uint32_t values = KV_JP2_DOC_VALUES;
  const CKvByteArray noText;  // documents built from values have none

  if (m_attributes.uiComp != m_uiVirtualComponents ||
      m_attributes.uiBpcInMemory != m_attributes.uiBpcSignificant) {
    if (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_advanced_attributes, values,
                                                noText, [&](CKvStringA& d) {
                                                  KV_JP2AdvancedAttributesDocument(
                                                      d, serializer, m_attributes.uiBpcSignificant,
                                                      m_uiVirtualComponents);
                                                })))
      return rc;
  }
  if (!m_calibrations.empty()) {
    const SKvJP2CalibrationRecord& first = m_calibrations[0];
    // The whole-file calibration: from frame 0's values when a caller set
    // them, else as the file had it.
    const uint32_t state = first.uiState == values ? values : KV_JP2_DOC_TEXT;
    if (!check(none) ||
        !check(f::WriteDocument(xml, jp2_subtype_calibration, state, m_calibrationDocument,
                                [&](CKvStringA& d) { KV_JP2CalibrationDocument(d, first); })))
      return rc;
    for (uint32_t i = 0; i < m_calibrations.size(); ++i) {
      const SKvJP2CalibrationRecord& r = m_calibrations[i];
      if (r.uiState != values && r.uiState != KV_JP2_DOC_TEXT) continue;
      if (!check(f::WriteDocument(
              xml, jp2_subtype_calibration_seq, r.uiState, r.document,
              [&](CKvStringA& d) { KV_JP2CalibrationSeqDocument(d, i, r, serializer); },
              KV_ERR_INVALID_DATA)))
        return rc;
    }
  }
  auto hasXml = [](const SKvJP2ReportObjectsRecord& r) { return !r.xml.IsEmpty(); };
  if (f::Due(m_reportObjects, hasXml) &&
      (!check(none) ||
       !check(f::WriteDocument(
           xml, jp2_subtype_report_objects, m_reportObjects.uiState, m_reportObjects.document,
           [&](CKvStringA& d) { KV_JP2ReportObjectsDocument(d, serializer, m_reportObjects); }))))
    return rc;
  for (const SKvJP2ReportObjectsRecord& r : m_reportObjectsSeq) {
    if (f::Due(r, hasXml) &&
        (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_report_objects_seq, r.uiState,
                                                 r.document, [&](CKvStringA& d) {
                                                   KV_JP2ReportObjectsDocument(d, serializer, r);
                                                 }))))
      return rc;
  }
  if (f::Due(m_textInfo, [](const SKvJP2TextInfoRecord& r) { return f::HasText(r.info); }) &&
      (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_text_info, m_textInfo.uiState,
                                               m_textInfo.document, [&](CKvStringA& d) {
                                                 KV_JP2TextInfoDocument(d, serializer, m_textInfo);
                                               }))))
    return rc;
  if (f::Due(m_experiment,
             [](const SKvJP2ExperimentRecord& r) {
               const CKvVariant* loops = r.value.FindItem(L"vMetadata");
               return loops != nullptr && f::HasValue(*loops);
             }) &&
      (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_experiment, m_experiment.uiState,
                                               m_experiment.document, [&](CKvStringA& d) {
                                                 KV_JP2MetadataV12Document(d, serializer,
                                                                           m_experiment);
                                               }))))
    return rc;
  auto hasData = [](const SKvJP2TwoVariantRecord& r) { return f::HasValue(r.data); };
  if (f::Due(m_metadata, hasData) &&
      (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_metadata, m_metadata.uiState,
                                               m_metadata.document, [&](CKvStringA& d) {
                                                 KV_JP2MetadataDocument(d, serializer, m_metadata);
                                               }))))
    return rc;
  for (uint32_t i = 0; i < m_pictureMetadata.size(); ++i) {
    const SKvJP2MetadataSeqRecord* r = m_pictureMetadata[i].get();
    if (r == nullptr || !f::Due(*r, [](const SKvJP2MetadataSeqRecord&) { return true; })) continue;
    if (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_metadata_seq, r->uiState,
                                                r->document, [&](CKvStringA& d) {
                                                  KV_JP2MetadataSeqDocument(d, i, r, serializer);
                                                })))
      return rc;
  }
  if (f::Due(m_events, hasData) &&
      (!check(none) || !check(f::WriteDocument(
                           xml, jp2_subtype_events, m_events.uiState, m_events.document,
                           [&](CKvStringA& d) { KV_JP2EventsDocument(d, serializer, m_events); }))))
    return rc;
  auto hasValue = [](const auto& r) { return f::HasValue(r.value); };
  for (const SKvJP2CustomDataVarRecord& r : m_customDataVars) {
    if (f::Due(r, hasValue) &&
        (!check(none) || !check(f::WriteDocument(xml, jp2_subtype_custom_var, r.uiState, r.document,
                                                 [&](CKvStringA& d) {
                                                   KV_JP2CustomDataVarDocument(d, serializer,
                                                                               r.name, r.value);
                                                 }))))
      return rc;
  }
  for (const CustomDataVarSeqEntry& entry : m_customDataVarsSeq) {
    for (const SKvJP2CustomDataVarSeqItem& item : entry.items) {
      if (f::Due(item, hasValue) &&
          (!check(none) ||
           !check(f::WriteDocument(
               xml, jp2_subtype_custom_var_seq, item.uiState, item.document, [&](CKvStringA& d) {
                 KV_JP2CustomDataVarSeqDocument(d, serializer, entry.name, item.uiSeq, item.value);
               }))))
        return rc;
    }
  }
  // Boxes of another program, as the file had them.
  for (uint32_t i = 0; m_pUnknownData != nullptr && i < m_pUnknownData->GetCount(); ++i) {
    if (m_pUnknownData->GetKind(i) != int(CKvJP2UnknownData::KIND_XML)) continue;
    if (!check(xml.begin(jp2_subtype_unknown_xml)) ||
        !check(f::CopyItem(*m_pUnknownData, i, 0, [&](const uint8_t* data, uint32_t n) {
          return f::PutText(xml.stream, data, n);
        })))
      return rc;
  }
  return xml.close();
}

int CKvJP2OutputFile::WriteUuidBoxes(FILE* file, bool hasTarget) {
  namespace f = jp2_output_finalize;
  f::BoxWriter<jp2_uuid_stream> uuid(file, m_pTargetBuffer, &m_boxMap, j2_uuid_box);
  const int none = hasTarget ? int(KV_OK) : int(KV_ERR_JP2_FINALIZE_BOX);
  int rc = KV_OK;
  auto box = [&](uint32_t subType, const kdu_uuid& id, const CKvStringW* name, const uint32_t* seq,
                 const CKvByteArray& data) {
    if (rc == KV_OK) rc = none;
    if (rc == KV_OK) rc = uuid.begin(subType);
    if (rc == KV_OK && name != nullptr) {
      CKvStringA utf8;
      KV_WcsToUtf8(*name, utf8);
      // The name with its terminating zero.
      rc = f::PutPayload(uuid.stream, id, utf8.GetString(), uint64_t(utf8.GetLength()) + 1);
    }
    if (rc == KV_OK && seq != nullptr) {
      const uint8_t le[4] = {uint8_t(*seq), uint8_t(*seq >> 8), uint8_t(*seq >> 16),
                             uint8_t(*seq >> 24)};
      rc = f::PutPayload(uuid.stream, id, le, 4);
    }
    if (rc == KV_OK) rc = f::PutPayload(uuid.stream, id, data.GetData(), data.GetSize());
    return rc == KV_OK;
  };
  for (const CustomDataEntry& e : m_customData)
    if (e.data.GetSize() != 0 &&
        !box(jp2_subtype_custom_data, jp2_uuid_custom_data, &e.name, nullptr, e.data))
      return rc;
  for (const CustomDataSeqEntry& e : m_customDataSeq)
    for (const CustomDataItem& item : e.items)
      if (item.data.GetSize() != 0 && !box(jp2_subtype_custom_data_seq, jp2_uuid_custom_data_seq,
                                           &e.name, &item.uiSeq, item.data))
        return rc;
  if (m_binaryImage.GetSize() != 0 &&
      !box(jp2_subtype_binary_layers, jp2_uuid_binary_layers, nullptr, nullptr, m_binaryImage))
    return rc;

  for (uint32_t i = 0; m_pUnknownData != nullptr && i < m_pUnknownData->GetCount(); ++i) {
    if (m_pUnknownData->GetKind(i) != int(CKvJP2UnknownData::KIND_UUID)) continue;
    kdu_uuid id;
    uint32_t got = 16;
    if (m_pUnknownData->Read(i, 0, id.bytes, &got) != KV_OK || got != 16)
      return KV_ERR_INVALID_DATA;
    rc = uuid.begin(jp2_subtype_unknown_uuid);
    // A box without payload still gets its UUID.
    if (rc == KV_OK) rc = f::PutPayload(uuid.stream, id, nullptr, 0);
    if (rc == KV_OK)
      rc = f::CopyItem(*m_pUnknownData, i, 16, [&](const uint8_t* data, uint32_t n) {
        return f::PutPayload(uuid.stream, id, data, n);
      });
    if (rc != KV_OK) return rc;
  }

  uint32_t codestreams = 0;
  for (uint32_t i = 0; i < m_boxMap.uiCount; ++i)
    codestreams += m_boxMap.pEntries[i].uiBoxType == j2_codestream_box ? 1 : 0;
  const bool customData = !m_customDataVars.empty() || !m_customDataVarsSeq.empty() ||
                          !m_customData.empty() || !m_customDataSeq.empty();
  // An in-memory file records no offsets, so its map would list nothing.
  if (file != nullptr && (codestreams >= 2 || customData))
    return KV_WriteBoxMapBox(uuid.stream, file, &m_boxMap);
  return uuid.close();
}
