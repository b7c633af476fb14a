#pragma once

#include <cstdint>
#include <vector>

#include "base/lite_variant_format.h"

class CKvByteArray;
class CKvLiteVariantR;
namespace kv::detail {
struct NameKey;
}

// Writes a lite-variant document. Items are appended in the order given;
// StartLevel/EndLevel nest them, and EndLevel appends the level's offsets
// table sorted by name. The finished bytes move to a reader with
// DetachToReader.
//
// Every adder returns 0, -4 for a bad argument (a null value, a size that
// does not fit the type), -9 where the document's structure forbids the step
// (among them an item inside KV_LITE_MAX_DEPTH open levels) and -3 when
// memory runs out; a failed call writes nothing.
class CKvLiteVariantW {
 public:
  CKvLiteVariantW();
  virtual ~CKvLiteVariantW();
  CKvLiteVariantW(const CKvLiteVariantW&) = delete;
  CKvLiteVariantW& operator=(const CKvLiteVariantW&) = delete;

  // The general item writer for the value types 1 to 9; size must be the
  // type's value size (1, 4 or 8), for a string an even count of UTF-16 bytes
  // whose first 0 unit is the last one.
  int AddItem(uint32_t type, const wchar_t* name, const void* value, uint64_t size);
  int AddBool(bool value, const wchar_t* name);
  int AddInt32(int32_t value, const wchar_t* name);
  int AddUInt32(uint32_t value, const wchar_t* name);
  int AddUInt64(uint64_t value, const wchar_t* name);
  int AddDouble(double value, const wchar_t* name);
  int AddVoidPtr(void* value, const wchar_t* name);
  // -9 for a null value.
  int AddString(const wchar_t* value, const wchar_t* name);
  int AddByteArray(const CKvByteArray& value, const wchar_t* name);
  int AddBytes(const void* data, const uint64_t& size, const wchar_t* name);

  // -9 at top level after anything was written, or past the nesting limit.
  int StartLevel(const wchar_t* name);
  // -9 when no level is open.
  int EndLevel();
  // Closes every open level and hands the bytes to reader; the writer is empty
  // afterwards. Returns the reader's data (null for an empty writer), or null
  // when a level could not be closed (out of memory; nothing is handed over).
  void* DetachToReader(CKvLiteVariantR& reader);
  // Makes room for extra more bytes (4096 at first, then doubling).
  int Reserve(uint64_t extra);
  // Appends a copy of the item at source's read position (a level with its
  // subtree); a legacy level is copied in the current form, source unchanged.
  int AddItemFromReader(CKvLiteVariantR& source);

 private:
  struct Level {
    std::vector<uint64_t> children;  // child positions from start, in writing order
    uint64_t start = 0;              // position of the level item
  };

  // Makes room for an item of itemSize bytes and registers it as a child of
  // the innermost open level.
  int BeginItem(uint64_t itemSize);
  // Writes type, name length and name at the write position.
  void WriteHeader(uint8_t type, const kv::detail::NameKey& name);
  void Reset();

  uint8_t* m_pBuffer = nullptr;  // from KV_Realloc, owned
  uint64_t m_uiCapacity = 0;
  uint64_t m_uiPosition = 0;    // bytes written
  std::vector<Level> m_levels;  // open levels, outermost first
};
