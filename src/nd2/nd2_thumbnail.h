#pragma once

#include <cstdint>

#include "base/byte_array.h"

class CKvLiteVariantR;

// The custom data "Thumbnail_V1_0": the lite record "Thumbnail" with a
// reduced plane (items "uiWidth", "uiHeight", "uiWidthBytes", "uiComp",
// "uiBpc" and the pixel bytes "pData", rows of uiWidthBytes).
namespace kv::detail {

struct KvThumbnail {
  uint32_t uiWidth = 0;
  uint32_t uiHeight = 0;
  uint32_t uiWidthBytes = 0;
  uint32_t uiComp = 0;
  uint32_t uiBpc = 0;
  CKvByteArray pixels{4096};
};

// -9 when the record or an item is missing, a size is 0, the bit depth is
// not 1 to 32, a row does not fit its row bytes, or the pixel bytes are
// fewer than the rows need.
int DecodeThumbnail(CKvLiteVariantR* reader, KvThumbnail* out);

}  // namespace kv::detail
