// Construction, navigation and name lookup of the lite-variant reader.

#include "base/lite_variant_reader.h"

#include <cstring>

#include "base/lite_variant_item.h"
#include "base/memory.h"
#include "base/result_codes.h"

using kv::detail::ItemStatus;
using kv::detail::LiteItem;
using kv::detail::NameKey;

namespace {

// Compares the name of the item at pos with key; false when the item's
// header does not fit before end.
bool NameAt(const uint8_t* data, uint64_t end, uint64_t pos, const NameKey& key, int* order) {
  // Only the header and name must fit before end; the value is not checked because only the name
  // is compared.
  if (pos >= end || end - pos < 2) return false;
  const uint32_t units = data[pos + 1];
  if (2 + 2 * uint64_t{units} > end - pos) return false;
  *order = kv::detail::CompareStoredName(data + pos + 2, units, key);
  return true;
}

}  // namespace

namespace kv::detail {

int LiteReaderAccess::Locate(CKvLiteVariantR& reader, LiteItem* item, bool convert) {
  return reader.LocateCurrentItem(item, convert);
}

const uint8_t* LiteReaderAccess::Bytes(const CKvLiteVariantR& reader) {
  return reader.Bytes();
}

// m_levels holds the positions of the entered level items, innermost last.
bool LiteReaderAccess::InnermostLevel(const CKvLiteVariantR& reader, uint64_t* start) {
  if (reader.m_levels.empty()) return false;
  *start = reader.m_levels.back();
  return true;
}

}  // namespace kv::detail

CKvLiteVariantR::CKvLiteVariantR() : CKvByteArray(1024) {}

CKvLiteVariantR::CKvLiteVariantR(const CKvLiteVariantR& other)
    : CKvByteArray(other), m_levels(other.m_levels) {}

CKvLiteVariantR& CKvLiteVariantR::operator=(const CKvLiteVariantR& other) {
  if (this != &other) {
    CKvByteArray::operator=(other);
    m_levels = other.m_levels;
  }
  return *this;
}

CKvLiteVariantR::~CKvLiteVariantR() = default;

// Existing data is freed and entered levels dropped, because their positions refer to the old
// data; a null data is accepted only with allocated 0.
int CKvLiteVariantR::Attach(void* data, uint64_t size, uint64_t allocated) {
  if ((!data && allocated > 0) || size > allocated) return KV_ERR_ARGUMENT;
  Free();
  m_data = data;
  m_size = size;
  m_allocated = allocated;
  m_currentOffset = 0;
  m_levels.clear();
  m_levels.shrink_to_fit();
  return KV_OK;
}

int CKvLiteVariantR::Rewind() {
  m_levels.clear();
  m_levels.shrink_to_fit();
  Seek(0);
  return KV_OK;
}

int CKvLiteVariantR::Clear() {
  Free();
  m_levels.clear();
  m_levels.shrink_to_fit();
  return KV_OK;
}

int CKvLiteVariantR::ConvertLegacyLevels() {
  return KV_ConvertLegacyLiteLevel(GetBuffer(0), GetSize(), 0);
}

// Children of the innermost level end where its table begins, at top level at the end of the data;
// false when that level no longer reads as a current level.
bool CKvLiteVariantR::RegionEnd(uint64_t* end, LiteItem* level) {
  if (m_levels.empty()) {
    *end = GetSize();
    return true;
  }
  if (kv::detail::ReadItem(Bytes(), GetSize(), m_levels.back(), level) != ItemStatus::kOk ||
      level->type != KV_LITE_LEVEL) {
    return false;
  }
  *end = level->pos + level->table;
  return true;
}

int CKvLiteVariantR::LocateCurrentItem(LiteItem* item, bool convert) {
  if (!GetData()) return KV_ERR_INVALID_DATA;
  const uint64_t pos = GetCurrentOffset();
  uint64_t end;
  LiteItem level;
  // A position at or past the table means the level has no more children.
  if (!RegionEnd(&end, &level) || pos >= end) return KV_ERR_INVALID_DATA;
  ItemStatus status = kv::detail::ReadItem(Bytes(), end, pos, item);
  if (status == ItemStatus::kLegacy) {
    if (!convert) return kv::detail::LiteReaderAccess::kLegacyItem;
    // Conversion rewrites the legacy tree rooted at offset 0; the region end is read again because
    // the enclosing level may have been rewritten.
    if (ConvertLegacyLevels() != KV_OK || !RegionEnd(&end, &level)) return KV_ERR_INVALID_DATA;
    status = kv::detail::ReadItem(Bytes(), end, pos, item);
  }
  return status == ItemStatus::kOk ? KV_OK : KV_ERR_INVALID_DATA;
}

bool CKvLiteVariantR::HasMoreItems() {
  const uint64_t pos = GetCurrentOffset();
  const uint64_t size = GetSize();
  // Fewer than 5 bytes hold no item worth reading.
  if (size < 5 || pos > size - 5) return false;
  uint64_t end;
  LiteItem level;
  return RegionEnd(&end, &level) && pos < end;
}

int CKvLiteVariantR::SkipItem() {
  if (!HasMoreItems()) return KV_ERR_INVALID_DATA;
  LiteItem item;
  if (LocateCurrentItem(&item, true) != KV_OK) return KV_ERR_INVALID_DATA;
  // A level's size covers its subtree and table, so one Seek skips it entirely.
  Seek(item.pos + item.size);
  return KV_OK;
}

