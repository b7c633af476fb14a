// Label images to objects through per-label run lists.

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_label_image.h"

using namespace kv::detail;

namespace {

// Run slots each label list starts with.
constexpr uint32_t kInitialRuns = 64;
// Bytes by which an object built through KV_RleBinAddRunToLabel grows at least.
constexpr uint32_t kObjectBlockStep = 4096;

// The runs a list really holds, and the rows they fall in (a new row at each
// change of y, as they arrive in row order).
uint32_t RunsOf(const SKvRleLabelRuns& list) {
  // uiRunCount is limited to the vector's size, so a count beyond the storage never reads past it.
  return static_cast<uint32_t>(std::min<uint64_t>(list.uiRunCount, list.vectRuns.size()));
}

uint32_t RowsOf(const SKvRleLabelRuns& list) {
  uint32_t rows = 0;
  for (uint32_t i = 0; i < RunsOf(list); ++i)
    if (i == 0 || list.vectRuns[i].uiY != list.vectRuns[i - 1].uiY) ++rows;
  return rows;
}

uint64_t ObjectBytes(const SKvRleLabelRuns& list, uint32_t userBytes) {
  // Caller bytes, the header, and 8 bytes for each span and each row header. Example: 5 runs over
  // 3 rows with 4 caller bytes take 4 + header + 64 bytes.
  return uint64_t(userBytes) + kRleObjectHeaderBytes + 8 * (uint64_t(RunsOf(list)) + RowsOf(list));
}

int AddRun(SKvRleLabelRuns& list, uint32_t y, uint32_t x, uint32_t length) {
  if (list.uiRunCount >= list.uiCapacity) {
    // When full, the list grows by uiGrowStep slots (at least 1). The new count is checked against
    // 32 bits before resizing.
    const uint64_t capacity = uint64_t(list.uiCapacity) + std::max(list.uiGrowStep, 1u);
    if (capacity > UINT32_MAX) return KV_ERR_NO_MEMORY;
    list.vectRuns.resize(capacity);
    list.uiCapacity = static_cast<uint32_t>(capacity);
  }
  // uiRowCount counts changes of y, so runs have to arrive row by row. A return to an earlier y
  // counts as a new row.
  if (y != list.uiLastY) {
    ++list.uiRowCount;
    list.uiLastY = y;
  }
  list.vectRuns[list.uiRunCount++] = {x, y, length};
  return KV_OK;
}

template <class T>
int Collect(SKvRleLabelCollector* collector, const SKvPicBuf* pic) {
  if (collector == nullptr || pic == nullptr) return KV_ERR_ARGUMENT;
  // The picture's rows must hold width elements of T before any is read.
  if (!PicRowsFit(*pic, pic->uiWidth, pic->uiHeight, sizeof(T))) return KV_ERR_INVALID_DATA;
  collector->uiWidth = pic->uiWidth;
  collector->uiHeight = pic->uiHeight;
  // There are labelCount + 1 lists. Value 0 goes into list 0, which the build skips.
  const uint64_t lists = collector->vectLabels.size();
  int rc = KV_OK;
  try {
    // Scanning stops after the row that failed. rc is also checked in the callback, so the rest of
    // that row adds no runs.
    for (uint32_t y = 0; y < pic->uiHeight && rc == KV_OK; ++y)
      ScanRow(PicRow<T>(*pic, y), pic->uiWidth, [](T v) { return uint32_t(v); },
              [&](uint32_t x, uint32_t length, uint32_t value) {
                // Values past the label count have no list: background.
                if (rc == KV_OK && value < lists) rc = AddRun(collector->vectLabels[value], y, x, length);
              });
  } catch (const std::bad_alloc&) {
    // Growth of a run vector can throw, and that failure is reported as no memory.
    rc = KV_ERR_NO_MEMORY;
  }
  return rc;
}

// Moves the caller bytes at the end of an object up to open room before them.
void OpenRoom(SKvRleBinObject* obj, uint32_t userBytes, uint64_t at, uint32_t bytes) {
  // at must be where the caller bytes start, the end of the rows. Moving them up opens bytes of
  // room at at. The block must already have space for uiSize + bytes.
  auto* base = reinterpret_cast<uint8_t*>(obj);
  std::memmove(base + at + bytes, base + at, userBytes);
  obj->uiSize += bytes;
}

}  // namespace

