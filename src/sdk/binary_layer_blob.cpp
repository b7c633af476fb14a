#include "sdk/binary_layer_blob.h"

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_record.h"
#include "sdk/sdk_descriptors.h"

namespace kv::detail {

namespace {

constexpr int32_t kBlobLevel = 6;

}  // namespace

int PackBinaryLayer(const SKvPictureDesc& picture, uint32_t frameWidth, uint32_t frameHeight,
                    LayerBlob* out) {
  if (picture.uiWidth != frameWidth || picture.uiHeight != frameHeight) return KV_ERR_ARGUMENT;
  const SKvPicBuf source = PicBufFromPictureDesc(picture);
  LayerObjectSet objects;
  KV_RleBinSetSize(&objects.set, source.uiWidth, source.uiHeight);
  const int rc = KV_RleBinLabelPicBuf(&objects.set, &source, 8);
  if (rc != KV_OK) return rc;
  uint64_t size = 0;
  out->data.reset(KV_RleBinToZip(&objects.set, kBlobLevel, 0, &size));
  out->size = out->data != nullptr ? size : 0;
  return out->data != nullptr ? KV_OK : KV_ERR_INVALID_DATA;
}

}  // namespace kv::detail
