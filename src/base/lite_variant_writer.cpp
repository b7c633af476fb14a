/*
 * Builds a lite-variant document in one growing buffer obtained from KV_Realloc. Each adder works
 * out the item's full size and calls BeginItem, which reserves that room and records the item's
 * offset inside the innermost open level. WriteHeader then writes the type and name, and the adder
 * appends the value. StartLevel pushes a Level and leaves 12 zero bytes in the buffer. EndLevel
 * fills those bytes in and appends the level's child offsets, sorted by stored name.
 * DetachToReader closes any open levels and hands the buffer to a reader, which leaves the writer
 * empty.
 */
#include "base/lite_variant_writer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/byte_array.h"
#include "base/lite_variant_item.h"
#include "base/lite_variant_reader.h"
#include "base/memory.h"
#include "base/result_codes.h"

using kv::detail::LiteItem;
using kv::detail::LoadU16;
using kv::detail::NameKey;
using kv::detail::StoreU16;
using kv::detail::StoreU32;
using kv::detail::StoreU64;

namespace {

// L: the name's units cut to 254, plus the terminator; 0 for no name.
uint32_t StoredNameUnits(const NameKey& key) {
  if (key.count == 0) return 0;
  // Example: a 3-unit name gives 4 and a 300-unit name gives 255, so the result always fits the
  // single length byte that WriteHeader writes.
  return static_cast<uint32_t>(std::min<uint64_t>(key.count, KV_LITE_MAX_NAME_UNITS)) + 1;
}

// Whether size bytes are a valid value of a value type: the fixed sizes, and
// for a string whole UTF-16 units whose first 0 unit is the last one (a
// reader measures the text up to that unit).
bool ValueFitsType(uint32_t type, const void* value, uint64_t size) {
  switch (type) {
    case KV_LITE_BOOL:
      return size == 1;
    case KV_LITE_INT32:
    case KV_LITE_UINT32:
      return size == 4;
    case KV_LITE_INT64:
    case KV_LITE_UINT64:
    case KV_LITE_DOUBLE:
    case KV_LITE_VOIDPTR:
      return size == 8;
    case KV_LITE_STRING: {
      // A string must hold at least the terminator and whole units, so sizes 0, 1 and any odd size
      // are refused.
      if (size < 2 || size % 2 != 0) return false;
      const auto* bytes = static_cast<const uint8_t*>(value);
      for (uint64_t i = 0; i + 2 < size; i += 2) {
        if (LoadU16(bytes + i) == 0) return false;
      }
      return LoadU16(bytes + size - 2) == 0;
    }
    // Any size is accepted, 0 included, because AddItem stores the length separately.
    case KV_LITE_BYTES:
      return true;
    default:
      return false;
  }
}

}  // namespace

CKvLiteVariantW::CKvLiteVariantW() = default;

CKvLiteVariantW::~CKvLiteVariantW() {
  KV_Free(m_pBuffer);
}

// Forgets the buffer without freeing it. This is used right after DetachToReader has handed the
// buffer on, so the destructor's KV_Free then only sees null.
void CKvLiteVariantW::Reset() {
  m_pBuffer = nullptr;
  m_uiCapacity = 0;
  m_uiPosition = 0;
  m_levels.clear();
  m_levels.shrink_to_fit();
}

int CKvLiteVariantW::Reserve(uint64_t extra) {
  // Keeps m_uiPosition + extra from wrapping around.
  if (extra > UINT64_MAX - m_uiPosition) return KV_ERR_NO_MEMORY;
  const uint64_t need = m_uiPosition + extra;
  if (need <= m_uiCapacity) return KV_OK;
  // Example: a first Reserve of 200 bytes gets 4096. With position 4000 and extra 200, need is
  // 4200 and 4096 doubles to 8192. When doubling would overflow, the capacity jumps straight to
  // need.
  uint64_t capacity = m_uiCapacity ? m_uiCapacity : 4096;
  while (capacity < need) capacity = capacity > UINT64_MAX / 2 ? need : capacity * 2;
  // KV_Realloc leaves the old block in place on failure, so m_pBuffer stays valid when
  // KV_ERR_NO_MEMORY is returned.
  auto* grown = static_cast<uint8_t*>(KV_Realloc(m_pBuffer, capacity, 0));
  if (!grown) return KV_ERR_NO_MEMORY;
  m_pBuffer = grown;
  m_uiCapacity = capacity;
  return KV_OK;
}

