#pragma once

#include <cstdint>
#include <cwchar>

class CKvLiteVariantR;

// Bounds-checked access to the items of lite-variant data. Every function
// takes the end of the region the item must lie in and refuses anything that
// reaches past it, so damaged data never leads to a read out of bounds.

namespace kv::detail {

inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void StoreU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Size of a level header: type, L, 2L name bytes, u32 count, u64 table offset.
inline uint64_t LevelHeaderSize(uint32_t nameUnits) {
  return 14 + 2 * uint64_t{nameUnits};
}

// One item, measured and checked.
struct LiteItem {
  uint64_t pos = 0;  // position of the type byte
  uint8_t type = 0;
  uint8_t nameUnits = 0;   // L
  uint64_t valuePos = 0;   // pos + 2 + 2L
  uint64_t size = 0;       // whole item, a level with its subtree and table
  uint64_t valueSize = 0;  // value bytes after the name (a byte array without its count)
  uint32_t count = 0;      // level: child count C
  uint64_t table = 0;      // level: table offset T, from pos
};

enum class ItemStatus { kOk, kLegacy, kDamaged };

// Reads the item at pos, which must lie wholly inside [pos, end) of data.
// A legacy level is reported as kLegacy (its header is not checked); an
// unknown type code, a string without terminator or a size reaching past end
// as kDamaged. For a level only the header and the table's extent are
// checked, the children are checked when they are visited.
ItemStatus ReadItem(const uint8_t* data, uint64_t end, uint64_t pos, LiteItem* item);

// Position of child `index` of the checked level `level` in data, or false
// when the stored entry does not point at the level's children area.
bool ChildPosition(const uint8_t* data, const LiteItem& level, uint32_t index, uint64_t* pos);

// A name as UTF-16 units for lookups, held on the stack: stored names have at
// most 255 units, so the first 256 units and the full count decide every
// comparison.
struct NameKey {
  char16_t units[256];
  uint64_t count = 0;  // units of the whole name (may exceed the buffer)
};

// Encodes a wide name as KV_WideToUtf16 does (a value that is not a Unicode
// scalar value becomes U+FFFD). Null gives the empty name.
void MakeNameKey(const wchar_t* name, NameKey* key);

// Compares the stored name (L units at nameBytes) with key: 0 when it matches
// (the same units, followed by the terminator or nothing), negative when the
// stored name orders before key, positive after.
int CompareStoredName(const uint8_t* nameBytes, uint32_t nameUnits, const NameKey& key);

// Order of two stored names for the offsets table: unit by unit over the
// shorter stored length, then the shorter first. Negative, 0 or positive.
int CompareStoredNames(const uint8_t* a, uint32_t unitsA, const uint8_t* b, uint32_t unitsB);

// Appends the UTF-16 units of text (len characters) to out as little-endian
// bytes, invalid code points as U+FFFD; returns the number of units. With out
// null only counts.
uint64_t EncodeUtf16(const wchar_t* text, uint64_t len, uint8_t* out);

// Decodes `units` little-endian UTF-16 units at bytes into wide characters,
// a broken surrogate as U+FFFD, stopping at a 0 unit. Calls sink(wchar_t) for
// each character and stops early when sink returns false.
template <class Sink>
void DecodeUtf16(const uint8_t* bytes, uint64_t units, Sink&& sink) {
  for (uint64_t i = 0; i < units; ++i) {
    uint32_t u = LoadU16(bytes + 2 * i);
    if (u == 0) return;
    uint32_t cp = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t t = LoadU16(bytes + 2 * (i + 1));
      if (t >= 0xDC00 && t <= 0xDFFF) {
        cp = 0x10000 + ((u - 0xD800) << 10) + (t - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;
      }
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (!sink(static_cast<wchar_t>(cp))) return;
  }
}

// Item-level access to a reader for the writer and the conversions.
struct LiteReaderAccess {
  static constexpr int kLegacyItem = 1;
  // The checked item at the read position (see CKvLiteVariantR); with
  // convert false a legacy level gives kLegacyItem.
  static int Locate(CKvLiteVariantR& reader, LiteItem* item, bool convert);
  static const uint8_t* Bytes(const CKvLiteVariantR& reader);
  // The position of the innermost entered level item; false at top level.
  static bool InnermostLevel(const CKvLiteVariantR& reader, uint64_t* start);
};

}  // namespace kv::detail
