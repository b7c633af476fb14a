// Loads arbitrary bytes as a binary-layer blob and as a bare object-set
// record, and puts every set that loads through the readers of sets:
// painting, hit tests, outline picks, shape operations, conversion to runs
// and back, and a stored round trip that must give the same set.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_edit.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

// Pictures, masks and row indexes of the frame stay small enough to try.
bool SmallFrame(const SKvRleBin& set) {
  return set.uiWidth <= kMaxPixels && set.uiHeight <= kMaxPixels &&
         uint64_t(set.uiWidth) * set.uiHeight <= kMaxPixels;
}

void Paint(const SKvRleBin& set) {
  if (!SmallFrame(set) || set.uiWidth == 0 || set.uiHeight == 0) return;
  SKvPicBuf pic;
  KV_PicBufInit(&pic);
  if (KV_PicBufAlloc(&pic, set.uiWidth, set.uiHeight, 0, 16, 1, false) == KV_OK) {
    if (KV_RleBinPaintPicBuf(&pic, &set, 0) != KV_OK) __builtin_trap();
    KV_RleBinPaintPicBuf816(&pic, &set, 0);
  }
  KV_PicBufFree(&pic);
  SKvBinBuf mask;
  KV_BinBufInit(&mask);
  if (KV_BinBufAlloc(&mask, set.uiWidth, set.uiHeight, 0, false) == KV_OK &&
      KV_RleBinPaintBitMask(&mask, &set) != KV_OK)
    __builtin_trap();
  KV_BinBufFree(&mask);
}

void Shapes(const SKvRleBin& set) {
  uint32_t checked = 0;
  for (const SKvRleBinObject* obj = KV_RleBinNextObject(&set, nullptr); obj != nullptr && checked < 8;
       obj = KV_RleBinNextObject(&set, obj), ++checked) {
    if (obj->iRight < obj->iLeft || obj->iBottom < obj->iTop) continue;
    const int64_t area = (int64_t(obj->iRight) - obj->iLeft + 1) * (int64_t(obj->iBottom) - obj->iTop + 1);
    if (area > (1 << 20)) continue;
    KV_Free(KV_RleBinFillHoles(obj));
    uint32_t counts[4];
    KV_RleBinDirectionalCounts(obj, counts, set.uiWidth < 4096 ? set.uiWidth : 4096);
    KV_RleBinObjectHitTest(obj, obj->iLeft, obj->iTop);
  }
  KV_RleBinHitTest(&set, 1, 1, nullptr, nullptr);
  KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 3.5, 2.5, 0.5);
}

void RoundTrips(const SKvRleBin& set) {
  uint64_t size = 0;
  uint8_t* blob = KV_RleBinToZip(&set, 1, 1, &size);
  if (blob == nullptr) return;
  SKvRleBin again;
  KV_RleBinInit(&again, 0, true);
  if (KV_RleBinFromZip(&again, 1, blob, size) != KV_OK || !KV_RleBinEqual(&again, &set))
    __builtin_trap();
  KV_RleBinFree(&again);
  KV_Free(blob);

  if (!SmallFrame(set)) return;
  SKvRleBin runs;
  KV_RleBinInit(&runs, 0, false);
  if (KV_RleBinCopyToRuns(&runs, &set) == KV_OK) KV_RleBinLabelRuns(&runs);
  KV_RleBinFree(&runs);
  SKvRleBin cropped;
  KV_RleBinInit(&cropped, 0, true);
  KV_RleBinCrop(&cropped, &set, 1, 1, set.uiWidth / 2, set.uiHeight / 2);
  KV_RleBinFree(&cropped);
}

void Exercise(const SKvRleBin& set) {
  Paint(set);
  Shapes(set);
  RoundTrips(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SKvRleBin set;
  KV_RleBinInit(&set, 0, true);
  if (KV_RleBinFromZip(&set, 1, data, size) == KV_OK) Exercise(set);
  KV_RleBinFree(&set);

  // The same bytes as a bare record, and the in-place operations on it.
  if (KV_RleBinDeserialize(&set, data, size) == KV_OK) Exercise(set);
  KV_RleBinFree(&set);
  std::vector<uint8_t> record(data, data + size);
  KV_RleBinGetObjectCount(record.data(), record.size());
  bool changed = false;
  KV_RleBinSetRecordFlags(record.data(), record.size(), 0x40, 0x40, &changed);
  return 0;
}
