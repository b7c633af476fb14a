/*
 * Overrides the version 2 reader for files whose attributes, experiment, picture metadata and text
 * info are lite records instead of XML. Each getter reads its lite chunk through ReadLiteChunk and
 * decodes it. Attributes still pass through RememberAttributes, so plane reads and the template
 * search use the validated layout. Events fall back to the XML chunk when no lite one exists.
 * Scaled reads come from raw planes for compression 2, or from the stored thumbnail for
 * compression 0.
 */
#include "nd2/nd2_input_file_v03.h"

#include "base/lite_variant_reader.h"
#include "base/result_codes.h"
#include "metadata/event_record.h"
#include "metadata/experiment_codec.h"
#include "metadata/image_text_info.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_thumbnail.h"

using namespace kv::detail;

int CKvND2InputFile_V03::GetImageAttributes(SKvImageAttributes* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantR reader;
  int rc = ReadLiteChunk(kImageAttributesLiteChunk, &reader);
  if (rc != KV_OK) return rc;
  // A decoding failure is returned before anything is remembered, so compression, count and layout
  // keep their earlier values.
  rc = AttributesFromLite(&reader, out);
  if (rc != KV_OK) return rc;
  // The count of the file itself, also over a writer.
  return RememberAttributes(out, CheckAttributesForReading(*out, true));
}

// Unlike version 2, no kept experiment is consulted; the lite metadata chunk is always decoded.
int CKvND2InputFile_V03::GetExperiment(SKvExperiment* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantR reader;
  const int rc = ReadLiteChunk(kImageMetadataLiteChunk, &reader);
  if (rc != KV_OK) return rc;
  return KV_ExperimentFromLiteRecord(out, &reader);
}

// true selects the lite record names, ImageMetadataSeqLV|, for the template search.
int CKvND2InputFile_V03::GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) {
  return ReadPictureMetadata(seq, out, true);
}

int CKvND2InputFile_V03::GetSequenceAcqTime(uint32_t seq, double* out) {
  return ReadSequenceAcqTime(seq, out, true);
}

int CKvND2InputFile_V03::GetTextInfo(SKvImageTextInfo* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantR reader;
  const int rc = ReadLiteChunk(kImageTextInfoLiteChunk, &reader);
  if (rc != KV_OK) return rc;
  // Every text the record lacks is empty.
  SKvImageTextInfo decoded;
  // Decoding goes into a local record, so out stays untouched when the lite document is bad. Any
  // decoding failure becomes KV_ERR_INVALID_DATA.
  if (KV_ImageTextInfoFromLiteVariant(&decoded, &reader) != KV_OK) return KV_ERR_INVALID_DATA;
  *out = decoded;
  return KV_OK;
}

int CKvND2InputFile_V03::GetEvents(SKvExperimentRecord* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvLiteVariantR reader;
  const int rc = ReadLiteChunk(kImageEventsLiteChunk, &reader);
  // The writers of both versions store events as XML.
  if (rc == KV_ERR_NOT_PRESENT) return CKvND2InputFile_V02::GetEvents(out);
  if (rc != KV_OK) return rc;
  return KV_ExperimentRecordFromLiteVariant(*out, reader);
}

int CKvND2InputFile_V03::GetScaledImage(uint32_t seq, uint32_t fullWidth, uint32_t fullHeight,
                                        uint32_t winX, uint32_t winY, uint32_t winWidth,
                                        uint32_t winHeight, void* dst, uint32_t dstRowBytes,
                                        int32_t /*mode*/, KvScaledImageProgress progress,
                                        void* user) {
  SKvImageAttributes a{};
  const int rc = GetImageAttributes(&a);
  if (rc != KV_OK) return rc;
  // The arguments are checked after the attributes, so both scaled paths get the same checks.
  if (dst == nullptr || fullWidth == 0 || fullHeight == 0) return KV_ERR_ARGUMENT;
  const KvScaledRequest request{fullWidth, fullHeight, winX,        winY,     winWidth,
                                winHeight, dst,        dstRowBytes, progress, user};
  if (m_eCompression == 2) return ReadScaledFromPlane(seq, a, request);
  if (m_eCompression == 0) return ReadScaledFromThumbnail(&a, request);
  return KV_ERR_NOT_SUPPORTED;
}

int CKvND2InputFile_V03::ReadScaledFromThumbnail(SKvImageAttributes* a,
                                                 const KvScaledRequest& request) {
  // The thumbnail serves whole-picture requests only.
  if (request.winWidth != request.fullWidth || request.winHeight != request.fullHeight)
    return KV_ERR_NOT_SUPPORTED;
  CKvLiteVariantR reader;
  // The thumbnail is whole-file custom data. Failing to find or decode it reports the scaled read
  // as unsupported, not the underlying error.
  if (GetCustomData(kThumbnailName, &reader) != KV_OK) return KV_ERR_NOT_SUPPORTED;
  KvThumbnail thumbnail;
  if (DecodeThumbnail(&reader, &thumbnail) != KV_OK) return KV_ERR_NOT_SUPPORTED;
  // The bit depth is rounded up to whole bytes; for example, 12 bits gives (12 + 7) / 8 * 8 = 16.
  const uint32_t bitsInMemory = (thumbnail.uiBpc + 7) / 8 * 8;
  const uint32_t sampleBytes = ScaledBytesPerSample(bitsInMemory, a->ePixelType);
  if (sampleBytes == 0) return KV_ERR_NOT_SUPPORTED;
  // The source takes the thumbnail's own size and layout, while the pixel type is still the
  // image's.
  const KvScaledSource source{thumbnail.uiWidth, thumbnail.uiHeight, thumbnail.uiComp, sampleBytes};
  const auto* pixels = static_cast<const uint8_t*>(thumbnail.pixels.GetData());
  // Rows come straight from the decoded pixels, so no row request can fail.
  return ReadScaled(source, request, [&](uint32_t r, const uint8_t** data) {
    *data = pixels + uint64_t{r} * thumbnail.uiWidthBytes;
    return KV_OK;
  });
}