int CKvLiteVariantR::EnterLevel(uint32_t* count) {
  if (m_levels.size() >= KV_LITE_MAX_DEPTH) return KV_ERR_INVALID_DATA;
  LiteItem item;
  if (LocateCurrentItem(&item, true) != KV_OK || item.type != KV_LITE_LEVEL)
    return KV_ERR_INVALID_DATA;
  try {
    // The level item itself is recorded, so LeaveLevel can return to it.
    m_levels.push_back(item.pos);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  Seek(item.pos + kv::detail::LevelHeaderSize(item.nameUnits));
  if (count) *count = item.count;
  return KV_OK;
}

int CKvLiteVariantR::LeaveLevel() {
  if (m_levels.empty()) return KV_OK;
  const uint64_t start = m_levels.back();
  m_levels.pop_back();
  if (m_levels.empty()) m_levels.shrink_to_fit();
  // Leaving puts the position back on the level item, not past it, so a caller continuing with the
  // next sibling must call SkipItem.
  Seek(start);
  return KV_OK;
}

int CKvLiteVariantR::FindItem(const wchar_t* name, uint64_t* offset) {
  uint64_t end;
  return Find(name, offset, &end);
}

int CKvLiteVariantR::Find(const wchar_t* name, uint64_t* offset, uint64_t* regionEnd) {
  if (!GetData()) return KV_ERR_INVALID_DATA;
  NameKey key;
  kv::detail::MakeNameKey(name, &key);
  const uint8_t* data = Bytes();
  const uint64_t size = GetSize();
  const uint64_t pos = GetCurrentOffset();
  uint64_t& end = *regionEnd;
  LiteItem level;
  if (!RegionEnd(&end, &level)) return KV_ERR_INVALID_DATA;

  // Fields are mostly read in stored order: try the item under the position.
  int order;
  // Fast path: the item under the position, with the same 5-byte minimum as HasMoreItems.
  if (size >= 5 && pos <= size - 5 && NameAt(data, end, pos, key, &order) && order == 0) {
    if (offset) *offset = pos;
    return KV_OK;
  }
  // The top level has no offsets table, so only the fast path can succeed there.
  if (m_levels.empty() || level.count == 0) return KV_ERR_INVALID_DATA;

  // Binary search of the sorted offsets table.
  auto probe = [&](uint32_t index, uint64_t* child, int* result) {
    return kv::detail::ChildPosition(data, level, index, child) &&
           NameAt(data, end, *child, key, result);
  };
  uint64_t child;
  uint32_t lo = 0;
  uint32_t hi = level.count - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (!probe(mid, &child, &order)) return KV_ERR_INVALID_DATA;
    if (order == 0) {
      if (offset) *offset = child;
      return KV_OK;
    }
    if (order > 0) {
      hi = mid;
    } else {
      // When hi is lo + 1, mid equals lo and stepping to lo + 1 keeps the loop moving; with count
      // 2 and a smaller stored name at index 0, lo becomes 1 and the loop ends.
      lo = lo == mid ? lo + 1 : mid;
    }
  }
  // Every hi below the last index was probed and found greater, so only an untried last index
  // needs this probe; with count 1 the loop is skipped and index 0 is probed here.
  if (lo == level.count - 1 && probe(lo, &child, &order) && order == 0) {
    if (offset) *offset = child;
    return KV_OK;
  }
  return KV_ERR_INVALID_DATA;
}

bool CKvLiteVariantR::HasItem(const wchar_t* name) {
  return FindItem(name, nullptr) == KV_OK;
}

int CKvLiteVariantR::EnterLevelByName(const wchar_t* name, uint32_t* count) {
  uint64_t offset;
  if (FindItem(name, &offset) != KV_OK) return KV_ERR_INVALID_DATA;
  Seek(offset);
  return EnterLevel(count);
}

// The name is read without checking the item's type or region and is cut to capacity - 1
// characters.
int CKvLiteVariantR::GetCurrentName(wchar_t* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0 || !GetData()) return KV_ERR_INVALID_DATA;
  const uint64_t pos = GetCurrentOffset();
  const uint64_t size = GetSize();
  if (pos >= size || size - pos < 2) return KV_ERR_INVALID_DATA;
  const uint32_t units = Bytes()[pos + 1];
  if (2 + 2 * uint64_t{units} > size - pos) return KV_ERR_INVALID_DATA;
  uint32_t n = 0;
  kv::detail::DecodeUtf16(Bytes() + pos + 2, units, [&](wchar_t c) {
    // One slot is kept for the terminator, so capacity 1 yields an empty name.
    if (n + 1 >= capacity) return false;
    buffer[n++] = c;
    return true;
  });
  buffer[n] = 0;
  return KV_OK;
}

int CKvLiteVariantR::CopyCurrentItemTo(CKvLiteVariantR& dst) {
  LiteItem item;
  if (LocateCurrentItem(&item, true) != KV_OK) return KV_ERR_INVALID_DATA;
  void* block = KV_Alloc(0, item.size);
  if (!block) return KV_ERR_NO_MEMORY;
  std::memcpy(block, Bytes() + item.pos, item.size);
  // Level offsets count from the level item, so the copied item stays valid at offset 0 of its own
  // block; Attach refuses only null data or size above allocated, neither possible here.
  dst.Attach(block, item.size, item.size);
  return KV_OK;
}
