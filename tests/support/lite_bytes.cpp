/*
 * Moves lite-variant documents between readers, writers and byte vectors. It also rewrites a
 * current document into the legacy level form by walking every level's offset table, reading from
 * the unchanged original bytes.
 */
#include "support/lite_bytes.h"

#include <cstring>

#include "base/lite_variant.h"
#include "base/memory.h"

namespace kvtest {

namespace {

uint32_t Load32(const Bytes& b, uint64_t p) {
  uint32_t v = 0;
  // Loads little-endian, so the bytes 01 02 00 00 give 0x0201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[p + i];
  return v;
}

uint64_t Load64(const Bytes& b, uint64_t p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[p + i];
  return v;
}

void Store64(Bytes& b, uint64_t p, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[p + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Converts the level at pos of the well-formed document b, reading the
// current form from src.
void LegacyLevel(const Bytes& src, Bytes& b, uint64_t pos) {
  // A level is a type byte, a unit count, two bytes per unit, a 32-bit child count and a 64-bit
  // table offset. Its offsets are relative to the level, so adding pos makes them absolute: table
  // offset 40 at pos 100 becomes 140.
  const uint32_t units = src[pos + 1];
  const uint64_t fields = pos + 2 + 2 * uint64_t{units};
  const uint32_t count = Load32(src, fields);
  const uint64_t table = Load64(src, fields + 4);
  b[pos] = 10;
  Store64(b, fields + 4, table + pos);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t child = Load64(src, pos + table + 8 * i);
    Store64(b, pos + table + 8 * i, child + pos);
    // Children are read from src, whose offsets are still relative, and only children of type 11
    // are levels to recurse into.
    if (src[pos + child] == 11) LegacyLevel(src, b, pos + child);
  }
}

}  // namespace

Bytes Finish(CKvLiteVariantW& writer) {
  CKvLiteVariantR reader;
  writer.DetachToReader(reader);
  return DataOf(reader);
}

Bytes DataOf(const CKvLiteVariantR& reader) {
  const auto* data = static_cast<const uint8_t*>(reader.GetData());
  return data ? Bytes(data, data + reader.GetSize()) : Bytes();
}

void Load(CKvLiteVariantR& reader, const Bytes& bytes) {
  void* block = bytes.empty() ? nullptr : KV_Alloc(0, bytes.size());
  if (block) std::memcpy(block, bytes.data(), bytes.size());
  reader.Attach(block, block ? bytes.size() : 0, block ? bytes.size() : 0);
}

Bytes ToLegacy(const Bytes& current) {
  Bytes legacy = current;
  if (!current.empty() && current[0] == 11) LegacyLevel(current, legacy, 0);
  return legacy;
}

}  // namespace kvtest
