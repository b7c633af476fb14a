// Writing entries: the frame format, attributes and metadata of a writing
// handle, and its frames.

#include <vector>

#include "base/failure.h"
#include "base/memory.h"
#include "base/result_codes.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "sdk/binary_layer_blob.h"
#include "sdk/file_handle.h"
#include "sdk/frame_picture.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

// The metadata record of a writing handle, which it always has; -13 (after
// the consistency report) without one, -9 for a description of another
// plane count.
int CheckMetadataTarget(const CKvFileHandle& record, uint32_t planeCount) {
  if (record.m_pMetadata == nullptr) {
    kv::detail::PrintFailure();
    return KV_ERR_NOT_PRESENT;
  }
  return record.m_pMetadata->sPicturePlanes.uiCount == planeCount ? KV_OK : KV_ERR_INVALID_DATA;
}

// Once a frame is written the writer reads every later one in the same
// layout, checked against the record's attributes: -10 for attributes
// that describe other frames, 0 for any change before.
int CheckFrameChange(const CKvFileHandle& record, const SKvImageAttributes& next) {
  if (record.m_uiFrameCount == 0) return KV_OK;
  const SKvImageAttributes& a = record.m_Attributes;
  const bool same = next.uiWidth == a.uiWidth && next.uiWidthBytes == a.uiWidthBytes &&
                    next.uiHeight == a.uiHeight && next.uiComp == a.uiComp &&
                    next.uiBpcInMemory == a.uiBpcInMemory &&
                    next.uiBpcSignificant == a.uiBpcSignificant &&
                    next.eCompression == a.eCompression;
  return same ? KV_OK : KV_ERR_NOT_WRITABLE;
}

// The first failure of a sequence of steps that all run.
class FirstFailure {
 public:
  void operator+=(int rc) {
    if (m_rc == KV_OK) m_rc = rc;
  }
  int Get() const { return m_rc; }

 private:
  int m_rc = KV_OK;
};

// One packed layer for each of the record's binary layers, from the
// pictures at layers; the first picture refused ends the packing.
int PackFrameLayers(const CKvFileHandle& record, const SKvPictureDesc* layers,
                    std::vector<kv::detail::LayerBlob>* blobs) {
  const uint32_t count = record.m_pBinaryMetadata->GetCount();
  blobs->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const int rc = kv::detail::PackBinaryLayer(layers[i], record.m_Attributes.uiWidth,
                                               record.m_Attributes.uiHeight, &(*blobs)[i]);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

// What the file holds besides its frames and their attributes, written
// before the first frame.
int WriteFileMetadata(IKvOutputImageFile& writer, const CKvFileHandle& record) {
  FirstFailure rc;
  if (record.m_pMetadata != nullptr) rc += writer.SetPictureMetadata(0, record.m_pMetadata, 0);
  if (record.m_pExperiment != nullptr) rc += writer.SetExperiment(record.m_pExperiment);
  rc += writer.SetTextInfo(&record.m_TextInfo);
  if (record.m_pBinaryMetadata != nullptr) rc += record.m_pBinaryMetadata->Save(&writer);
  return rc.Get();
}

}  // namespace

int32_t FileSetImageFormat(int32_t handle, uint32_t width, uint32_t height, uint32_t bitsInMemory,
                           uint32_t bitsSignificant) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetOutput(handle, &record) == nullptr) return KV_ERR_INVALID_DATA;
    SKvImageAttributes a = record->m_Attributes;
    const uint32_t rowBytes = PictureRowBytes(width, bitsInMemory, a.uiComp);
    if (rowBytes == 0) return KV_ERR_ARGUMENT;
    a.uiWidth = width;
    a.uiHeight = height;
    a.uiBpcInMemory = static_cast<uint8_t>(bitsInMemory);
    a.uiBpcSignificant = static_cast<uint8_t>(bitsSignificant);
    a.uiTileWidth = 0;
    a.uiTileHeight = 0;
    a.uiWidthBytes = rowBytes;
    const int rc = CheckFrameChange(*record, a);
    if (rc == KV_OK) record->m_Attributes = a;
    return rc;
  });
}

int32_t FileSetAttributes(int32_t handle, const SKvAttributesDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvOutputImageFile* writer = FileGetOutput(handle, &record);
    if (writer == nullptr) return KV_ERR_NOT_PRESENT;
    if (desc == nullptr) return KV_OK;
    SKvImageAttributes attributes{};
    int rc = DescToAttributes(&attributes, desc);
    if (rc == KV_OK) rc = CheckFrameChange(*record, attributes);
    if (rc != KV_OK) return rc;
    // The writer counts the frames it takes, whatever count the caller
    // declares: a file counts exactly the frames it holds.
    attributes.uiSequenceCount = record->m_uiFrameCount;
    return writer->SetImageAttributes(&attributes);
  });
}

