/*
 * Turns a frame-sized picture into a packed binary layer. The picture is labelled into an object
 * set, and that set is zipped into a library-allocated blob that the caller's LayerBlob owns.
 */
#include "sdk/binary_layer_blob.h"

#include <cstdint>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_checks.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_record.h"
#include "sdk/frame_picture.h"
#include "sdk/sdk_descriptors.h"

namespace kv::detail {

namespace {

constexpr int32_t kBlobLevel = 6;

}  // namespace

int PackBinaryLayer(const SKvPictureDesc& picture, uint32_t frameWidth, uint32_t frameHeight,
                    LayerBlob* out) {
  SKvPicBuf source = PicBufFromPictureDesc(picture);
  if (picture.uiWidth != frameWidth || picture.uiHeight != frameHeight ||
      source.uiBpc != picture.uiBitsPerComp)
    return KV_ERR_ARGUMENT;
  // Labelling reads whole samples in place: rows that do not start on a
  // sample's boundary are read from a copy whose rows do.
  std::vector<uint8_t> scratch;
  const uint32_t sample = BytesPerComponent(source.uiBpc);
  const uint64_t rowData = PicRowBytes(source);
  // Rows of the copy are padded to a multiple of 4 bytes: a 16-bit picture 5 pixels wide has 10
  // data bytes and 12-byte rows.
  const uint64_t rowBytes = (rowData + 3) & ~uint64_t{3};
  // The copy is made only when PicHolds accepts the source and the padded row size fits the 32-bit
  // row-width field.
  if (sample > 1 && PicHolds(&source) && rowBytes <= UINT32_MAX &&
      (source.uiWidthBytes % sample != 0 ||
       reinterpret_cast<uintptr_t>(source.pData) % sample != 0)) {
    source.pData = const_cast<uint8_t*>(RelaidRows(picture, rowData, rowBytes, sample, &scratch));
    source.uiWidthBytes = static_cast<uint32_t>(rowBytes);
    source.uiSize = rowBytes * source.uiHeight;
  }
  LayerObjectSet objects;
  KV_RleBinSetSize(&objects.set, source.uiWidth, source.uiHeight);
  const int rc = KV_RleBinLabelPicBuf(&objects.set, &source, 8);
  if (rc != KV_OK) return rc;
  uint64_t size = 0;
  out->data.reset(KV_RleBinToZip(&objects.set, kBlobLevel, 0, &size));
  // On failure size is 0, and LayerObjectSet frees the object set on every return path.
  out->size = out->data != nullptr ? size : 0;
  return out->data != nullptr ? KV_OK : KV_ERR_INVALID_DATA;
}

}  // namespace kv::detail
