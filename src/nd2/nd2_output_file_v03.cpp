/*
 * A version 3 writer that stores the experiment, picture metadata, text information and attributes
 * as lite records, and hands out version 3 readers. Everything else, including planes,
 * calibration, events, custom data and completion, runs through the version 2 code. The lite chunk
 * names keep these records apart from the XML chunks of version 2.
 */
#include "nd2/nd2_output_file_v03.h"

#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "metadata/experiment_codec.h"
#include "metadata/image_text_info.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_input_file_v03.h"

using namespace kv::detail;

CKvND2OutputFile_V03::~CKvND2OutputFile_V03() {
  // Finalize runs here while this class's WriteImageAttributes still answers. If it succeeds, the
  // base destructor writes nothing more.
  Finalize();
}

int CKvND2OutputFile_V03::SetExperiment(const SKvExperiment* experiment) {
  if (experiment == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantW writer;
  const int rc = KV_ExperimentToLiteRecord(&writer, experiment);
  if (rc != KV_OK) return rc;
  CKvLiteVariantR encoded;
  // Unlike WriteLiteChunk, any null result fails here, even for an empty record.
  if (writer.DetachToReader(encoded) == nullptr) return KV_ERR_NO_MEMORY;
  return StoreExperiment(experiment, encoded, kImageMetadataLiteChunk);
}

int CKvND2OutputFile_V03::SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata,
                                             intptr_t force) {
  return StorePictureMetadata(seq, metadata, force, true);
}

int CKvND2OutputFile_V03::SetTextInfo(const SKvImageTextInfo* textInfo) {
  if (textInfo == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantW writer;
  KV_LiteVariantFromImageTextInfo(&writer, textInfo);
  return WriteLiteChunk(kImageTextInfoLiteChunk, &writer);
}

int CKvND2OutputFile_V03::WriteImageAttributes() {
  NormalizeAttributesForWriting(&m_sAttributes);
  CKvLiteVariantW writer;
  AttributesToLite(&writer, m_sAttributes);
  return WriteLiteChunk(kImageAttributesLiteChunk, &writer);
}

int CKvND2OutputFile_V03::ReadImageAttributes(SKvImageAttributes* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantR reader;
  int rc = m_fileChunker.GetChunk(&reader, kImageAttributesLiteChunk);
  if (rc != KV_OK) return rc;
  rc = AttributesFromLite(&reader, out);
  if (rc != KV_OK) return rc;
  // The argument true means version 3 readers judge samples by the pixel type the file stores.
  return CheckAttributesForReading(*out, true);
}

CKvND2InputFile_V02* CKvND2OutputFile_V03::NewReader() {
  return new CKvND2InputFile_V03(m_fileChunker, m_pFormat, m_sFilePath, m_sAttributes.uiSequenceCount,
                                 StoredTimes(), this);
}
