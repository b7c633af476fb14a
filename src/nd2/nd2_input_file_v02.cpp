// The version 2 reader: construction, the container and the XML metadata.

#include "nd2/nd2_input_file_v02.h"

#include <algorithm>
#include <string>

#include "base/lite_variant_reader.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "nd2/image_format.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_xml_chunk.h"

using namespace kv::detail;

// In the owning form, m_pFormat is set from m_ownedFormat after the move. This works because
// m_ownedFormat is declared first. No path, writer or times are set, so the writer-only operations
// have nothing to work on.
CKvND2InputFile_V02::CKvND2InputFile_V02(const CKvFileChunker& container,
                                         std::unique_ptr<IKvImageFormat> format)
    : m_fileChunker(container),
      m_ownedFormat(std::move(format)),
      m_pFormat(m_ownedFormat.get()),
      m_pSerializer(std::make_unique<CKvSerializerXMLString>()) {}

// In the writer form, the writer's times count as loaded only when the vector is not empty. With
// no times, AcqTimes later falls back to the times chunk. m_ownedFormat stays empty, so the
// writer's format is never deleted by this reader.
CKvND2InputFile_V02::CKvND2InputFile_V02(const CKvFileChunker& container, IKvImageFormat* format,
                                         const CKvStringW& path, uint32_t sequenceCount,
                                         std::vector<double> times,
                                         const CKvND2OutputFile_V02* writer)
    : m_fileChunker(container),
      m_pFormat(format),
      m_pSerializer(std::make_unique<CKvSerializerXMLString>()),
      m_sFilePath(path),
      m_pWriter(writer),
      m_uiWriterSeqCount(sequenceCount),
      m_acqTimes(std::move(times)),
      m_bAcqTimesLoaded(!m_acqTimes.empty()) {}

// Deletes the experiment kept over a writer, then finalizes this reader's own copy of the
// container.
CKvND2InputFile_V02::~CKvND2InputFile_V02() {
  KV_ExpDelete(m_pExperiment);
  m_fileChunker.Finalize();
}

int CKvND2InputFile_V02::AttachToWrittenFile() {
  // If the file opens by its path, the reader then works like one over a finished file, and
  // m_pExperiment stays null.
  const int rc = m_fileChunker.OpenFile(m_sFilePath.GetString(), true, false, nullptr);
  if (rc == KV_OK) return KV_OK;
  // Only a missing chunk or a missing map leads to the fallback; any other failure is returned as
  // it is.
  if (rc != KV_ERR_NOT_PRESENT && !m_fileChunker.IsMapMissing()) return rc;
  // No map in the file yet: the planes are those the writer's map names.
  uint32_t count = 1;
  CKvStringA name;
  std::string after;
  // Walks the chunk names in order, each call asking for the name that follows the one returned
  // before.
  while (m_fileChunker.GetNextChunkName(&name, after.c_str()) == KV_OK) {
    after = name.GetString();
    uint32_t seq = 0;
    // The test seq < UINT32_MAX keeps seq + 1 from wrapping to 0. For example, ImageDataSeq|0! and
    // ImageDataSeq|4! give a count of 5.
    if (ParseImageDataSeqChunkName(after, &seq) && seq < UINT32_MAX)
      count = std::max(count, seq + 1);
  }
  m_uiTotalSeqCount = count;
  SKvExperiment* experiment = nullptr;
  if (KV_ExpCreate(&experiment) != KV_OK) return KV_ERR_NO_MEMORY;
  // The qualified call decodes the XML metadata chunk with the version 2 code and avoids a virtual
  // override. m_pExperiment is still null here, so the call does not return a copy of itself.
  if (CKvND2InputFile_V02::GetExperiment(experiment) != KV_OK) {
    // What a failed decode left is not kept: the experiment stays empty.
    KV_ExpDelete(experiment);
    if (KV_ExpCreate(&experiment) != KV_OK) return KV_ERR_NO_MEMORY;
  }
  // The experiment, decoded or empty, is fitted to the plane count. From here on GetExperiment
  // returns copies of it, and GetImageAttributes reports m_uiTotalSeqCount.
  KV_ExpSetSequenceCount(experiment, count);
  m_pExperiment = experiment;
  return KV_OK;
}

int CKvND2InputFile_V02::RefreshFromWriter(uint32_t sequenceCount, const std::vector<double>& times,
                                           const CKvFileChunker& writerContainer) {
  // Only the kept experiment, which exists over a file without a map, follows the writer's new
  // count.
  if (m_pExperiment != nullptr) KV_ExpSetSequenceCount(m_pExperiment, sequenceCount);
  m_uiWriterSeqCount = sequenceCount;
  m_acqTimes = times;
  m_bAcqTimesLoaded = !m_acqTimes.empty();
  // The writer may have rewritten the attributes, and added metadata.
  m_bPlaneLayoutKnown = false;
  // A template that was already read is kept. A failed search is reset, so the next metadata read
  // searches again among the chunks written since.
  if (!m_bTemplateRead) m_uiTemplateSearchCount = 0;
  // Copies the writer's chunk map into this reader's container, so that chunks are found by name
  // from now on.
  return m_fileChunker.CopyChunkMap(&writerContainer);
}

int CKvND2InputFile_V02::ReadChunk(const char* name, CKvByteArray* out) {
  return m_fileChunker.GetChunk(out, name);
}

int CKvND2InputFile_V02::ReadXmlChunk(const char* name, CKvVariant* target) {
  CKvByteArray data(1024);
  const int rc = ReadChunk(name, &data);
  if (rc != KV_OK) return rc;
  return DecodeXmlChunk(m_pSerializer.get(), data, target);
}

