#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/lite_variant_format.h"

class CKvVariant;
namespace kv::detail {
struct LiteItem;
struct LiteReaderAccess;
}  // namespace kv::detail

// Reads a lite-variant document held in its byte array. Records are read by
// entering their level by name and fetching each field by name with a
// default: the item under the read position is tried first (fields are
// usually read in stored order), then the level's sorted offsets table.
//
// The data may come from a damaged or hostile file: every offset, length and
// count is checked against the enclosing item and the end of the data before
// use, nesting is capped at KV_LITE_MAX_DEPTH, and anything that does not fit
// reads as absent (-9 or the caller's default). Legacy levels are rewritten
// into the current form in place on first contact.
class CKvLiteVariantR : public virtual CKvByteArray {
 public:
  CKvLiteVariantR();
  CKvLiteVariantR(const CKvLiteVariantR& other);
  CKvLiteVariantR& operator=(const CKvLiteVariantR& other);
  virtual ~CKvLiteVariantR();

  // Takes data (from KV_Alloc/KV_Realloc) as the reader's block.
  int Attach(void* data, uint64_t size, uint64_t allocated);
  int Rewind();
  int Clear();
  int ConvertLegacyLevels();

  bool HasMoreItems();
  int SkipItem();
  int EnterLevel(uint32_t* count);
  int LeaveLevel();
  int FindItem(const wchar_t* name, uint64_t* offset);
  bool HasItem(const wchar_t* name);
  int EnterLevelByName(const wchar_t* name, uint32_t* count);
  // The name of the item at the read position, at most capacity - 1
  // characters and a terminating 0.
  int GetCurrentName(wchar_t* buffer, uint32_t capacity);

  bool GetBool(const wchar_t* name, bool defaultValue);
  int32_t GetInt32(const wchar_t* name, int32_t defaultValue);
  uint32_t GetUInt32(const wchar_t* name, uint32_t defaultValue);
  uint64_t GetUInt64(const wchar_t* name, uint64_t defaultValue);
  double GetDouble(const wchar_t* name, double defaultValue);
  // Pointer to the UTF-16 text inside the data (not aligned: read it bytewise).
  const void* GetStringPtr(const wchar_t* name, const void* defaultValue);
  CKvStringW& GetString(CKvStringW& out, const wchar_t* name, const wchar_t* defaultValue);
  // Copies min(stored, bufferSize) bytes.
  int GetBytes(const wchar_t* name, void* buffer, uint64_t bufferSize);
  int GetByteArray(const wchar_t* name, CKvByteArray& out);
  const void* GetBytesPtr(const wchar_t* name, uint64_t* size);
  int GetItem(const wchar_t* name, CKvLiteVariantR& dst);
  // The common getter: type 2/3 and 4/5 stand for each other. Values of the
  // fixed-size types are copied up to min(size, stored size) bytes; for a
  // string or byte array size 0 stores a pointer into the data in out, any
  // other size copies up to that many bytes of the value.
  int GetValue(uint8_t type, const wchar_t* name, void* out, uint64_t size);

  uint32_t GetCurrentUInt32(uint32_t defaultValue);
  CKvStringW& GetCurrentString(CKvStringW& out, const wchar_t* defaultValue);
  // The value of the item at the read position as GetValue copies it; -9 on
  // a level or damaged item.
  int GetCurrentValue(void* out, uint64_t size);
  int CopyCurrentItemTo(CKvLiteVariantR& dst);

  // The variant tree of the item of that name in the current level (see
  // KV_VariantFromLiteVariant); the position stays on the item. -9 when absent.
  int GetVariant(const wchar_t* name, CKvVariant* out);

 private:
  friend struct kv::detail::LiteReaderAccess;

  const uint8_t* Bytes() const { return static_cast<const uint8_t*>(GetData()); }
  // End of the region the read position lies in: the innermost level's
  // table, or the end of the data at top level; false when the innermost
  // level no longer reads as a level.
  bool RegionEnd(uint64_t* end, kv::detail::LiteItem* level);
  // The checked item at the read position. With convert true a legacy level
  // is converted first; otherwise it gives
  // LiteReaderAccess::kLegacyItem.
  int LocateCurrentItem(kv::detail::LiteItem* item, bool convert);
  // FindItem that also gives the end of the region searched.
  int Find(const wchar_t* name, uint64_t* offset, uint64_t* regionEnd);
  // FindItem, then the item must be of type (or its twin); the position
  // moves past it on success and stays on it on a mismatch.
  int FindTyped(uint8_t type, const wchar_t* name, kv::detail::LiteItem* item);
  int CopyValue(const kv::detail::LiteItem& item, void* out, uint64_t size);
  CKvStringW& TextOf(const kv::detail::LiteItem& item, CKvStringW& out);

  std::vector<uint64_t> m_levels;  // positions of the entered level items, outermost first
};
