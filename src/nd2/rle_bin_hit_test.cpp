// Which object lies under a pixel, and which outline is nearest to a point.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_paint.h"

using namespace kv::detail;

namespace {

constexpr double kNoOutline = 1e10;
constexpr double kPickPixels = 10.0;

bool BoxEmpty(const SKvRleBinObject& obj) { return obj.iRight < obj.iLeft || obj.iBottom < obj.iTop; }

// Rows are found by their y (rows come in increasing y), so objects that
// leave out rows without pixels answer as well as labelled ones.
bool Contains(const SKvRleBinObject& obj, int32_t x, int32_t y) {
  if (x < obj.iLeft || x > obj.iRight || y < obj.iTop || y > obj.iBottom || x < 0 || y < 0)
    return false;
  bool inside = false;
  ForEachObjectRow(obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
    if (row.uiY < uint32_t(y)) return true;
    if (row.uiY == uint32_t(y))
      for (uint32_t s = 0; s < row.uiSpanCount && !inside; ++s)
        inside = spans[s].uiX <= uint32_t(x) && uint64_t(x) < uint64_t(spans[s].uiX) + spans[s].uiLength;
    return false;
  });
  return inside;
}

void Report(SKvRleBinObject& obj, uint32_t index, uint32_t* outIndex, SKvRleBinObject** outObject) {
  if (outIndex != nullptr) *outIndex = index;
  if (outObject != nullptr) *outObject = &obj;
}

// The Chebyshev distance from (x, y) to the nearest non-zero cell of the
// object's grid.
double NearestCorner(const SKvRleBinObject& obj, const uint8_t* grid, double x, double y) {
  const uint64_t columns = uint64_t(int64_t(obj.iRight) - obj.iLeft) + 2;
  const uint64_t rows = uint64_t(int64_t(obj.iBottom) - obj.iTop) + 2;
  const double px = x - obj.iLeft, py = y - obj.iTop;
  double best = kNoOutline;
  for (uint64_t cy = 0; cy < rows; ++cy)
    for (uint64_t cx = 0; cx < columns; ++cx)
      if (grid[cy * columns + cx] != 0)
        best = std::min(best, std::max(std::fabs(py - double(cy)), std::fabs(px - double(cx))));
  return best;
}

// The grid of the object in *buffer, or null when it has none.
const uint8_t* BuildGrid(const SKvRleBinObject& obj, uint8_t** buffer, uint32_t* bufferSize) {
  if (BoxEmpty(obj)) return nullptr;
  KV_RleBinCornerGrid(&obj, buffer, bufferSize);
  return *buffer;
}

}  // namespace

bool KV_RleBinObjectHitTest(const SKvRleBinObject* obj, int32_t x, int32_t y) {
  return obj != nullptr && Contains(*obj, x, y);
}

bool KV_RleBinHitTest(const SKvRleBin* set, int32_t x, int32_t y, uint32_t* outIndex,
                      SKvRleBinObject** outObject) {
  if (set == nullptr) return false;
  bool found = false, priority = false;
  ForEachObject(*set, [&](SKvRleBinObject& obj, uint32_t i) {
    if ((obj.uiFlags & KV_RLEBIN_HIDDEN) != 0) return true;
    const bool isPriority = (obj.uiFlags & KV_RLEBIN_PRIORITY) != 0;
    if (found && !isPriority) return true;
    if (!Contains(obj, x, y)) return true;
    Report(obj, i, outIndex, outObject);
    found = true;
    priority = isPriority;
    return !priority;
  });
  return found;
}

bool KV_RleBinHitTestFirst(const SKvRleBin* set, int32_t x, int32_t y, uint32_t* outIndex,
                           SKvRleBinObject** outObject) {
  if (set == nullptr) return false;
  bool found = false;
  ForEachObject(*set, [&](SKvRleBinObject& obj, uint32_t i) {
    if (!Contains(obj, x, y)) return true;
    Report(obj, i, outIndex, outObject);
    found = true;
    return false;
  });
  return found;
}

