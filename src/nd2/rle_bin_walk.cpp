// Walking the objects of a set and the rows of an object.

#include "base/result_codes.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_detail.h"

using namespace kv::detail;

SKvRleBinObject* KV_RleBinNextObject(const SKvRleBin* set, const SKvRleBinObject* obj) {
  if (set == nullptr || !set->bObjects || set->pObjects == nullptr || set->uiObjectCount == 0)
    return nullptr;
  // Objects lie back to back in pObjects, and each one starts uiSize bytes after the previous one.
  // A null obj starts the walk at offset 0.
  uint64_t next = 0;
  if (obj != nullptr) {
    const uint64_t offset = reinterpret_cast<const uint8_t*>(obj) - set->pObjects;
    // The last object ends the walk. A size below the header would not move past the header, so
    // such an object ends it too.
    if (offset == set->uiLastObject || obj->uiSize < kRleObjectHeaderBytes) return nullptr;
    next = offset + obj->uiSize;
  }
  // A whole header must fit before the end of the data in use.
  if (next + kRleObjectHeaderBytes > set->uiDataSize) return nullptr;
  return ObjectAtOffset(*set, next);
}

SKvRleBinObject* KV_RleBinObjectAt(const SKvRleBin* set, uint32_t index) {
  if (set == nullptr) return nullptr;
  SKvRleBinObject* found = nullptr;
  ForEachObject(*set, [&](SKvRleBinObject& obj, uint32_t i) {
    if (i == index) found = &obj;
    // The walk stops once index is reached. An index past the count leaves found null.
    return i < index;
  });
  return found;
}

SKvRleBinObject* KV_RleBinFindNextObject(const SKvRleBin* set, const SKvRleBinObject* after,
                                         uint32_t id) {
  // The search starts after the given object, so passing a found object continues to later objects
  // with the same id.
  for (SKvRleBinObject* obj = KV_RleBinNextObject(set, after); obj != nullptr;
       obj = KV_RleBinNextObject(set, obj))
    if (obj->uiId == id) return obj;
  return nullptr;
}

SKvRleBinObject* KV_RleBinFindObject(const SKvRleBin* set, uint32_t id) {
  return KV_RleBinFindNextObject(set, nullptr, id);
}

void* KV_RleBinObjectUserData(const SKvRleBin* set, uint32_t id) {
  if (set == nullptr || set->uiUserBytes == 0) return nullptr;
  SKvRleBinObject* obj = KV_RleBinFindObject(set, id);
  // The caller bytes are the last uiUserBytes of an object. Only the first object with the id is
  // used, and one too small to hold the header plus those bytes gives null.
  if (obj == nullptr || uint64_t(obj->uiSize) < uint64_t(kRleObjectHeaderBytes) + set->uiUserBytes)
    return nullptr;
  return reinterpret_cast<uint8_t*>(obj) + (obj->uiSize - set->uiUserBytes);
}

SKvRleBinRow* KV_RleBinNextRow(const SKvRleBinObject* obj, const SKvRleBinRow* row) {
  if (obj == nullptr || obj->uiRowCount == 0) return nullptr;
  auto* base = reinterpret_cast<uint8_t*>(const_cast<SKvRleBinObject*>(obj));
  uint64_t next = kRleObjectHeaderBytes;
  if (row != nullptr) {
    const uint64_t offset = reinterpret_cast<const uint8_t*>(row) - base;
    if (offset == obj->uiLastRow) return nullptr;
    // Rows follow the header one after another, and each row's size comes from its span count
    // through RowBytes.
    next = offset + RowBytes(row->uiSpanCount);
  }
  // The 8-byte row header (y and span count) must lie within the object.
  if (next + 8 > obj->uiSize) return nullptr;
  return reinterpret_cast<SKvRleBinRow*>(base + next);
}

uint8_t* KV_RleBinObjectEnd(const SKvRleBinObject* obj) {
  if (obj == nullptr) return nullptr;
  return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(obj)) + obj->uiSize;
}

uint32_t KV_RleBinObjectRunCount(const SKvRleBinObject* obj) {
  if (obj == nullptr) return 0;
  uint64_t count = 0;
  ForEachObjectRow(*obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan*) {
    count += row.uiSpanCount;
    return true;
  });
  // The count is summed in 64 bits and saturates at UINT32_MAX.
  return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

bool KV_RleBinObjectIsRect(const SKvRleBinObject* obj) {
  // A set NOT_RECT flag, or no rows at all, answers false without walking the rows.
  if (obj == nullptr || (obj->uiFlags & KV_RLEBIN_NOT_RECT) != 0 || obj->uiRowCount == 0)
    return false;
  bool rect = true;
  uint32_t rows = 0;
  const SKvRleBinRow* previous = nullptr;
  ForEachObjectRow(*obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
    ++rows;
    if (row.uiSpanCount != 1) {
      rect = false;
    } else if (previous != nullptr) {
      const SKvRleBinSpan& above = RowSpans(previous)[0];
      // Each row must hold a single span equal to the row above, at exactly the next y, so any gap
      // in y also breaks it.
      rect = spans[0] == above && uint64_t(row.uiY) == uint64_t(previous->uiY) + 1;
    }
    previous = &row;
    return rect;
  });
  // rows equals uiRowCount only when the walk visited every row the header declares.
  return rect && rows == obj->uiRowCount;
}

int KV_RleBinCopyFlags(SKvRleBinObject* dst, const SKvRleBinObject* src) {
  if (dst == nullptr || src == nullptr) return KV_ERR_ARGUMENT;
  dst->uiFlags = src->uiFlags;
  return KV_OK;
}

bool operator==(const SKvRleBinSpan& a, const SKvRleBinSpan& b) {
  return a.uiX == b.uiX && a.uiLength == b.uiLength;
}

bool operator!=(const SKvRleBinSpan& a, const SKvRleBinSpan& b) { return !(a == b); }

bool operator<(const SKvRleBinSpan& a, const SKvRleBinSpan& b) {
  // Orders by x, then by length.
  return a.uiX != b.uiX ? a.uiX < b.uiX : a.uiLength < b.uiLength;
}

bool KV_RleBinSpansOverlap(const SKvRleBinSpan& a, const SKvRleBinSpan& b) {
  // The ends are computed in 64 bits, so a span reaching 2^32 does not wrap. Spans that only touch
  // do not overlap.
  const uint64_t aEnd = uint64_t(a.uiX) + a.uiLength;
  const uint64_t bEnd = uint64_t(b.uiX) + b.uiLength;
  return a.uiX < bEnd && b.uiX < aEnd;
}
