// Adding objects to a set and copying objects between sets.

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_edit.h"

using namespace kv::detail;

namespace {

// Null set or object gives the argument error; a run-form set gives -9.
int CheckAdd(const SKvRleBin* set, const SKvRleBinObject* obj) {
  if (set == nullptr || obj == nullptr) return KV_ERR_ARGUMENT;
  return set->bObjects ? KV_OK : KV_ERR_INVALID_DATA;
}

int AddWithId(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t id, uint32_t* outIndex,
              SKvRleBinObject** out) {
  // The count before appending is the new object's position; outIndex is only written on success.
  const uint32_t position = set->uiObjectCount;
  const int rc = AppendObjectCopy(set, obj, id, true, out);
  if (rc == KV_OK && outIndex != nullptr) *outIndex = position;
  return rc;
}

bool InsideFrame(const SKvRleBinObject& obj, const SKvRleBin& set) {
  // The comparisons are made in 64 bits, so a negative box edge or a frame wider than INT32_MAX
  // compares correctly.
  return obj.iLeft >= 0 && obj.iTop >= 0 && int64_t(obj.iRight) < int64_t(set.uiWidth) &&
         int64_t(obj.iBottom) < int64_t(set.uiHeight);
}

bool OutsideFrame(const SKvRleBinObject& obj, const SKvRleBin& set) {
  return int64_t(obj.iLeft) >= int64_t(set.uiWidth) || int64_t(obj.iTop) >= int64_t(set.uiHeight) ||
         obj.iRight < 0 || obj.iBottom < 0;
}

// Copies of the objects of src that pass keep, appended to dst with the id
// id(object). Walks by offset: dst may be src, whose block moves as it grows.
template <class Keep, class Id>
int CopyObjects(SKvRleBin* dst, const SKvRleBin* src, Keep&& keep, Id&& id) {
  // Count and data size are read once: when dst is src, objects appended during the walk are not
  // visited, and offsets stay valid when the block moves.
  const uint32_t count = src->uiObjectCount;
  const uint64_t dataSize = src->uiDataSize;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < count && offset + kRleObjectHeaderBytes <= dataSize; ++i) {
    const SKvRleBinObject* obj = ObjectAtOffset(*src, offset);
    const uint32_t size = obj->uiSize;
    // The walk stops at the first object whose size is too small or runs past the data.
    if (size < kRleObjectHeaderBytes || offset + size > dataSize) break;
    if (keep(*obj)) {
      const int rc = AppendObjectCopy(dst, obj, id(*obj), true, nullptr);
      if (rc != KV_OK) return rc;
    }
    offset += size;
  }
  return KV_OK;
}

}  // namespace

int KV_RleBinAddObject(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex) {
  if (const int rc = CheckAdd(set, obj); rc != KV_OK) return rc;
  return AddWithId(set, obj, obj->uiId, outIndex, nullptr);
}

int KV_RleBinAppendObject(SKvRleBin* set, const SKvRleBinObject* obj, SKvRleBinObject** out) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  // A null set gives the argument error, but a null object gives -9; the block is not grown, so
  // room must be reserved beforehand.
  if (obj == nullptr || !set->bObjects) return KV_ERR_INVALID_DATA;
  return AppendObjectCopy(set, obj, obj->uiId, false, out);
}

int KV_RleBinAddObjectNewIdPtr(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex,
                               SKvRleBinObject** out) {
  if (const int rc = CheckAdd(set, obj); rc != KV_OK) return rc;
  // The largest identifier plus 1, so 1 in an empty set; each call scans every object of the set.
  return AddWithId(set, obj, LargestId(*set) + 1, outIndex, out);
}

int KV_RleBinAddObjectNewId(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex) {
  return KV_RleBinAddObjectNewIdPtr(set, obj, outIndex, nullptr);
}

int KV_RleBinAddObjectClipped(SKvRleBin* set, const SKvRleBinObject* obj, bool keepId,
                              SKvRleBinObject** out) {
  if (const int rc = CheckAdd(set, obj); rc != KV_OK) return rc;
  // Objects without rows or with an inverted box add nothing and still return 0.
  if (obj->uiSize == 0 || obj->uiRowCount == 0 || obj->iRight < obj->iLeft || obj->iBottom < obj->iTop)
    return KV_OK;
  if (OutsideFrame(*obj, *set)) return KV_OK;
  // The new object itself is reported, also when its identifier occurs
  // earlier in the set.
  const uint32_t id = keepId ? obj->uiId : LargestId(*set) + 1;
  // An object wholly inside the frame is copied as it is, caller bytes included.
  if (InsideFrame(*obj, *set)) return AddWithId(set, obj, id, nullptr, out);
  try {
    // Coordinates are signed here: the parts left of and above the frame go.
    KvObjectBuilder piece;
    ForEachObjectRow(*obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
      const int64_t y = static_cast<int32_t>(row.uiY);
      // The first row at or below the frame's height ends the walk; rows above the frame are
      // skipped.
      if (y >= int64_t(set->uiHeight)) return false;
      if (y < 0) return true;
      piece.StartRow(row.uiY);
      for (uint32_t s = 0; s < row.uiSpanCount; ++s) {
        // The span is clipped to columns 0 .. width - 1; for example x -3, length 5 and width 100
        // give from 0 and to 1, so a span of 2 at 0.
        const int64_t from = std::max<int64_t>(static_cast<int32_t>(spans[s].uiX), 0);
        const int64_t to = std::min<int64_t>(int64_t(static_cast<int32_t>(spans[s].uiX)) +
                                                 spans[s].uiLength - 1,
                                             int64_t(set->uiWidth) - 1);
        if (from <= to) piece.AddSpan(uint32_t(from), uint32_t(to - from + 1));
      }
      return true;
    });
    if (!piece.HasSpans()) return KV_OK;
    const SKvRleBinObject* view = piece.View(id, obj->uiFlags);
    // View fails only past 32-bit sizes; that case is reported as out of memory.
    if (view == nullptr) return KV_ERR_NO_MEMORY;
    // The builder's buffer is appended directly; it carries no caller bytes.
    return AppendObjectCopy(set, view, id, true, out);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}

int KV_RleBinCopyObjectsExcept(SKvRleBin* dst, const SKvRleBin* src, const uint32_t* ids,
                               uint32_t idCount) {
  // Null sets and run-form sets are not errors here; nothing is copied and 0 is returned.
  if (dst == nullptr || src == nullptr || !dst->bObjects || !src->bObjects) return KV_OK;
  if (idCount > 0 && ids == nullptr) return KV_ERR_ARGUMENT;
  return CopyObjects(
      dst, src,
      [&](const SKvRleBinObject& obj) { return std::find(ids, ids + idCount, obj.uiId) == ids + idCount; },
      [](const SKvRleBinObject& obj) { return obj.uiId; });
}

int KV_RleBinCopyObjectsByFlags(SKvRleBin* dst, const SKvRleBin* src, uint32_t value, uint32_t mask) {
  if (dst == nullptr || src == nullptr) return KV_ERR_ARGUMENT;
  if (!dst->bObjects || !src->bObjects) return KV_ERR_INVALID_DATA;
  // Counted from dst's largest identifier before any copy, so copies get consecutive new
  // identifiers, 1 onward in an empty dst.
  uint32_t next = LargestId(*dst);
  return CopyObjects(
      dst, src, [&](const SKvRleBinObject& obj) { return (obj.uiFlags & mask) == value; },
      [&](const SKvRleBinObject&) { return ++next; });
}