// Children are recorded relative to their level's start rather than as pointers, so the entries
// stay correct when Reserve moves the buffer.
int CKvLiteVariantW::BeginItem(uint64_t itemSize) {
  // An item inside the deepest level would lie deeper than a variant tree.
  if (m_levels.size() >= KV_LITE_MAX_DEPTH) return KV_ERR_INVALID_DATA;
  if (int rc = Reserve(itemSize); rc != KV_OK) return rc;
  if (m_levels.empty()) return KV_OK;
  Level& level = m_levels.back();
  // EndLevel stores the child count in 32 bits.
  if (level.children.size() >= UINT32_MAX) return KV_ERR_INVALID_DATA;
  try {
    // A failure here leaves m_uiPosition unchanged, so the room reserved above stays unused and
    // nothing counts as written.
    level.children.push_back(m_uiPosition - level.start);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

// The caller must already have reserved the room. The header is a type byte, a units byte, units-1
// name units and a 0 unit, 2+2*units bytes in all. Example: a 2-unit name gives units 3 and 8
// bytes.
void CKvLiteVariantW::WriteHeader(uint8_t type, const NameKey& name) {
  const uint32_t units = StoredNameUnits(name);
  uint8_t* out = m_pBuffer + m_uiPosition;
  out[0] = type;
  out[1] = static_cast<uint8_t>(units);
  if (units > 0) {
    for (uint32_t i = 0; i + 1 < units; ++i)
      StoreU16(out + 2 + 2 * i, static_cast<uint16_t>(name.units[i]));
    // The terminator goes at out + 2 + 2*(units-1), which is out + 2*units.
    StoreU16(out + 2 * units, 0);
  }
  m_uiPosition += 2 + 2 * uint64_t{units};
}

int CKvLiteVariantW::AddItem(uint32_t type, const wchar_t* name, const void* value, uint64_t size) {
  // A null value is allowed only together with size 0.
  if ((!value && size > 0) || !ValueFitsType(type, value, size)) return KV_ERR_ARGUMENT;
  NameKey key;
  kv::detail::MakeNameKey(name, &key);
  // Example: a byte item with a 1-unit name has a head of 2 + 2*2 + 8 = 14 bytes, which is
  // followed by the data.
  const uint64_t head = 2 + 2 * uint64_t{StoredNameUnits(key)} + (type == KV_LITE_BYTES ? 8 : 0);
  // Prevents head + size from wrapping around before it reaches Reserve.
  if (size > UINT64_MAX - head) return KV_ERR_NO_MEMORY;
  if (int rc = BeginItem(head + size); rc != KV_OK) return rc;
  WriteHeader(static_cast<uint8_t>(type), key);
  if (type == KV_LITE_BYTES) {
    // A byte item stores its 8-byte length ahead of the data, because a reader cannot infer it
    // from the type.
    StoreU64(m_pBuffer + m_uiPosition, size);
    m_uiPosition += 8;
  }
  // The copy is skipped for size 0, where value may be null.
  if (size > 0) std::memcpy(m_pBuffer + m_uiPosition, value, size);
  m_uiPosition += size;
  return KV_OK;
}

int CKvLiteVariantW::AddBool(bool value, const wchar_t* name) {
  const uint8_t byte = value ? 1 : 0;
  return AddItem(KV_LITE_BOOL, name, &byte, 1);
}

int CKvLiteVariantW::AddInt32(int32_t value, const wchar_t* name) {
  uint8_t bytes[4];
  StoreU32(bytes, static_cast<uint32_t>(value));
  return AddItem(KV_LITE_INT32, name, bytes, 4);
}

int CKvLiteVariantW::AddUInt32(uint32_t value, const wchar_t* name) {
  uint8_t bytes[4];
  StoreU32(bytes, value);
  return AddItem(KV_LITE_UINT32, name, bytes, 4);
}

int CKvLiteVariantW::AddUInt64(uint64_t value, const wchar_t* name) {
  uint8_t bytes[8];
  StoreU64(bytes, value);
  return AddItem(KV_LITE_UINT64, name, bytes, 8);
}

int CKvLiteVariantW::AddDouble(double value, const wchar_t* name) {
  uint64_t bits;
  // memcpy takes the double's bit pattern without a pointer cast, and the 8 bytes are stored like
  // a UINT64.
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  StoreU64(bytes, bits);
  return AddItem(KV_LITE_DOUBLE, name, bytes, 8);
}

int CKvLiteVariantW::AddVoidPtr(void* value, const wchar_t* name) {
  uint8_t bytes[8];
  // The pointer is stored as its address, widened to 64 bits.
  StoreU64(bytes, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
  return AddItem(KV_LITE_VOIDPTR, name, bytes, 8);
}

int CKvLiteVariantW::AddString(const wchar_t* value, const wchar_t* name) {
  // A null value gives KV_ERR_INVALID_DATA here, not KV_ERR_ARGUMENT as in AddItem.
  if (!value) return KV_ERR_INVALID_DATA;
  NameKey key;
  kv::detail::MakeNameKey(name, &key);
  const uint64_t length = std::wcslen(value);
  // The first call, with no output, supplies the unit count used for sizing, and one unit is added
  // for the terminator. Example: a count of 2 gives 6 bytes.
  const uint64_t textBytes = 2 * (kv::detail::EncodeUtf16(value, length, nullptr) + 1);
  if (int rc = BeginItem(2 + 2 * uint64_t{StoredNameUnits(key)} + textBytes); rc != KV_OK)
    return rc;
  WriteHeader(KV_LITE_STRING, key);
  kv::detail::EncodeUtf16(value, length, m_pBuffer + m_uiPosition);
  // The terminator is written explicitly into the last unit of the reserved text.
  StoreU16(m_pBuffer + m_uiPosition + textBytes - 2, 0);
  m_uiPosition += textBytes;
  return KV_OK;
}

// Routes through AddItem, so an empty array is accepted even if its data pointer is null.
int CKvLiteVariantW::AddByteArray(const CKvByteArray& value, const wchar_t* name) {
  return AddItem(KV_LITE_BYTES, name, value.GetData(), value.GetSize());
}

int CKvLiteVariantW::AddBytes(const void* data, const uint64_t& size, const wchar_t* name) {
  return AddItem(KV_LITE_BYTES, name, data, size);
}

int CKvLiteVariantW::StartLevel(const wchar_t* name) {
  // At top level only one item may exist, so a level can start there only at position 0.
  if (m_levels.empty() && m_uiPosition != 0) return KV_ERR_INVALID_DATA;
  NameKey key;
  kv::detail::MakeNameKey(name, &key);
  const uint64_t header = kv::detail::LevelHeaderSize(StoredNameUnits(key));
  // BeginItem registers the new level as a child of its parent before the level itself is pushed.
  if (int rc = BeginItem(header); rc != KV_OK) return rc;
  try {
    // start is the level item's own position, taken before its header is written.
    m_levels.push_back(Level{{}, m_uiPosition});
  } catch (const std::bad_alloc&) {
    // Removes the child entry that BeginItem just added to the parent, so the failed call leaves
    // no trace. At top level nothing was added.
    if (m_levels.size() > 0) m_levels.back().children.pop_back();
    return KV_ERR_NO_MEMORY;
  }
  WriteHeader(KV_LITE_LEVEL, key);
  // Child count and table offset, filled in by EndLevel.
  std::memset(m_pBuffer + m_uiPosition, 0, 12);
  m_uiPosition += 12;
  return KV_OK;
}

int CKvLiteVariantW::EndLevel() {
  if (m_levels.empty()) return KV_ERR_INVALID_DATA;
  Level& level = m_levels.back();
  const uint64_t count = level.children.size();
  // The offsets table needs 8 bytes per child.
  if (int rc = Reserve(8 * count); rc != KV_OK) return rc;

  // start is taken after Reserve, which may have moved the buffer.
  uint8_t* start = m_pBuffer + level.start;
  const uint32_t nameUnits = start[1];
  StoreU32(start + 2 + 2 * nameUnits, static_cast<uint32_t>(count));
  // The table offset is relative to the level's start and equals the current position, because the
  // table is appended here. Example: a nameless level at 100 that ends at 180 gets count bytes at
  // 102 and offset 80 at 106.
  StoreU64(start + 6 + 2 * nameUnits, m_uiPosition - level.start);

  // Children with equal names keep their writing order.
  std::stable_sort(level.children.begin(), level.children.end(), [start](uint64_t a, uint64_t b) {
    // Each child's name-units byte is at a+1 and its units begin at a+2, matching WriteHeader's
    // layout.
    return kv::detail::CompareStoredNames(start + a + 2, start[a + 1], start + b + 2,
                                          start[b + 1]) < 0;
  });
  for (uint64_t offset : level.children) {
    StoreU64(m_pBuffer + m_uiPosition, offset);
    m_uiPosition += 8;
  }
  m_levels.pop_back();
  // Releases the levels' storage once the outermost level is closed.
  if (m_levels.empty()) m_levels.shrink_to_fit();
  return KV_OK;
}

void* CKvLiteVariantW::DetachToReader(CKvLiteVariantR& reader) {
  while (!m_levels.empty()) {
    // Levels closed before the failure stay closed, and the buffer stays with the writer.
    if (EndLevel() != KV_OK) return nullptr;
  }
  reader.Attach(m_pBuffer, m_uiPosition, m_uiCapacity);
  // Reset drops the pointer without freeing it, because the reader now holds the buffer.
  Reset();
  return const_cast<void*>(reader.GetData());
}

int CKvLiteVariantW::AddItemFromReader(CKvLiteVariantR& source) {
  using kv::detail::LiteReaderAccess;
  LiteItem item;
  // Locate finds the item at source's read position. A level's bytes include its subtree and its
  // relative offset tables, so copying them as they are keeps them valid.
  int rc = LiteReaderAccess::Locate(source, &item, false);
  if (rc == LiteReaderAccess::kLegacyItem) {
    // Copy the item in the current form without changing the source's data.
    CKvLiteVariantR converted(source);
    converted.Seek(source.GetCurrentOffset());
    if (converted.ConvertLegacyLevels() != KV_OK) return KV_ERR_INVALID_DATA;
    rc = LiteReaderAccess::Locate(converted, &item, false);
    if (rc != KV_OK) return KV_ERR_INVALID_DATA;
    // BeginItem makes the copy a child of the innermost open level.
    if ((rc = BeginItem(item.size)) != KV_OK) return rc;
    // The copy must happen here, while the converted reader still exists.
    std::memcpy(m_pBuffer + m_uiPosition, LiteReaderAccess::Bytes(converted) + item.pos, item.size);
  } else {
    if (rc != KV_OK) return KV_ERR_INVALID_DATA;
    if ((rc = BeginItem(item.size)) != KV_OK) return rc;
    std::memcpy(m_pBuffer + m_uiPosition, LiteReaderAccess::Bytes(source) + item.pos, item.size);
  }
  m_uiPosition += item.size;
  return KV_OK;
}
