// A reader over a file that a writer of this process is still writing: the
// writer's metadata records are copied as they stand, the frames are those
// whose code-streams the file holds so far. Afterwards reader and writer
// share nothing but the file.

#include <memory>
#include <new>

#include "base/byte_array.h"
#include "base/failure.h"
#include "base/result_codes.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_output_file.h"
#include "jp2/metadata_document_variant.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"

int CKvJP2InputFile::OpenOverWriter(const CKvJP2OutputFile* writer,
                                    const SKvExperiment* experiment, CKvJP2InputFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  SKvJP2InputLayout layout;
  CKvJP2InputFile* file = new (std::nothrow)
      CKvJP2InputFile(writer != nullptr ? writer->m_pFormat : nullptr, layout);
  if (file == nullptr) return KV_ERR_NO_MEMORY;
  int result = KV_OK;
  if (writer != nullptr) {
    try {
      result = file->ReadWrittenFrames(*writer);
      if (result == KV_OK) file->CopyWriterRecords(*writer, experiment);
    } catch (const std::bad_alloc&) {
      result = KV_ERR_NO_MEMORY;
    }
  }
  return Adopt(file, result, out);
}

int CKvJP2InputFile::ReadWrittenFrames(const CKvJP2OutputFile& writer) {
  m_sFilePath = writer.m_sFilePath;
  if (writer.m_pTargetBuffer != nullptr) {
    // The writer goes on appending to its array: the reader keeps a copy of
    // what is there now.
    m_ownedSource = std::make_unique<CKvByteArray>(*writer.m_pTargetBuffer);
    m_pSourceBuffer = m_ownedSource.get();
  }
  if (m_pSourceBuffer == nullptr) {
    // Until its first frame is whole the writer's file is not at the path:
    // what lies there is about to be replaced.
    if (writer.m_bFramesHandedOver && !writer.m_bHoldsFrame) return KV_OK;
    if (m_sFilePath.IsEmpty() || !RecognisePath()) return KV_OK;
    if (!m_bJP2) {
      if (ReadCodestreamHeader() != KV_OK) return KV_OK;
      return Settle(1, m_attributes.uiBpcSignificant);
    }
  }
  // No whole code-stream yet is no failure: the reader has no frames.
  uint32_t codestreams = 0;
  if (CountCodestreams(&codestreams) != KV_OK || ReadCodestreamHeader() != KV_OK) {
    m_attributes = SKvImageAttributes{};
    m_uiVirtualComponents = 0;
    return KV_OK;
  }
  const uint8_t headerBits = m_attributes.uiBpcSignificant;
  if (writer.m_uiVirtualComponents != 0) m_uiVirtualComponents = writer.m_uiVirtualComponents;
  if (writer.m_attributes.uiBpcSignificant != 0)
    m_attributes.uiBpcSignificant = writer.m_attributes.uiBpcSignificant;
  return Settle(codestreams, headerBits);
}

void CKvJP2InputFile::CopyWriterRecords(const CKvJP2OutputFile& writer,
                                        const SKvExperiment* experiment) {
  m_calibrations = writer.m_calibrations;
  m_reportObjects = writer.m_reportObjects;
  m_reportObjectsSeq = writer.m_reportObjectsSeq;
  SKvExperiment* fitted = nullptr;
  if (experiment != nullptr && KV_ExpClone(&fitted, experiment, true) == KV_OK) {
    KV_ExpSetSequenceCount(fitted, m_uiSequenceCount);
    m_experiment.value.EnableTypeChange(true);
    KV_PrepareMetadataDocumentVariant(m_experiment.value);
    CKvVariant* loops = m_experiment.value.FindItem(L"vMetadata");
    if (loops != nullptr) {
      const bool was = loops->EnableTypeChange(true);
      loops->Clear();
      if (KV_VariantFromExperiment(loops, fitted) != KV_OK) kv::detail::PrintFailure();
      loops->EnableTypeChange(was);
    }
    m_experiment.uiState = KV_JP2_DOC_VALUES;
  } else {
    m_experiment.value.EnableTypeChange(true);
    m_experiment.uiState = writer.m_experiment.uiState;
    m_experiment.document = writer.m_experiment.document;
    m_experiment.value = writer.m_experiment.value;
  }
  KV_ExpDelete(fitted);
  m_pictureMetadata.resize(writer.m_pictureMetadata.size());
  for (size_t i = 0; i < writer.m_pictureMetadata.size(); ++i)
    if (writer.m_pictureMetadata[i] != nullptr)
      m_pictureMetadata[i] = std::make_unique<SKvJP2MetadataSeqRecord>(*writer.m_pictureMetadata[i]);
  m_events = writer.m_events;
  m_textInfo = writer.m_textInfo;
  m_binaryImage = writer.m_binaryImage;
  DropRecordsBeyondFrames();
}
