/*
 * Measures and checks single lite-variant items against the end of their region, finds a level's
 * children through its offsets table, and encodes and compares UTF-16 names. ReadItem fills a
 * LiteItem whose size lets a caller skip the whole item; for a level it also fills the count and
 * table offset that ChildPosition reads. The name helpers serve the sorted-table lookup:
 * MakeNameKey encodes a wide name once, CompareStoredName orders a stored name against that key,
 * and CompareStoredNames orders two stored names. EncodeUtf16, shared with MakeNameKey, can also
 * just count units.
 */
#include "base/lite_variant_item.h"

#include <algorithm>

#include "base/lite_variant_format.h"

namespace kv::detail {

namespace {

// Value bytes of the fixed-size types, 0 for the others.
uint64_t FixedValueSize(uint8_t type) {
  switch (type) {
    case KV_LITE_BOOL:
      return 1;
    case KV_LITE_INT32:
    case KV_LITE_UINT32:
      return 4;
    case KV_LITE_INT64:
    case KV_LITE_UINT64:
    case KV_LITE_DOUBLE:
    case KV_LITE_VOIDPTR:
      return 8;
    // Only the type codes 1 to 7 reach this from ReadItem, which measures strings, byte arrays and
    // levels itself.
    default:
      return 0;
  }
}

}  // namespace

ItemStatus ReadItem(const uint8_t* data, uint64_t end, uint64_t pos, LiteItem* item) {
  // At least the type byte and the name-length byte must be readable.
  if (!data || pos >= end || end - pos < 2) return ItemStatus::kDamaged;
  const uint64_t avail = end - pos;
  item->pos = pos;
  item->type = data[pos];
  item->nameUnits = data[pos + 1];
  item->count = 0;
  item->table = 0;
  // A legacy level returns before its header is checked, leaving valuePos and size unset, so
  // callers convert it before measuring it.
  if (item->type == KV_LITE_LEGACY_LEVEL) return ItemStatus::kLegacy;
  if (item->type < KV_LITE_BOOL || item->type > KV_LITE_LEVEL) return ItemStatus::kDamaged;

  // A name of L = 3 units gives a head of 2 + 6 = 8 bytes.
  const uint64_t head = 2 + 2 * uint64_t{item->nameUnits};
  if (head > avail) return ItemStatus::kDamaged;
  item->valuePos = pos + head;

  switch (item->type) {
    case KV_LITE_STRING: {
      // The text runs to its 0 unit, which must lie inside the region.
      const uint64_t maxUnits = (avail - head) / 2;
      const uint8_t* text = data + item->valuePos;
      for (uint64_t u = 0; u < maxUnits; ++u) {
        if (text[2 * u] == 0 && text[2 * u + 1] == 0) {
          item->valueSize = 2 * (u + 1);
          item->size = head + item->valueSize;
          return ItemStatus::kOk;
        }
      }
      return ItemStatus::kDamaged;
    }
    case KV_LITE_BYTES: {
      if (avail - head < 8) return ItemStatus::kDamaged;
      const uint64_t n = LoadU64(data + item->valuePos);
      // The count is compared with the room left after it instead of being added to the position,
      // so a huge stored count cannot wrap the sum.
      if (n > avail - head - 8) return ItemStatus::kDamaged;
      item->valueSize = n;
      item->size = head + 8 + n;
      return ItemStatus::kOk;
    }
    case KV_LITE_LEVEL: {
      const uint64_t header = LevelHeaderSize(item->nameUnits);
      if (header > avail) return ItemStatus::kDamaged;
      item->count = LoadU32(data + item->valuePos);
      item->table = LoadU64(data + item->valuePos + 4);
      if (item->table < header || item->table > avail) return ItemStatus::kDamaged;
      // Dividing instead of multiplying keeps a large count from overflowing: with 100 bytes after
      // the table at most 12 entries fit, so size stays within avail.
      if (item->count > (avail - item->table) / 8) return ItemStatus::kDamaged;
      // Children are not measured here; each one is checked when it is visited.
      item->valueSize = 0;
      item->size = item->table + 8 * uint64_t{item->count};
      return ItemStatus::kOk;
    }
    default: {
      const uint64_t n = FixedValueSize(item->type);
      if (n > avail - head) return ItemStatus::kDamaged;
      item->valueSize = n;
      item->size = head + n;
      return ItemStatus::kOk;
    }
  }
}

bool ChildPosition(const uint8_t* data, const LiteItem& level, uint32_t index, uint64_t* pos) {
  if (index >= level.count) return false;
  const uint64_t entry = LoadU64(data + level.pos + level.table + 8 * uint64_t{index});
  // Children lie between the header and the table: an entry must point forward
  // and stay inside the level.
  if (entry < LevelHeaderSize(level.nameUnits) || entry >= level.table) return false;
  *pos = level.pos + entry;
  return true;
}

uint64_t EncodeUtf16(const wchar_t* text, uint64_t len, uint8_t* out) {
  uint64_t units = 0;
  for (uint64_t i = 0; i < len; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    const bool valid = c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
    if (!valid) c = 0xFFFD;
    if (c > 0xFFFF) {
      if (out) {
        // Adding 0xD7C0 folds the subtraction of 0x10000 into the high-surrogate base: U+1F600
        // gives 0x7D + 0xD7C0 = 0xD83D, and 0x200 + 0xDC00 = 0xDE00.
        StoreU16(out + 2 * units, static_cast<uint16_t>((c >> 10) + 0xD7C0));
        StoreU16(out + 2 * units + 2, static_cast<uint16_t>((c & 0x3FF) + 0xDC00));
      }
      units += 2;
    } else {
      if (out) StoreU16(out + 2 * units, static_cast<uint16_t>(c));
      units += 1;
    }
  }
  return units;
}

void MakeNameKey(const wchar_t* name, NameKey* key) {
  key->count = 0;
  if (!name) return;
  constexpr uint64_t kCapacity = sizeof(key->units) / sizeof(key->units[0]);
  for (const wchar_t* p = name; *p; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    // Everything from 0xD800 up goes through EncodeUtf16, so surrogates and out-of-range values
    // become U+FFFD and supplementary characters two units, as in stored names.
    if (c < 0xD800) {  // the common case: one unit
      if (key->count < kCapacity) key->units[key->count] = static_cast<char16_t>(c);
      // The count keeps rising past the buffer, so an overlong key still compares as longer than
      // any stored name.
      ++key->count;
      continue;
    }
    uint8_t encoded[4];
    const uint64_t n = EncodeUtf16(p, 1, encoded);
    for (uint64_t k = 0; k < n; ++k) {
      if (key->count < kCapacity)
        key->units[key->count] = static_cast<char16_t>(LoadU16(encoded + 2 * k));
      ++key->count;
    }
  }
}

int CompareStoredName(const uint8_t* nameBytes, uint32_t nameUnits, const NameKey& key) {
  const uint64_t n = key.count;
  const uint64_t common = std::min<uint64_t>(nameUnits, n);
  for (uint64_t i = 0; i < common; ++i) {
    const uint16_t a = LoadU16(nameBytes + 2 * i);
    const uint16_t b = static_cast<uint16_t>(key.units[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (nameUnits == n) return 0;
  // A stored length that includes the terminator matches a key one unit shorter: stored "ab" plus
  // its 0 unit (L 3) equals the key "ab".
  if (nameUnits == n + 1 && LoadU16(nameBytes + 2 * n) == 0) return 0;
  return nameUnits < n ? -1 : 1;
}

int CompareStoredNames(const uint8_t* a, uint32_t unitsA, const uint8_t* b, uint32_t unitsB) {
  const uint32_t common = std::min(unitsA, unitsB);
  for (uint32_t i = 0; i < common; ++i) {
    const uint16_t x = LoadU16(a + 2 * i);
    const uint16_t y = LoadU16(b + 2 * i);
    if (x != y) return x < y ? -1 : 1;
  }
  // Here the raw stored lengths decide, and a terminator counts as an ordinary unit.
  return unitsA == unitsB ? 0 : (unitsA < unitsB ? -1 : 1);
}

}  // namespace kv::detail
