#include "sdk/frame_picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "metadata/image_attributes.h"
#include "sdk/kv_file_sdk.h"

namespace kv::detail {

namespace {

// The samples of one row in bytes: whole bytes a sample, as files keep
// them.
uint64_t PackedRowBytes(const SKvPictureDesc& picture) {
  return uint64_t{picture.uiWidth} * picture.uiComponents *
         ((uint64_t{picture.uiBitsPerComp} + 7) / 8);
}

}  // namespace

int CheckFramePicture(const SKvPictureDesc& picture, const SKvImageAttributes& file) {
  // A sample of no bits holds nothing: no layout reads it.
  if (picture.pImageData == nullptr || picture.uiBitsPerComp == 0 ||
      picture.uiWidthBytes < PackedRowBytes(picture) ||
      picture.uiSize < uint64_t{picture.uiWidthBytes} * picture.uiHeight)
    return KV_ERR_INVALID_DATA;
  if (picture.uiWidth != file.uiWidth || picture.uiHeight != file.uiHeight ||
      picture.uiComponents != file.uiComp || picture.uiBitsPerComp != file.uiBpcInMemory)
    return KV_ERR_ARGUMENT;
  // Pictures hold samples of 1, 2, 4 or 8 bytes; files of as many whole
  // bytes as the bits need.
  if (BytesPerComponent(picture.uiBitsPerComp) != (picture.uiBitsPerComp + 7) / 8)
    return KV_ERR_NOT_SUPPORTED;
  return KV_OK;
}

const uint8_t* FramePlane(const SKvPictureDesc& picture, uint64_t rowBytes,
                          std::vector<uint8_t>* scratch) {
  const uint64_t samples = PackedRowBytes(picture);
  if (rowBytes < samples || rowBytes == 0) return nullptr;
  return RelaidRows(picture, samples, rowBytes, (picture.uiBitsPerComp + 7) / 8, scratch);
}

const uint8_t* RelaidRows(const SKvPictureDesc& picture, uint64_t rowData, uint64_t rowBytes,
                          uint32_t align, std::vector<uint8_t>* scratch) {
  const auto* source = static_cast<const uint8_t*>(picture.pImageData);
  if (rowBytes == picture.uiWidthBytes && reinterpret_cast<uintptr_t>(source) % align == 0)
    return source;
  scratch->assign(rowBytes * picture.uiHeight, 0);
  for (uint64_t y = 0; y < picture.uiHeight; ++y)
    std::memcpy(scratch->data() + y * rowBytes, source + y * picture.uiWidthBytes, rowData);
  return scratch->data();
}

}  // namespace kv::detail
