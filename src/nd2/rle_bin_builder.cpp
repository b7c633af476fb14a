// Building single objects and appending objects to a set's block.

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"

namespace kv::detail {

namespace {
// Header size in 32-bit words (36 bytes, so 9); the builder's vector starts with this many zero
// words so that the header can later be written over the front of its data.
constexpr size_t kHeaderWords = kRleObjectHeaderBytes / 4;
}

// The box starts inverted, with left and top at the largest value and right and bottom at the
// smallest, so the first span sets all four through min and max; HasSpans relies on m_right still
// being INT64_MIN.
KvObjectBuilder::KvObjectBuilder()
    : m_words(kHeaderWords, 0),
      m_left(INT64_MAX),
      m_top(INT64_MAX),
      m_right(INT64_MIN),
      m_bottom(INT64_MIN) {}

// Closes the previous row, then pushes y and a span count of 0 that AddSpan increments. The header
// words come first, so an open row never starts at word 0, and 0 can mean "no open row".
void KvObjectBuilder::StartRow(uint32_t y) {
  CloseRow();
  m_row = m_words.size();
  m_words.push_back(y);
  m_words.push_back(0);
}

void KvObjectBuilder::AddSpan(uint32_t x, uint32_t length) {
  // Spans added before any StartRow, and empty spans, are ignored; an empty span would otherwise
  // put right at x - 1.
  if (m_row == 0 || length == 0) return;
  m_words.push_back(x);
  m_words.push_back(length);
  ++m_words[m_row + 1];
  // Boxes are signed: pieces of objects may lie left of or above the frame.
  const int64_t sx = static_cast<int32_t>(x);
  // The row's y is read back as signed, so a stored 0xFFFFFFFF counts as -1 in the box.
  const int64_t sy = static_cast<int32_t>(m_words[m_row]);
  m_left = std::min(m_left, sx);
  // Inclusive right edge, for example x 5 and length 3 give 7; x -2 and length 4 give 1.
  m_right = std::max(m_right, sx + length - 1);
  m_top = std::min(m_top, sy);
  m_bottom = std::max(m_bottom, sy);
}

bool KvObjectBuilder::HasSpans() const { return m_right != INT64_MIN; }

void KvObjectBuilder::CloseRow() {
  if (m_row == 0) return;
  // A row that got no spans is cut back to its y word; a kept row is counted and remembered as the
  // last row.
  if (m_words[m_row + 1] == 0) {
    m_words.resize(m_row);
  } else {
    m_lastRow = m_row;
    ++m_rows;
  }
  m_row = 0;
}

const SKvRleBinObject* KvObjectBuilder::View(uint32_t id, uint32_t flags) {
  CloseRow();
  // Byte size of header plus rows, computed in 64 bits so that sizes past 32 bits are refused
  // instead of wrapping.
  const uint64_t size = uint64_t(m_words.size()) * 4;
  if (size > UINT32_MAX) return nullptr;
  auto* obj = reinterpret_cast<SKvRleBinObject*>(m_words.data());
  obj->uiId = id;
  if (HasSpans()) {
    // Left and right are clamped because sx + length - 1 can pass INT32_MAX (x 0x7FFFFFFF, length
    // 2 gives 2^31); top and bottom come from 32-bit values and need no clamp.
    obj->iLeft = static_cast<int32_t>(std::clamp<int64_t>(m_left, INT32_MIN, INT32_MAX));
    obj->iTop = static_cast<int32_t>(m_top);
    obj->iRight = static_cast<int32_t>(std::clamp<int64_t>(m_right, INT32_MIN, INT32_MAX));
    obj->iBottom = static_cast<int32_t>(m_bottom);
  } else {
    obj->iLeft = obj->iTop = kRleEmptyBoxLow;
    obj->iRight = obj->iBottom = kRleEmptyBoxHigh;
  }
  obj->uiSize = static_cast<uint32_t>(size);
  obj->uiRowCount = m_rows;
  // Byte offset of the last kept row; with no rows it points just past the header.
  obj->uiLastRow = m_rows > 0 ? static_cast<uint32_t>(m_lastRow * 4) : kRleObjectHeaderBytes;
  obj->uiFlags = flags;
  return obj;
}

SKvRleBinObject* KvObjectBuilder::Finish(uint32_t id, uint32_t flags, const SKvRleBinObject* box) {
  const SKvRleBinObject* view = View(id, flags);
  if (view == nullptr) return nullptr;
  auto* obj = static_cast<SKvRleBinObject*>(KV_Alloc(0, view->uiSize));
  if (obj == nullptr) return nullptr;
  // The copy is exactly uiSize bytes; a given box then replaces only the four box fields.
  std::memcpy(obj, view, view->uiSize);
  if (box != nullptr) {
    obj->iLeft = box->iLeft;
    obj->iTop = box->iTop;
    obj->iRight = box->iRight;
    obj->iBottom = box->iBottom;
  }
  return obj;
}

int GrowObjectBlock(SKvRleBin* set, uint64_t needed, uint64_t step) {
  // A set without a block is always allocated, even when the capacity already looks large enough.
  if (needed <= set->uiObjectCapacity && set->pObjects != nullptr) return KV_OK;
  if (needed > UINT32_MAX) return KV_ERR_NO_MEMORY;
  // For example, capacity 1000, step 500 and needed 1200 give 1500; the result is capped at
  // UINT32_MAX.
  const uint64_t capacity = std::min<uint64_t>(
      std::max<uint64_t>(needed, uint64_t(set->uiObjectCapacity) + step), UINT32_MAX);
  void* block = KV_Realloc(set->pObjects, capacity, 0);
  if (block == nullptr) return KV_ERR_NO_MEMORY;
  set->pObjects = static_cast<uint8_t*>(block);
  set->uiObjectCapacity = static_cast<uint32_t>(capacity);
  return KV_OK;
}

int AppendObjectCopy(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t id, bool grow,
                     SKvRleBinObject** out) {
  const uint32_t size = obj->uiSize;
  if (size < kRleObjectHeaderBytes || size % 4 != 0) return KV_ERR_INVALID_DATA;
  const uint64_t end = uint64_t(set->uiDataSize) + size;
  // The object may lie in the set's own block, which growing may move.
  KvBlockPtr<uint8_t> own;
  const auto* src = reinterpret_cast<const uint8_t*>(obj);
  // Realloc may move the set's block, which would leave obj dangling, so a source inside the
  // stored data is first copied aside; own frees that copy on return.
  if (set->pObjects != nullptr && src >= set->pObjects && src < set->pObjects + set->uiDataSize) {
    own.reset(static_cast<uint8_t*>(KV_Alloc(0, size)));
    if (!own) return KV_ERR_NO_MEMORY;
    std::memcpy(own.get(), src, size);
    src = own.get();
  }
  if (grow) {
    // Stepping by half the current capacity makes repeated appends grow the block geometrically.
    const int rc = GrowObjectBlock(set, end, set->uiObjectCapacity / 2);
    if (rc != KV_OK) return rc;
  } else if (end > set->uiObjectCapacity || set->pObjects == nullptr) {
    return KV_ERR_INVALID_DATA;
  }
  auto* dst = ObjectAtOffset(*set, set->uiDataSize);
  std::memcpy(dst, src, size);
  dst->uiId = id;
  // The new object starts at the old data size.
  set->uiLastObject = set->uiDataSize;
  set->uiDataSize = static_cast<uint32_t>(end);
  ++set->uiObjectCount;
  if (out != nullptr) *out = dst;
  return KV_OK;
}

void ReleaseAllBuffers(SKvRleBin* set) {
  KV_FreeAndNull(reinterpret_cast<void**>(&set->pObjects));
  KV_FreeAndNull(reinterpret_cast<void**>(&set->pRuns));
  KV_FreeAndNull(reinterpret_cast<void**>(&set->pRowIndex));
}

uint32_t LargestId(const SKvRleBin& set) {
  uint32_t largest = 0;
  // The callback always returns true, so every object is visited; an empty or run-form set gives
  // 0.
  ForEachObject(set, [&](const SKvRleBinObject& obj, uint32_t) {
    largest = std::max(largest, obj.uiId);
    return true;
  });
  return largest;
}

}  // namespace kv::detail