void KV_RleBinCornerGrid(const SKvRleBinObject* obj, uint8_t** buffer, uint32_t* bufferSize) {
  if (obj == nullptr || buffer == nullptr || bufferSize == nullptr || BoxEmpty(*obj)) return;
  const uint64_t columns = uint64_t(int64_t(obj->iRight) - obj->iLeft) + 2;
  const uint64_t rows = uint64_t(int64_t(obj->iBottom) - obj->iTop) + 2;
  const uint64_t size = columns * rows;  // both below 2^33: no overflow
  if (size <= *bufferSize && *buffer != nullptr) {
    std::memset(*buffer, 0, size);
  } else {
    KV_FreeAndNull(reinterpret_cast<void**>(buffer));
    *bufferSize = 0;
    if (size > UINT32_MAX) return;
    *buffer = static_cast<uint8_t*>(KV_Alloc(KV_ALLOC_ZERO, size));
    if (*buffer == nullptr) return;
    *bufferSize = static_cast<uint32_t>(size);
  }
  uint8_t* grid = *buffer;
  ForEachObjectSpan(*obj, [&](uint32_t y, uint32_t x, uint32_t length) {
    // Only pixels inside the box have cells.
    const int64_t cy = int64_t(y) - obj->iTop;
    if (cy < 0 || cy >= int64_t(rows) - 1) return;
    const int64_t from = std::max<int64_t>(int64_t(x), obj->iLeft);
    const int64_t to = std::min<int64_t>(int64_t(x) + length - 1, obj->iRight);
    for (int64_t px = from; px <= to; ++px) {
      uint8_t* cell = grid + uint64_t(cy) * columns + uint64_t(px - obj->iLeft);
      for (uint8_t* c : {cell, cell + 1, cell + columns, cell + columns + 1})
        if (*c < 4) ++*c;
    }
  });
  for (uint64_t i = 0; i < size; ++i)
    if (grid[i] >= 4) grid[i] = 0;
}

double KV_RleBinDistanceToOutline(double x, double y, const SKvRleBinObject* obj, uint8_t** buffer,
                                  uint32_t* bufferSize) {
  if (obj == nullptr || buffer == nullptr || bufferSize == nullptr) return kNoOutline;
  const uint8_t* grid = BuildGrid(*obj, buffer, bufferSize);
  return grid == nullptr ? kNoOutline : NearestCorner(*obj, grid, x, y);
}

bool KV_RleBinPickNearest(const SKvRleBin* set, uint32_t* outIndex, SKvRleBinObject** outObject,
                          double* outDistance, double x, double y, double zoom) {
  if (set == nullptr || !(zoom > 0.00001) || set->uiObjectCount == 0) return false;
  // Points beyond 32-bit coordinates are near no object.
  if (!(std::fabs(x) < 2147483648.0) || !(std::fabs(y) < 2147483648.0)) return false;
  const double tolerance = kPickPixels / zoom;
  const int64_t margin = static_cast<int64_t>(std::ceil(kPickPixels / zoom));
  const int64_t xi = static_cast<int64_t>(x), yi = static_cast<int64_t>(y);
  double best = tolerance;
  bool found = false;
  uint8_t* buffer = nullptr;
  uint32_t bufferSize = 0;
  ForEachObject(*set, [&](SKvRleBinObject& obj, uint32_t i) {
    if ((obj.uiFlags & KV_RLEBIN_HIDDEN) != 0) return true;
    if (yi < obj.iTop - margin || yi > obj.iBottom + margin || xi < obj.iLeft - margin ||
        xi > obj.iRight + margin)
      return true;
    const uint8_t* grid = BuildGrid(obj, &buffer, &bufferSize);
    const double d = grid == nullptr ? kNoOutline : NearestCorner(obj, grid, x, y);
    if (d < best) {
      best = d;
      Report(obj, i, outIndex, outObject);
      found = true;
    }
    return true;
  });
  KV_Free(buffer);
  if (found && outDistance != nullptr) *outDistance = best;
  return found;
}
