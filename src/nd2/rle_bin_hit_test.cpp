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

// A rectangle of outline corners in frame coordinates: corner (X, Y) is
// the top-left point of pixel (X, Y).
struct GridWindow {
  int64_t left, top;
  uint64_t columns, rows;
};

// Every corner of the object's box: (W + 1) x (H + 1).
GridWindow BoxWindow(const SKvRleBinObject& obj) {
  return {obj.iLeft, obj.iTop, uint64_t(int64_t(obj.iRight) - obj.iLeft) + 2,
          uint64_t(int64_t(obj.iBottom) - obj.iTop) + 2};
}

// Builds the corner counts of the window into the caller's buffer (reused
// when large enough): cells touched by one to three pixels of the object
// inside its box keep their count, the others are 0. False when the grid
// cannot be had (past 32-bit sizes or out of memory; the buffer released).
bool BuildGrid(const SKvRleBinObject& obj, const GridWindow& w, uint8_t** buffer, uint32_t* bufferSize) {
  const uint64_t size = w.columns * w.rows;  // both below 2^33
  if (size <= *bufferSize && *buffer != nullptr) {
    std::memset(*buffer, 0, size);
  } else {
    KV_FreeAndNull(reinterpret_cast<void**>(buffer));
    *bufferSize = 0;
    if (size > UINT32_MAX) return false;
    *buffer = static_cast<uint8_t*>(KV_Alloc(KV_ALLOC_ZERO, size));
    if (*buffer == nullptr) return false;
    *bufferSize = static_cast<uint32_t>(size);
  }
  uint8_t* grid = *buffer;
  const int64_t right = w.left + int64_t(w.columns) - 1, bottom = w.top + int64_t(w.rows) - 1;
  ForEachObjectSpan(obj, [&](uint32_t y, uint32_t x, uint32_t length) {
    // A pixel touches corner rows y and y + 1 and columns x and x + 1.
    const int64_t py = y;
    if (py < obj.iTop || py > obj.iBottom || py + 1 < w.top || py > bottom) return;
    const int64_t from = std::max<int64_t>({int64_t(x), obj.iLeft, w.left - 1});
    const int64_t to = std::min<int64_t>({int64_t(x) + length - 1, obj.iRight, right});
    for (int64_t px = from; px <= to; ++px)
      for (int64_t cy = py; cy <= py + 1; ++cy)
        for (int64_t cx = px; cx <= px + 1; ++cx) {
          if (cy < w.top || cy > bottom || cx < w.left || cx > right) continue;
          uint8_t& cell = grid[uint64_t(cy - w.top) * w.columns + uint64_t(cx - w.left)];
          if (cell < 4) ++cell;
        }
  });
  for (uint64_t i = 0; i < size; ++i)
    if (grid[i] >= 4) grid[i] = 0;
  return true;
}

// The Chebyshev distance from (x, y) to the nearest outline corner of the
// window's grid.
double NearestCorner(const GridWindow& w, const uint8_t* grid, double x, double y) {
  double best = kNoOutline;
  for (uint64_t cy = 0; cy < w.rows; ++cy)
    for (uint64_t cx = 0; cx < w.columns; ++cx)
      if (grid[cy * w.columns + cx] != 0)
        best = std::min(best, std::max(std::fabs(y - double(w.top + int64_t(cy))),
                                       std::fabs(x - double(w.left + int64_t(cx)))));
  return best;
}

// The part of the box's corners nearer than tolerance to (x, y): corners
// farther away can never be picked, so the grid never grows past the pick's
// reach whatever the object's size.
bool PickWindow(const SKvRleBinObject& obj, double x, double y, double tolerance, GridWindow* w) {
  const GridWindow box = BoxWindow(obj);
  const int64_t left = std::max<int64_t>(box.left, int64_t(std::floor(x - tolerance)));
  const int64_t top = std::max<int64_t>(box.top, int64_t(std::floor(y - tolerance)));
  const int64_t right = std::min<int64_t>(box.left + int64_t(box.columns) - 1, int64_t(std::ceil(x + tolerance)));
  const int64_t bottom = std::min<int64_t>(box.top + int64_t(box.rows) - 1, int64_t(std::ceil(y + tolerance)));
  if (right < left || bottom < top) return false;
  *w = {left, top, uint64_t(right - left + 1), uint64_t(bottom - top + 1)};
  return true;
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
  BuildGrid(*obj, BoxWindow(*obj), buffer, bufferSize);
}

double KV_RleBinDistanceToOutline(double x, double y, const SKvRleBinObject* obj, uint8_t** buffer,
                                  uint32_t* bufferSize) {
  if (obj == nullptr || buffer == nullptr || bufferSize == nullptr || BoxEmpty(*obj)) return kNoOutline;
  const GridWindow w = BoxWindow(*obj);
  return BuildGrid(*obj, w, buffer, bufferSize) ? NearestCorner(w, *buffer, x, y) : kNoOutline;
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
    GridWindow w;
    if (BoxEmpty(obj) || !PickWindow(obj, x, y, tolerance, &w)) return true;
    const double d = BuildGrid(obj, w, &buffer, &bufferSize) ? NearestCorner(w, buffer, x, y) : kNoOutline;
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
