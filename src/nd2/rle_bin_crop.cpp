// Cropping a set to a rectangle: every object is cut to it and the pieces
// that fall apart are labelled into separate objects.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_edit.h"
#include "nd2/rle_bin_label.h"

using namespace kv::detail;

namespace {

struct CropRect {
  uint64_t left, top, right, bottom;  // right and bottom exclusive
};

// The spans of obj inside the rectangle, clipped, in row order (frame
// coordinates kept).
std::vector<SKvRleBinRun> ClippedRuns(const SKvRleBinObject& obj, const CropRect& rect) {
  std::vector<SKvRleBinRun> runs;
  ForEachObjectSpan(obj, [&](uint32_t y, uint32_t x, uint32_t length) {
    if (y < rect.top || y >= rect.bottom) return;
    const uint64_t from = std::max<uint64_t>(x, rect.left);
    const uint64_t to = std::min<uint64_t>(uint64_t(x) + length, rect.right);
    if (from < to) runs.push_back({0, y, uint32_t(from), uint32_t(to - from)});
  });
  std::sort(runs.begin(), runs.end(), [](const SKvRleBinRun& a, const SKvRleBinRun& b) {
    return a.uiY != b.uiY ? a.uiY < b.uiY : a.uiX < b.uiX;
  });
  return runs;
}

// Labels the runs into pieces (8-connectivity) over the rows they span.
int LabelPieces(std::vector<SKvRleBinRun>& runs) {
  const uint32_t top = runs.front().uiY;
  std::vector<SKvRleBinRowIndex> rows(uint64_t(runs.back().uiY) - top + 1, SKvRleBinRowIndex{0, 0});
  for (uint32_t i = 0; i < runs.size(); ++i) {
    SKvRleBinRowIndex& row = rows[runs[i].uiY - top];
    if (row.uiCount++ == 0) row.uiFirst = i;
  }
  const int rc = LabelIndexedRuns(runs.data(), static_cast<uint32_t>(runs.size()), rows.data(),
                                  static_cast<uint32_t>(rows.size()), 8);
  if (rc == KV_OK) SortRunsByLabel(runs.data(), runs.size());
  return rc;
}

// Appends the pieces of one object to the working set: the first keeps the
// object's identifier, the others take *nextId onwards; each gets the
// object's flags and caller bytes.
int AppendPieces(SKvRleBin* work, const SKvRleBinObject& obj, uint32_t sourceUserBytes,
                 const std::vector<SKvRleBinRun>& runs, uint32_t* nextId) {
  const uint64_t firstPiece = work->uiDataSize;
  const uint32_t pieces = work->uiObjectCount;
  const int rc = AppendRunsAsObjects(work, runs.data(), runs.size());
  if (rc != KV_OK) return rc;
  const uint32_t userBytes = std::min(sourceUserBytes, work->uiUserBytes);
  const uint8_t* userData = reinterpret_cast<const uint8_t*>(&obj) + obj.uiSize - sourceUserBytes;
  uint64_t offset = firstPiece;
  for (uint32_t i = pieces; i < work->uiObjectCount; ++i) {
    SKvRleBinObject& piece = *ObjectAtOffset(*work, offset);
    piece.uiId = i == pieces ? obj.uiId : (*nextId)++;
    piece.uiFlags = obj.uiFlags;
    if (userBytes > 0)
      std::memcpy(reinterpret_cast<uint8_t*>(&piece) + piece.uiSize - work->uiUserBytes, userData,
                  userBytes);
    offset += piece.uiSize;
  }
  return KV_OK;
}

int Crop(SKvRleBin* dst, const SKvRleBin* src, const CropRect& rect) {
  uint32_t nextId = LargestId(*src) + 1;
  SKvRleBin work;
  KV_RleBinInit(&work, dst->uiUserBytes, true);
  work.uiWidth = dst->uiWidth;
  work.uiHeight = dst->uiHeight;
  int rc = KV_OK;
  ForEachObject(*src, [&](const SKvRleBinObject& obj, uint32_t) {
    std::vector<SKvRleBinRun> runs = ClippedRuns(obj, rect);
    if (runs.empty()) return true;
    const uint32_t sourceUserBytes =
        obj.uiSize >= uint64_t(kRleObjectHeaderBytes) + src->uiUserBytes ? src->uiUserBytes : 0;
    rc = LabelPieces(runs);
    if (rc == KV_OK) rc = AppendPieces(&work, obj, sourceUserBytes, runs, &nextId);
    return rc == KV_OK;
  });
  if (rc == KV_OK) rc = KV_RleBinCopy(dst, &work);
  KV_RleBinFree(&work);
  return rc == KV_ERR_INVALID_DATA ? KV_ERR_NO_MEMORY : rc;
}

}  // namespace

int KV_RleBinCrop(SKvRleBin* dst, const SKvRleBin* src, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height) {
  if (dst == nullptr || src == nullptr) return KV_ERR_INVALID_DATA;
  // The pieces go into an object-form set whatever form dst had.
  if (!dst->bObjects) {
    const SKvRleBin format = *dst;
    KV_RleBinFree(dst);
    KV_RleBinInit(dst, format.uiUserBytes, true);
    KV_RleBinSetSize(dst, format.uiWidth, format.uiHeight);
  }
  const CropRect rect{x, y, uint64_t(x) + width, uint64_t(y) + height};
  try {
    return Crop(dst, src, rect);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}
