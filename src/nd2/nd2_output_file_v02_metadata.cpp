// The version 2 writer: calibration, experiment, picture metadata, text
// information, events and the one-bit image.

#include <algorithm>

#include "base/byte_array.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/chunk_format.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_binary_image.h"
#include "nd2/nd2_calibration.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_output_file_v02.h"
#include "nd2/nd2_xml_chunk.h"

using namespace kv::detail;

namespace {

// Space a new file is given at least when its experiment is known, so that
// the planes to come are written into a file that already has its length.
constexpr uint64_t kMinReservation = 40960000;
// And at most: loops may declare far more planes than are ever written (an
// acquisition stopped early, or counts no disk could hold), and a writer
// stopped before its end leaves the file as long as it was reserved.
constexpr uint64_t kMaxReservation = 64000000;
// With the upper bound a whole number of blocks, clamping a block-rounded size to it keeps the
// size block-aligned.
static_assert(kMaxReservation % kChunkBlockSize == 0, "a rounded size stays within the bound");

}  // namespace

int CKvND2OutputFile_V02::WriteLiteChunk(const char* name, CKvLiteVariantW* writer) {
  CKvLiteVariantR reader;
  // Detaching moves the writer's bytes into reader. A null result counts as out of memory only
  // when bytes were produced, so an empty record is still written.
  if (writer->DetachToReader(reader) == nullptr && reader.GetSize() > 0) return KV_ERR_NO_MEMORY;
  return m_fileChunker.WriteChunk(&reader, name);
}

int CKvND2OutputFile_V02::SetCalibration(uint32_t seq, bool valid, const CKvStringW& objective,
                                         double calibration, double aspect) {
  // Each sequence's calibration goes into its own XML chunk, named from seq.
  const SKvCalibration record{calibration, aspect, valid, objective};
  CKvVariant tree;
  const int rc = CalibrationToVariant(record, &tree);
  return rc != KV_OK ? rc : WriteXmlChunk(ImageCalibrationChunkName(seq).c_str(), tree);
}

int CKvND2OutputFile_V02::SetExperiment(const SKvExperiment* experiment) {
  if (experiment == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  int rc = KV_VariantFromExperiment(&tree, experiment);
  if (rc != KV_OK) return rc;
  CKvByteArray encoded(4096);
  rc = EncodeXmlChunk(m_pSerializer.get(), tree, &encoded);
  if (rc != KV_OK) return rc;
  return StoreExperiment(experiment, encoded, kImageMetadataChunk);
}

int CKvND2OutputFile_V02::StoreExperiment(const SKvExperiment* experiment,
                                          const CKvByteArray& encoded, const char* name) {
  // The count is taken from the experiment's loops.
  m_uiExpectedFrames = KV_ExpGetSequenceCount(experiment);
  int reserved = KV_OK;
  if (!m_bAppend) {
    const SKvImageAttributes& a = m_sAttributes;
    // Each component is rounded up to whole bytes. For example, 12 bits at 512×512 with one
    // component gives 2×512×512 = 524288 bytes.
    const uint64_t plane =
        (uint64_t{a.uiBpcInMemory} + 7) / 8 * a.uiWidth * a.uiComp * uint64_t{a.uiHeight};
    uint64_t expected = 0;
    // The division test keeps plane × frames from overflowing. With 1000 frames, 524288 exceeds
    // 64000000/1000, so the maximum is used. With 100 frames, 52428800 rounded up to a block lies
    // within the bounds.
    if (m_uiExpectedFrames != 0)
      expected = plane > kMaxReservation / m_uiExpectedFrames
                     ? kMaxReservation
                     : RoundUpToBlock(plane * m_uiExpectedFrames);
    // With no frames or no attributes yet, expected is 0 and the minimum is reserved. A continued
    // file is never reserved.
    reserved = m_fileChunker.ReserveSize(std::clamp(expected, kMinReservation, kMaxReservation));
  }
  const int rc = m_fileChunker.WriteChunk(&encoded, name);
  // A failed chunk write is reported before a failed reservation.
  return rc != KV_OK ? rc : reserved;
}

int CKvND2OutputFile_V02::SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata,
                                             intptr_t force) {
  return StorePictureMetadata(seq, metadata, force, false);
}

int CKvND2OutputFile_V02::StorePictureMetadata(uint32_t seq, const SKvPictureMetadata* md,
                                               intptr_t force, bool lite) {
  if (md == nullptr) return KV_ERR_ARGUMENT;
  // Once a record is in the file, later calls without force only record their time.
  if (m_bMetadataWritten && force == 0) return SetTimeOf(seq, md->dTimeMSec);
  // The calibration's own result is not checked; the record below is written regardless.
  SetCalibration(seq, md->bCalibrated, md->wsObjectiveName, md->dCalibration, md->dAspect);
  const std::string name = ImageMetadataSeqChunkName(seq, lite);
  int rc = KV_OK;
  if (lite) {
    CKvLiteVariantW writer;
    rc = KV_LiteVariantFromPictureMetadata(&writer, md);
    if (rc == KV_OK) rc = WriteLiteChunk(name.c_str(), &writer);
  } else {
    CKvVariant tree;
    tree.EnableTypeChange(true);
    rc = KV_VariantFromPictureMetadata(&tree, md);
    if (rc == KV_OK) rc = WriteXmlChunk(name.c_str(), tree);
  }
  // Until a record is really in the file, the next one is written in full.
  if (rc != KV_OK) return rc;
  m_bMetadataWritten = true;
  return SetTimeOf(seq, md->dTimeMSec);
}

int CKvND2OutputFile_V02::SetTimeOf(uint32_t seq, double time) {
  const int rc = m_times.Add(seq, true, time);
  // A time that was really added marks the times block as needing a rewrite in Finalize.
  if (rc == KV_OK) m_bAcqTimesWritten = false;
  return rc;
}

int CKvND2OutputFile_V02::SetTextInfo(const SKvImageTextInfo* textInfo) {
  if (textInfo == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  const int rc = KV_VariantFromImageTextInfo(&tree, textInfo);
  return rc != KV_OK ? rc : WriteXmlChunk(kImageTextInfoChunk, tree);
}

int CKvND2OutputFile_V02::SetEvents(const SKvExperimentRecord* events) {
  if (events == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  const int rc = KV_ExperimentRecordToVariant(tree, *events);
  return rc != KV_OK ? rc : WriteXmlChunk(kImageEventsChunk, tree);
}

int CKvND2OutputFile_V02::SetBinaryImage(const void* bits) {
  if (bits == nullptr) return KV_ERR_ARGUMENT;
  // The size comes from the width and height set when this is called, so the attributes must be
  // set first.
  const uint64_t size = BinaryImageSize(m_sAttributes.uiWidth, m_sAttributes.uiHeight);
  if (size > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  return m_fileChunker.WriteChunk(nullptr, 0, static_cast<const uint8_t*>(bits),
                                  static_cast<uint32_t>(size), kImageBinaryChunk);
}
