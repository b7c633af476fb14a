// Objects and runs taken from one-bit masks: each mask row is unpacked into
// bytes (255 where a bit is set) and read like an 8-bit picture row.

#include <new>
#include <vector>

#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_label.h"

using namespace kv::detail;

namespace {

// This byte is written for every set bit of the mask.
constexpr uint8_t kSetByte = 255;

// Unpacks rows of the mask into dst (rowBytes apart).
int UnpackRows(uint8_t* dst, uint32_t rowBytes, const SKvBinBuf& mask, uint32_t firstRow,
               uint32_t rows) {
  // The 64-bit product keeps the start offset of row firstRow from wrapping.
  const uint8_t* src = mask.pData + uint64_t(firstRow) * mask.uiWidthBytes;
  return KV_PaintBinary8(dst, &kSetByte, rowBytes, src, 0, mask.uiWidthBytes, mask.uiWidth,
                         uint64_t(mask.uiWidth) * rows, 0);
}

int CheckMask(const SKvBinBuf* mask) {
  // The mask's rows must fit before any of them is read.
  return MaskRowsFit(*mask, mask->uiWidth, mask->uiHeight) ? KV_OK : KV_ERR_INVALID_DATA;
}

}  // namespace

int KV_RleBinFromBinBuf(SKvRleBin* set, const SKvBinBuf* mask) {
  // A null set is reported as invalid data here, not as an argument error.
  if (set == nullptr) return KV_ERR_INVALID_DATA;
  return set->bObjects ? KV_RleBinLabelBinBuf(set, mask) : KV_RleBinRunsFromBinBuf(set, mask);
}

int KV_RleBinLabelBinBuf(SKvRleBin* set, const SKvBinBuf* mask) {
  if (set == nullptr || mask == nullptr) return KV_ERR_INVALID_DATA;
  if (const int rc = CheckMask(mask); rc != KV_OK) return rc;
  // An empty mask leaves a set with no objects. A set that had a frame ends at 0 x 0, while an
  // unframed one takes the mask's size, for example 5 x 0.
  if (mask->uiWidth == 0 || mask->uiHeight == 0) {
    const bool framed = set->uiWidth != 0 || set->uiHeight != 0;
    return BuildObjectsFromRuns(set, nullptr, 0, framed ? 0 : mask->uiWidth,
                                framed ? 0 : mask->uiHeight);
  }
  SKvPicBuf pic;
  KV_PicBufInit(&pic);
  // The picture is one 8-bit component of the mask's size, so it can be labelled like any byte
  // picture.
  int rc = KV_PicBufAlloc(&pic, mask->uiWidth, mask->uiHeight, 0, 8, 1, true);
  if (rc == KV_OK)
    rc = UnpackRows(static_cast<uint8_t*>(pic.pData), pic.uiWidthBytes, *mask, 0, mask->uiHeight);
  // Mask objects are always labelled with 8-connectivity.
  if (rc == KV_OK) rc = KV_RleBinLabelPicBuf(set, &pic, 8);
  // The picture is released on every path.
  KV_PicBufFree(&pic);
  return rc;
}

int KV_RleBinRunsFromBinBuf(SKvRleBin* set, const SKvBinBuf* mask) {
  if (set == nullptr || mask == nullptr) return KV_ERR_INVALID_DATA;
  if (const int rc = CheckMask(mask); rc != KV_OK) return rc;
  // The set is reset to run form with no caller bytes and the mask's frame.
  ReleaseAllBuffers(set);
  KV_RleBinInit(set, 0, false);
  KV_RleBinSetSize(set, mask->uiWidth, mask->uiHeight);
  // A frame that did not take is treated as an allocation failure.
  if (set->uiHeight != mask->uiHeight) return KV_ERR_NO_MEMORY;
  try {
    // One row buffer of uiWidth bytes is reused for every row.
    std::vector<uint8_t> row(mask->uiWidth);
    for (uint32_t y = 0; y < mask->uiHeight; ++y) {
      int rc = UnpackRows(row.data(), mask->uiWidth, *mask, y, 1);
      if (rc == KV_OK) rc = KV_RleBinAddRow8(set, y, row.data());
      if (rc != KV_OK) {
        // On any failure the set is released, not left holding part of the runs.
        KV_RleBinFree(set);
        return rc;
      }
    }
  } catch (const std::bad_alloc&) {
    KV_RleBinFree(set);
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

int KV_RleBinObjectFromBinBuf(SKvRleBinObject** obj, const SKvBinBuf* mask) {
  if (obj == nullptr || mask == nullptr) return KV_ERR_ARGUMENT;
  if (const int rc = CheckMask(mask); rc != KV_OK) return rc;
  try {
    std::vector<uint8_t> row(mask->uiWidth);
    KvObjectBuilder builder;
    // The builder gathers spans row by row. The classifier sorts pixels into set (1) and unset
    // (0).
    for (uint32_t y = 0; y < mask->uiHeight; ++y) {
      const int rc = UnpackRows(row.data(), mask->uiWidth, *mask, y, 1);
      // An unpack failure returns before *obj is touched.
      if (rc != KV_OK) return rc;
      builder.StartRow(y);
      ScanRow(row.data(), mask->uiWidth, [](uint8_t v) { return v != 0 ? 1u : 0u; },
              [&](uint32_t x, uint32_t length, uint32_t) { builder.AddSpan(x, length); });
    }
    SKvRleBinObject* made = builder.Finish(0, 0);
    // A null result from Finish is read as out of memory, and *obj is left as it was.
    if (made == nullptr) return KV_ERR_NO_MEMORY;
    // The old object is released only once the new one exists.
    KV_Free(*obj);
    *obj = made;
    return KV_OK;
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}
