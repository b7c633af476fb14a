// Binary layers through handles: the layer list, and one layer of one frame
// as a picture of object identifiers or from a picture.

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"
#include "sdk/binary_layer_blob.h"
#include "sdk/file_handle.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

// State given in FileSetBinaryLayers to each layer that has a non-empty composite name; a layer
// without one gets 0.
constexpr uint32_t kCompLayerState = 0x80000;
// Field length in wide characters, used both when names are copied out to descriptors and when
// they are read back from them.
constexpr uint32_t kNameChars = 256;

// The layer's item in the record's list; null when the record has no list or
// the list no such layer.
SKvBinaryItem* LayerItem(const CKvFileHandle& record, uint32_t layer) {
  // Null when the record has no binary metadata at all; otherwise the list's GetItem decides.
  return record.m_pBinaryMetadata != nullptr ? record.m_pBinaryMetadata->GetItem(layer) : nullptr;
}

}  // namespace

// uiCount is zeroed before anything else, so every early return leaves an empty list, and a file
// without binary metadata answers KV_OK with zero layers.
int32_t FileGetBinaryLayersDesc(int32_t handle, SKvBinaryLayersDesc* list) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    if (list == nullptr) return KV_ERR_ARGUMENT;
    list->uiCount = 0;
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (record->m_pBinaryMetadata == nullptr) return KV_OK;
    const uint32_t count = record->m_pBinaryMetadata->GetCount();
    // Only the first KV_SDK_MAX_BINARY_LAYERS layers fit the descriptor; when the file has more,
    // those are described and the call returns KV_ERR_NO_MORE instead of KV_OK.
    const uint32_t described = count < KV_SDK_MAX_BINARY_LAYERS ? count : KV_SDK_MAX_BINARY_LAYERS;
    for (uint32_t i = 0; i < described; ++i) {
      const SKvBinaryItem& item = *record->m_pBinaryMetadata->GetItem(i);
      SKvBinaryLayerDesc& layer = list->sLayer[i];
      item.strName.CopyToBuffer(layer.wsName, kNameChars);
      item.strCompName.CopyToBuffer(layer.wsCompName, kNameChars);
      layer.uiColor = item.uiColor;
    }
    list->uiCount = described;
    return described < count ? KV_ERR_NO_MORE : KV_OK;
  });
}

// The layer's stored blob for frame seq is read under the layer's file tag, unpacked into an
// object set sized to the frame, and painted onto the caller's picture.
int32_t FileGetBinaryLayer(int32_t handle, uint32_t seq, uint32_t layer, SKvPictureDesc* picture) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvInputImageFile* reader = FileGetInput(handle, &record);
    if (reader == nullptr) return KV_ERR_NOT_PRESENT;
    const SKvBinaryItem* item = LayerItem(*record, layer);
    if (item == nullptr) return KV_ERR_NOT_PRESENT;
    CKvByteArray blob(1024);
    int rc = reader->GetCustomDataSeq(item->strFileTag.GetString(), seq, &blob);
    if (rc != KV_OK) return rc;
    // Checked only after the read, so a frame without data for this layer reports the reader's
    // code even when picture is null.
    if (picture == nullptr) return KV_ERR_INVALID_DATA;
    kv::detail::LayerObjectSet objects;
    // The set takes the record's frame width and height before unpacking, so the blob is decoded
    // against the frame's dimensions.
    KV_RleBinSetSize(&objects.set, record->m_Attributes.uiWidth, record->m_Attributes.uiHeight);
    // A damaged blob is an error, never an empty layer.
    rc = KV_RleBinFromZip(&objects.set, 0, static_cast<const uint8_t*>(blob.GetData()),
                          blob.GetSize());
    if (rc != KV_OK) return rc;
    SKvPicBuf target = PicBufFromPictureDesc(*picture);
    // The picture is painted from the unpacked set, and the painter's result is the call's result.
    return KV_RleBinPaintPicBuf(&target, &objects.set, 0);
  });
}

// The whole list is replaced: an unknown handle, a null list or a count over the maximum is
// refused before the existing list is created or cleared.
int32_t FileSetBinaryLayers(int32_t handle, const SKvBinaryLayersDesc* layers) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetOutput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (layers == nullptr || layers->uiCount > KV_SDK_MAX_BINARY_LAYERS) return KV_ERR_ARGUMENT;
    // Created on the first call that sets layers and kept on the record.
    if (record->m_pBinaryMetadata == nullptr) record->m_pBinaryMetadata = new CKvBinaryMetadata();
    CKvBinaryMetadata& list = *record->m_pBinaryMetadata;
    list.Clear();
    SKvBinaryItem item;
    for (uint32_t i = 0; i < layers->uiCount; ++i) {
      const SKvBinaryLayerDesc& layer = layers->sLayer[i];
      // One item is reused for every layer: its file tag is emptied, and every other field is
      // overwritten below.
      item.strFileTag.Empty();
      item.strName = TextFromField(layer.wsName, kNameChars);
      item.strCompName = TextFromField(layer.wsCompName, kNameChars);
      item.uiColor = layer.uiColor;
      // Composite order is the layer's position in the caller's list.
      item.uiCompOrder = i;
      item.uiState = item.strCompName.IsEmpty() ? 0 : kCompLayerState;
      if (list.AddItem(item) == UINT32_MAX) return KV_ERR_NO_MEMORY;
    }
    return KV_OK;
  });
}

// Stores one layer of one frame; the layer must already be in the record's list, normally through
// FileSetBinaryLayers.
int32_t FileWriteBinaryLayer(int32_t handle, uint32_t seq, uint32_t layer,
                             const SKvPictureDesc* picture) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvOutputImageFile* writer = FileGetOutput(handle, &record);
    if (writer == nullptr) return KV_ERR_NOT_PRESENT;
    const SKvBinaryItem* item = LayerItem(*record, layer);
    if (item == nullptr) return KV_ERR_NOT_PRESENT;
    if (picture == nullptr) return KV_ERR_ARGUMENT;
    // A picture refused stores nothing: no empty layer in its place.
    kv::detail::LayerBlob blob;
    const SKvImageAttributes& frame = record->m_Attributes;
    // Packed against the record's frame width and height; a refused picture returns its code
    // before the writer is touched.
    const int rc = kv::detail::PackBinaryLayer(*picture, frame.uiWidth, frame.uiHeight, &blob);
    if (rc != KV_OK) return rc;
    // Stored under the layer's file tag for frame seq, and the writer's result is the call's
    // result.
    return writer->SetCustomDataSeq(item->strFileTag.GetString(), seq, blob.data.get(), blob.size);
  });
}