int32_t FileSetMetadataDesc(int32_t handle, const SKvMetadataDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetOutput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (desc == nullptr) return KV_ERR_ARGUMENT;
    const int rc = CheckMetadataTarget(*record, desc->uiPlaneCount);
    return rc != KV_OK ? rc : DescToMetadata(desc, record->m_pMetadata);
  });
}

int32_t FileSetMetadata(int32_t handle, const SKvMetadataDescEx* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetOutput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (desc == nullptr) return KV_ERR_ARGUMENT;
    const int rc = CheckMetadataTarget(*record, desc->uiPlaneCount);
    return rc != KV_OK ? rc : DescExToMetadata(desc, record->m_pMetadata);
  });
}

int32_t FileWriteImage(int32_t handle, const SKvPictureDesc* picture,
                       const SKvPictureDesc* layers) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvOutputImageFile* writer = FileGetOutput(handle, &record);
    if (writer == nullptr) return KV_ERR_NOT_PRESENT;
    // The picture is checked and the layers are packed before anything is
    // stored: a call refused on what it was given stores nothing. Without a
    // picture there is no frame to store or count.
    if (picture == nullptr) return KV_ERR_ARGUMENT;
    int rc = kv::detail::CheckFramePicture(*picture, record->m_Attributes);
    if (rc != KV_OK) return rc;
    std::vector<kv::detail::LayerBlob> blobs;
    if (record->m_pBinaryMetadata != nullptr && layers != nullptr) {
      rc = PackFrameLayers(*record, layers, &blobs);
      if (rc != KV_OK) return rc;
    }
    // Before the first frame the writer takes the record's attributes; when
    // it refuses them no frame can be stored, and the call stores nothing.
    // (A format set on the writer directly is replaced here.)
    const uint32_t seq = record->m_uiFrameCount;
    if (seq == 0) {
      SKvImageAttributes attributes = record->m_Attributes;
      attributes.uiSequenceCount = 0;  // counted by the writer, as above
      rc = writer->SetImageAttributes(&attributes);
      if (rc != KV_OK) return rc;
    }
    // Every step from here runs; the frame's own result comes first, then
    // the first layer or file metadata that could not be stored.
    FirstFailure others;
    if (seq == 0) others += WriteFileMetadata(*writer, *record);
    std::vector<uint8_t> scratch;
    const uint8_t* plane = kv::detail::FramePlane(*picture, writer->GetPlaneRowBytes(), &scratch);
    // A frame the writer refused keeps its place: the caller may hand it
    // over again.
    if (plane == nullptr) return KV_ERR_INVALID_DATA;
    rc = writer->FlushData(seq, plane);
    if (rc != KV_OK) return rc;
    for (uint32_t i = 0; i < blobs.size(); ++i)
      others +=
          writer->SetCustomDataSeq(record->m_pBinaryMetadata->GetItem(i)->strFileTag.GetString(),
                                   seq, blobs[i].data.get(), blobs[i].size);
    record->m_uiFrameCount = seq + 1;
    return others.Get();
  });
}

uint64_t FileAllocPicture(SKvPictureDesc* picture, uint32_t width, uint32_t height, uint32_t bits,
                          uint32_t components) {
  if (picture == nullptr) return 0;
  picture->uiWidth = width;
  picture->uiHeight = height;
  picture->uiBitsPerComp = bits;
  picture->uiComponents = components;
  picture->uiWidthBytes = PictureRowBytes(width, bits, components);
  // The size in 64 bits: a frame of more than 4 GB is still one block.
  picture->uiSize = uint64_t{picture->uiWidthBytes} * height;
  picture->pImageData = nullptr;
  if (picture->uiSize == 0) return 0;
  const uint64_t rounded = (picture->uiSize + 15) & ~uint64_t{15};
  picture->pImageData = KV_Alloc(KV_ALLOC_ZERO, rounded);
  return picture->pImageData != nullptr ? rounded : 0;
}

void FileFreePicture(SKvPictureDesc* picture) {
  if (picture == nullptr) return;
  // Nulled, so that a second free or a later read finds no block.
  KV_FreeAndNull(&picture->pImageData);
}