int KV_RleLabelCollectorInit(SKvRleLabelCollector* collector, uint32_t labelCount,
                             uint32_t initialRuns, uint32_t growStep) {
  if (collector == nullptr) return KV_ERR_ARGUMENT;
  // A label count of UINT32_MAX is refused.
  if (labelCount == UINT32_MAX) return KV_ERR_NO_MEMORY;
  try {
    SKvRleLabelRuns empty;
    empty.vectRuns.assign(initialRuns, SKvRleLabelRun{0, 0, 0});
    // uiLastY starts at 0xFFFFFFFF, so the first run at any smaller y opens a row.
    empty.uiLastY = 0xFFFFFFFFu;
    empty.uiRowCount = 0;
    empty.uiGrowStep = std::max(growStep, 1u);
    empty.uiCapacity = initialRuns;
    empty.uiRunCount = 0;
    collector->uiWidth = collector->uiHeight = 0;
    // Every label gets its own copy of the empty list, with the slots preassigned.
    collector->vectLabels.assign(uint64_t(labelCount) + 1, empty);
    return KV_OK;
  } catch (const std::bad_alloc&) {
    collector->vectLabels.clear();
    return KV_ERR_NO_MEMORY;
  } catch (const std::length_error&) {
    collector->vectLabels.clear();
    return KV_ERR_NO_MEMORY;
  }
}

int KV_RleLabelCollect8(SKvRleLabelCollector* collector, const SKvPicBuf* pic) {
  return Collect<uint8_t>(collector, pic);
}

int KV_RleLabelCollect16(SKvRleLabelCollector* collector, const SKvPicBuf* pic) {
  return Collect<uint16_t>(collector, pic);
}

int KV_RleLabelCollect32(SKvRleLabelCollector* collector, const SKvPicBuf* pic) {
  return Collect<uint32_t>(collector, pic);
}

uint8_t* KV_RleBinObjectFromRuns(const SKvRleLabelRuns* runs, SKvRleBinObject* out,
                                 uint32_t userBytes) {
  if (runs == nullptr || out == nullptr) return nullptr;
  // out must have room for ObjectBytes of these runs. uiId is not touched here, so the caller sets
  // it.
  const uint64_t size = ObjectBytes(*runs, userBytes);
  // The box starts from the empty-box values, and each run widens it with min and max. A label
  // with no runs keeps them and gets no rows.
  out->iLeft = out->iTop = kRleEmptyBoxLow;
  out->iRight = out->iBottom = kRleEmptyBoxHigh;
  out->uiSize = static_cast<uint32_t>(size);
  out->uiRowCount = RowsOf(*runs);
  out->uiLastRow = kRleObjectHeaderBytes;
  out->uiFlags = 0;
  auto* base = reinterpret_cast<uint8_t*>(out);
  uint64_t rowAt = 0, at = kRleObjectHeaderBytes;
  for (uint32_t i = 0; i < RunsOf(*runs); ++i) {
    const SKvRleLabelRun& run = runs->vectRuns[i];
    // A row header opens at each change of y, matching the count from RowsOf.
    if (i == 0 || run.uiY != runs->vectRuns[i - 1].uiY) {
      rowAt = at;
      *reinterpret_cast<SKvRleBinRow*>(base + at) = {run.uiY, 0};
      at += 8;
    }
    ++reinterpret_cast<SKvRleBinRow*>(base + rowAt)->uiSpanCount;
    *reinterpret_cast<SKvRleBinSpan*>(base + at) = {run.uiX, run.uiLength};
    at += 8;
    // uiLastRow follows the row being written and ends as the offset of the last row.
    out->uiLastRow = static_cast<uint32_t>(rowAt);
    out->iLeft = std::min(out->iLeft, static_cast<int32_t>(run.uiX));
    out->iTop = std::min(out->iTop, static_cast<int32_t>(run.uiY));
    out->iRight = std::max(out->iRight, static_cast<int32_t>(int64_t(run.uiX) + run.uiLength - 1));
    out->iBottom = std::max(out->iBottom, static_cast<int32_t>(run.uiY));
  }
  // The caller bytes after the rows are zeroed. The returned end is where the next object begins.
  std::memset(base + at, 0, userBytes);
  return base + size;
}