int CKvND2InputFile_V02::ReadLiteChunk(const char* name, CKvLiteVariantR* reader) {
  // The lite reader is filled as a byte array and is rewound even when the read fails.
  const int rc = ReadChunk(name, reader);
  reader->Rewind();
  return rc;
}

int CKvND2InputFile_V02::RememberAttributes(SKvImageAttributes* attributes, int check) {
  // Outside a writer m_uiWriterSeqCount is 0, so the decoded count stands. Compression and the
  // total count are taken even when check fails; only the plane layout waits for a passing check.
  attributes->uiSequenceCount = std::max(attributes->uiSequenceCount, m_uiWriterSeqCount);
  m_eCompression = attributes->eCompression;
  m_uiTotalSeqCount = attributes->uiSequenceCount;
  m_bPlaneLayoutKnown = check == KV_OK;
  if (m_bPlaneLayoutKnown) m_planeLayout = *attributes;
  return check;
}

int CKvND2InputFile_V02::GetImageAttributes(SKvImageAttributes* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  const int rc = ReadXmlChunk(kImageAttributesChunk, &tree);
  if (rc != KV_OK) return rc;
  AttributesFromVariant(tree, out);
  // Over a file written without map, the count is that of the planes found.
  if (m_pExperiment != nullptr) out->uiSequenceCount = m_uiTotalSeqCount;
  // Attributes that fail validation are still left in out, but the caller receives the check's
  // error and no plane layout is cached.
  return RememberAttributes(out, CheckAttributesForReading(*out, false));
}

int CKvND2InputFile_V02::GetExperiment(SKvExperiment* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  // Over a file without a map, the kept experiment is copied out instead of decoding the chunk
  // again.
  if (m_pExperiment != nullptr) return KV_ExpCopy(out, m_pExperiment, true);
  CKvVariant tree;
  tree.EnableTypeChange(true);
  const int rc = ReadXmlChunk(kImageMetadataChunk, &tree);
  if (rc != KV_OK) return rc;
  return KV_ExperimentFromVariant(out, &tree);
}

int CKvND2InputFile_V02::GetCustomData(const wchar_t* name, CKvByteArray* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // No writer stores an empty name, so there is nothing to find.
  if (name[0] == 0) return KV_ERR_NOT_PRESENT;
  std::string key;
  // With writing false, a name holding '|' is still accepted for lookup. A name with '!' or with
  // no UTF-8 form fails with -4 before any chunk is read.
  const int rc = CustomDataChunkName(KvCustomDataFamily::Bytes, name, 0, false, &key);
  return rc != KV_OK ? rc : ReadChunk(key.c_str(), out);
}

int CKvND2InputFile_V02::GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  if (name[0] == 0) return KV_ERR_NOT_PRESENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::BytesSeq, name, seq, false, &key);
  return rc != KV_OK ? rc : ReadChunk(key.c_str(), out);
}

int CKvND2InputFile_V02::GetCustomDataVar(const wchar_t* name, CKvVariant* out) {
  // Unlike the byte forms, an empty name here is an argument error rather than not present.
  if (name == nullptr || name[0] == 0 || out == nullptr) return KV_ERR_ARGUMENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::Variant, name, 0, false, &key);
  return rc != KV_OK ? rc : ReadXmlChunk(key.c_str(), out);
}

int CKvND2InputFile_V02::GetCustomDataVarLimited(const wchar_t* name, uint32_t maxItems,
                                                 CKvVariant* out) {
  if (name == nullptr || name[0] == 0 || out == nullptr) return KV_ERR_ARGUMENT;
  std::string key;
  int rc = CustomDataChunkName(KvCustomDataFamily::Variant, name, 0, false, &key);
  CKvByteArray data(1024);
  // The chunk is read only when the name could be built, and the failure of either step is
  // returned. The decode is limited to maxItems.
  if (rc == KV_OK) rc = ReadChunk(key.c_str(), &data);
  return rc != KV_OK ? rc : DecodeXmlChunkLimited(m_pSerializer.get(), data, maxItems, out);
}

int CKvND2InputFile_V02::GetCustomDataVarSeq(const wchar_t* name, uint32_t seq, CKvVariant* out) {
  if (name == nullptr || name[0] == 0 || out == nullptr) return KV_ERR_ARGUMENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::VariantSeq, name, seq, false, &key);
  return rc != KV_OK ? rc : ReadXmlChunk(key.c_str(), out);
}

int CKvND2InputFile_V02::GetTextInfo(SKvImageTextInfo* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  const int rc = ReadXmlChunk(kImageTextInfoChunk, &tree);
  if (rc != KV_OK) return rc;
  return KV_ImageTextInfoFromVariant(out, &tree);
}

int CKvND2InputFile_V02::GetEvents(SKvExperimentRecord* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  const int rc = ReadXmlChunk(kImageEventsChunk, &tree);
  if (rc != KV_OK) return rc;
  return KV_ExperimentRecordFromVariant(*out, tree);
}

int CKvND2InputFile_V02::GetAcqTime(double* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant value;
  value.EnableTypeChange(true);
  // The time is stored as a variant under the AcqTimeV1_0 custom-data name and is returned here as
  // a double.
  const int rc = GetCustomDataVar(kAcqTimeName, &value);
  if (rc != KV_OK) return rc;
  *out = value.GetDouble();
  return KV_OK;
}
