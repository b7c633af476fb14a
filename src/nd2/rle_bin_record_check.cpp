// The structural checks of a set loaded from a file: after them every walk,
// painter, hit test and shape operation stays inside the set's block, its
// objects and its frame.

#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"

namespace kv::detail {

namespace {

// Rows inside [36, rowsEnd) in increasing y inside the frame; spans of at
// least one pixel in increasing x, separated, inside the frame and the box;
// the last row where uiLastRow says.
bool RowsSound(const SKvRleBinObject& obj, uint64_t rowsEnd, uint32_t width, uint32_t height) {
  const auto* base = reinterpret_cast<const uint8_t*>(&obj);
  uint64_t pos = kRleObjectHeaderBytes, lastRow = kRleObjectHeaderBytes;
  int64_t previousY = -1;
  for (uint32_t r = 0; r < obj.uiRowCount; ++r) {
    if (pos + 8 > rowsEnd) return false;
    const auto* row = reinterpret_cast<const SKvRleBinRow*>(base + pos);
    const uint64_t bytes = RowBytes(row->uiSpanCount);
    if (pos + bytes > rowsEnd || row->uiY >= height || int64_t(row->uiY) <= previousY) return false;
    previousY = row->uiY;
    const SKvRleBinSpan* spans = RowSpans(row);
    uint64_t freeFrom = 0;  // first column a further span may start at
    for (uint32_t s = 0; s < row->uiSpanCount; ++s) {
      const uint64_t x = spans[s].uiX, end = x + spans[s].uiLength;
      if (spans[s].uiLength == 0 || x < freeFrom || end > width) return false;
      if (int64_t(x) < obj.iLeft || int64_t(end) - 1 > obj.iRight || int64_t(row->uiY) < obj.iTop ||
          int64_t(row->uiY) > obj.iBottom)
        return false;
      freeFrom = end + 1;
    }
    lastRow = pos;
    pos += bytes;
  }
  return obj.uiLastRow == lastRow;
}

}  // namespace

int CheckObjects(const SKvRleBin& set) {
  if (set.uiUserBytes % 4 != 0 || set.uiDataSize > set.uiObjectCapacity) return KV_ERR_INVALID_DATA;
  if (set.uiDataSize > 0 && set.pObjects == nullptr) return KV_ERR_INVALID_DATA;
  uint64_t offset = 0, last = 0;
  uint32_t count = 0;
  while (offset < set.uiDataSize) {
    if (count == set.uiObjectCount || offset + kRleObjectHeaderBytes > set.uiDataSize)
      return KV_ERR_INVALID_DATA;
    const SKvRleBinObject& obj = *ObjectAtOffset(set, offset);
    const uint64_t size = obj.uiSize;
    const uint64_t rowsEnd = size - set.uiUserBytes;
    if (size % 4 != 0 || size < uint64_t(kRleObjectHeaderBytes) + set.uiUserBytes ||
        offset + size > set.uiDataSize || !RowsSound(obj, rowsEnd, set.uiWidth, set.uiHeight))
      return KV_ERR_INVALID_DATA;
    last = offset;
    offset += size;
    ++count;
  }
  if (count != set.uiObjectCount || set.uiLastObject != last) return KV_ERR_INVALID_DATA;
  return KV_OK;
}

}  // namespace kv::detail