int KV_RleBinBuildFromCollector(const SKvRleLabelCollector* collector, SKvRleBin* set) {
  if (collector == nullptr || set == nullptr) return KV_ERR_ARGUMENT;
  ReleaseAllBuffers(set);
  set->bObjects = true;
  set->uiWidth = collector->uiWidth;
  set->uiHeight = collector->uiHeight;
  // All counts are cleared before the new block is set up.
  set->uiObjectCount = set->uiDataSize = set->uiLastObject = set->uiObjectCapacity = 0;
  set->uiRunCount = set->uiRunCapacity = 0;
  // List 0 is not built. Labels 1..n become objects whose ids equal their labels, including labels
  // with no pixels.
  const uint64_t labels = collector->vectLabels.empty() ? 0 : collector->vectLabels.size() - 1;
  uint64_t total = 0;
  for (uint64_t n = 1; n <= labels; ++n) total += ObjectBytes(collector->vectLabels[n], set->uiUserBytes);
  // All sizes and counts must fit the set's 32-bit fields.
  if (total > UINT32_MAX || labels > UINT32_MAX) return KV_ERR_NO_MEMORY;
  // One zeroed block of exactly the total size holds all objects.
  set->pObjects = static_cast<uint8_t*>(KV_Alloc(KV_ALLOC_ZERO, total));
  if (total > 0 && set->pObjects == nullptr) return KV_ERR_NO_MEMORY;
  uint8_t* at = set->pObjects;
  for (uint64_t n = 1; n <= labels; ++n) {
    auto* obj = reinterpret_cast<SKvRleBinObject*>(at);
    obj->uiId = static_cast<uint32_t>(n);
    // uiLastObject ends as the offset of the last object written.
    set->uiLastObject = static_cast<uint32_t>(at - set->pObjects);
    at = KV_RleBinObjectFromRuns(&collector->vectLabels[n], obj, set->uiUserBytes);
  }
  set->uiObjectCount = static_cast<uint32_t>(labels);
  set->uiDataSize = set->uiObjectCapacity = static_cast<uint32_t>(total);
  return KV_OK;
}

int KV_RleBinFromLabelImage(SKvRleBin* set, const SKvPicBuf* labels, uint32_t labelCount) {
  if (set == nullptr) return KV_OK;
  if (labels == nullptr) return KV_ERR_ARGUMENT;
  if (labels->uiBpc != 8 && labels->uiBpc != 16 && labels->uiBpc != 32) return KV_ERR_ARGUMENT;
  if (labels->uiComp != 1 || !PicRowsFit(*labels, labels->uiWidth, labels->uiHeight, labels->uiBpc / 8))
    return KV_ERR_INVALID_DATA;
  // Lists grow in steps of a quarter of the frame's area shared among the
  // labels, at least 64 runs.
  const uint64_t area = uint64_t(set->uiWidth) * set->uiHeight;
  // The step uses the set's current frame, not the picture. Example: a 1000 by 1000 frame with 10
  // labels gives 1000000 / 4 / 10 = 25000 runs. With no labels the step is 0, which collector init
  // raises to 1.
  const uint32_t step =
      labelCount > 0 ? static_cast<uint32_t>(std::clamp<uint64_t>(area / 4 / labelCount, 64, UINT32_MAX)) : 0;
  SKvRleLabelCollector collector;
  int rc = KV_RleLabelCollectorInit(&collector, labelCount, kInitialRuns, step);
  if (rc == KV_OK) {
    rc = labels->uiBpc == 8    ? KV_RleLabelCollect8(&collector, labels)
         : labels->uiBpc == 16 ? KV_RleLabelCollect16(&collector, labels)
                               : KV_RleLabelCollect32(&collector, labels);
  }
  // The set is rebuilt only after the whole picture has been collected.
  if (rc == KV_OK) rc = KV_RleBinBuildFromCollector(&collector, set);
  return rc;
}

SKvRleBinObject* KV_RleBinAddRunToLabel(SKvRleBinObject** objects, uint32_t* capacities,
                                        uint32_t label, uint32_t y, uint32_t x, uint32_t length,
                                        uint32_t userBytes) {
  if (objects == nullptr || capacities == nullptr) return nullptr;
  // objects[label] and capacities[label] are updated in place. A reallocation may move the object,
  // so callers must use the returned pointer or objects[label]. On failure the old object stays as
  // it was.
  SKvRleBinObject*& obj = objects[label];
  if (obj == nullptr) {
    // A new object holds the header, one row header and one span (16 bytes) plus caller bytes, in
    // a zeroed block of at least kObjectBlockStep bytes.
    const uint64_t size = uint64_t(userBytes) + kRleObjectHeaderBytes + 16;
    const uint64_t capacity = std::max<uint64_t>(kObjectBlockStep, size);
    if (capacity > UINT32_MAX) return nullptr;
    obj = static_cast<SKvRleBinObject*>(KV_Alloc(KV_ALLOC_ZERO, capacity));
    if (obj == nullptr) return nullptr;
    capacities[label] = static_cast<uint32_t>(capacity);
    *obj = {label, static_cast<int32_t>(x), static_cast<int32_t>(y),
            static_cast<int32_t>(int64_t(x) + length - 1), static_cast<int32_t>(y),
            static_cast<uint32_t>(size), 1, kRleObjectHeaderBytes, 0};
    auto* row = reinterpret_cast<SKvRleBinRow*>(obj + 1);
    *row = {y, 1};
    RowSpans(row)[0] = {x, length};
    return obj;
  }
  auto* lastRow = reinterpret_cast<SKvRleBinRow*>(reinterpret_cast<uint8_t*>(obj) + obj->uiLastRow);
  // A run at a new y opens a row (16 bytes: row header and span). A run at the same y adds an
  // 8-byte span to the last row.
  const bool newRow = obj->uiRowCount == 0 || lastRow->uiY != y;
  const uint32_t bytes = newRow ? 16 : 8;
  const uint64_t needed = uint64_t(obj->uiSize) + bytes;
  if (needed > capacities[label]) {
    // The block grows to what is needed, but by at least kObjectBlockStep bytes.
    const uint64_t capacity = std::max<uint64_t>(needed, uint64_t(capacities[label]) + kObjectBlockStep);
    void* grown = capacity > UINT32_MAX ? nullptr : KV_Realloc(obj, capacity, 0);
    if (grown == nullptr) return nullptr;
    obj = static_cast<SKvRleBinObject*>(grown);
    capacities[label] = static_cast<uint32_t>(capacity);
    // lastRow is recomputed because the reallocation may have moved the block.
    lastRow = reinterpret_cast<SKvRleBinRow*>(reinterpret_cast<uint8_t*>(obj) + obj->uiLastRow);
  }
  // rowEnd is the end of the rows, where the caller bytes begin.
  const uint64_t rowEnd = obj->uiRowCount == 0 ? kRleObjectHeaderBytes
                                               : obj->uiLastRow + RowBytes(lastRow->uiSpanCount);
  // OpenRoom shifts the caller bytes up and adds bytes to uiSize, leaving the gap at rowEnd for
  // the new words.
  OpenRoom(obj, userBytes, rowEnd, bytes);
  auto* words = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(obj) + rowEnd);
  if (newRow) {
    *words++ = y;
    *words++ = 1;
    obj->uiLastRow = static_cast<uint32_t>(rowEnd);
    ++obj->uiRowCount;
  } else {
    // lastRow lies before rowEnd, so it was not moved by OpenRoom.
    ++lastRow->uiSpanCount;
  }
  words[0] = x;
  words[1] = length;
  // The box is widened to cover the new run.
  obj->iLeft = std::min(obj->iLeft, static_cast<int32_t>(x));
  obj->iRight = std::max(obj->iRight, static_cast<int32_t>(int64_t(x) + length - 1));
  obj->iTop = std::min(obj->iTop, static_cast<int32_t>(y));
  obj->iBottom = std::max(obj->iBottom, static_cast<int32_t>(y));
  return obj;
}
