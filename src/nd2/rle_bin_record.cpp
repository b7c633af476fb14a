// The stored record of a set: writing version 3, reading versions 1 to 3,
// and the in-place operations on stored records.

#include <bit>
#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/little_endian.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_record.h"

using namespace kv::detail;

// Object records are stored as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint64_t kHeader = KV_RLEBIN_RECORD_HEADER;

struct RecordHeader {
  uint32_t version, width, height, objectCount, dataSize, lastObject, userBytes;
};

RecordHeader ReadHeader(const uint8_t* data) {
  return {LoadLE32(data),      LoadLE32(data + 4),  LoadLE32(data + 8), LoadLE32(data + 12),
          LoadLE32(data + 16), LoadLE32(data + 20), LoadLE32(data + 24)};
}

// Extra bytes after the object header of the older versions.
uint32_t ExtraBytes(uint32_t version) { return version == 2 ? 8 : version == 1 ? 13 : 0; }

bool KnownVersion(uint32_t version) { return version >= 1 && version <= 3; }

// Walks the stored objects of a record of any version, each inside the data
// and larger than its header and extra bytes: fn(offset) for each; false
// when one is not, or when their number differs from the header's count.
template <class Fn>
bool WalkStoredObjects(const uint8_t* data, const RecordHeader& h, Fn&& fn) {
  const uint64_t end = kHeader + h.dataSize;
  // An old object must hold more than its header and extra bytes.
  const uint64_t smallest =
      h.version == 3 ? kRleObjectHeaderBytes : kRleObjectHeaderBytes + ExtraBytes(h.version) + 1;
  uint64_t offset = kHeader;
  uint32_t count = 0;
  while (offset < end) {
    if (offset + kRleObjectHeaderBytes > end) return false;
    const uint64_t size = LoadLE32(data + offset + 20);
    if (size < smallest || offset + size > end) return false;
    if (count == h.objectCount) return false;
    fn(offset);
    offset += size;
    ++count;
  }
  return count == h.objectCount;
}

// Converts objects of version 1 or 2 into a new block of current objects.
int ConvertOldObjects(SKvRleBin* set, const uint8_t* data, const RecordHeader& h) {
  const uint32_t extra = ExtraBytes(h.version);
  uint64_t total = 0;
  bool aligned = true;  // converted objects lie back to back at word offsets
  if (!WalkStoredObjects(data, h, [&](uint64_t offset) {
        const uint32_t size = LoadLE32(data + offset + 20) - extra;
        aligned = aligned && size % 4 == 0;
        total += size;
      }) ||
      !aligned)
    return KV_ERR_INVALID_DATA;
  KvBlockPtr<uint8_t> block(static_cast<uint8_t*>(KV_Alloc(0, total)));
  if (total > 0 && !block) return KV_ERR_INVALID_DATA;
  uint64_t at = 0, last = 0;
  WalkStoredObjects(data, h, [&](uint64_t offset) {
    const uint8_t* old = data + offset;
    auto* obj = reinterpret_cast<SKvRleBinObject*>(block.get() + at);
    obj->uiId = LoadLE32(old);
    obj->iLeft = static_cast<int32_t>(LoadLE32(old + 4));
    obj->iTop = static_cast<int32_t>(LoadLE32(old + 8));
    obj->iRight = static_cast<int32_t>(LoadLE32(old + 12));
    obj->iBottom = static_cast<int32_t>(LoadLE32(old + 16));
    obj->uiSize = LoadLE32(old + 20) - extra;
    obj->uiRowCount = LoadLE32(old + 24);
    obj->uiLastRow = LoadLE32(old + 28) - extra;
    obj->uiFlags = LoadLE32(old + 32);
    std::memcpy(obj + 1, old + kRleObjectHeaderBytes + extra, obj->uiSize - kRleObjectHeaderBytes);
    if (h.version == 1) set->uiColor = LoadLE32(old + kRleObjectHeaderBytes);
    last = at;
    at += obj->uiSize;
  });
  set->pObjects = block.release();
  set->uiObjectCapacity = set->uiDataSize = static_cast<uint32_t>(total);
  set->uiLastObject = static_cast<uint32_t>(last);
  return KV_OK;
}

}  // namespace

namespace kv::detail {

int LoadRecord(SKvRleBin* set, uint8_t* data, uint64_t size, bool adopt) {
  if (size < 4) return KV_ERR_INVALID_DATA;
  const uint32_t version = LoadLE32(data);
  if (!KnownVersion(version) || size < kHeader) return KV_ERR_INVALID_DATA;
  const RecordHeader h = ReadHeader(data);
  if (size < kHeader + h.dataSize) return KV_ERR_INVALID_DATA;
  KV_RleBinFree(set);
  const SKvRleBin before = *set;
  set->uiWidth = h.width;
  set->uiHeight = h.height;
  set->uiObjectCount = h.objectCount;
  set->uiUserBytes = h.userBytes;
  set->uiColor = 0xFF000000u;
  int rc = KV_OK;
  if (version != 3) {
    rc = ConvertOldObjects(set, data, h);
  } else if (adopt) {
    // The record's own block becomes the object block: one move, no copy.
    std::memmove(data, data + kHeader, h.dataSize);
    set->pObjects = data;
    set->uiObjectCapacity = static_cast<uint32_t>(size < UINT32_MAX ? size : UINT32_MAX);
  } else if (h.dataSize > 0) {
    set->pObjects = static_cast<uint8_t*>(KV_Alloc(0, h.dataSize));
    if (set->pObjects == nullptr) rc = KV_ERR_INVALID_DATA;
    else std::memcpy(set->pObjects, data + kHeader, h.dataSize);
    set->uiObjectCapacity = h.dataSize;
  }
  if (rc == KV_OK && version == 3) {
    set->uiDataSize = h.dataSize;
    set->uiLastObject = h.lastObject;
  }
  if (rc == KV_OK) rc = CheckObjects(*set);
  if (rc != KV_OK) {
    if (adopt && set->pObjects == data) set->pObjects = nullptr;  // the caller still owns it
    KV_RleBinFree(set);
    set->uiWidth = before.uiWidth;
    set->uiHeight = before.uiHeight;
    set->uiUserBytes = before.uiUserBytes;
    set->uiColor = before.uiColor;
  }
  return rc;
}

}  // namespace kv::detail

uint64_t KV_RleBinSerialize(const SKvRleBin* set, uint8_t* out) {
  if (set == nullptr) return 0;
  if (!set->bObjects) {
    SKvRleBin objects;
    KV_RleBinInit(&objects, 0, true);
    uint64_t length = 0;
    if (KV_RleBinCopyToObjects(&objects, set) == KV_OK) length = KV_RleBinSerialize(&objects, out);
    KV_RleBinFree(&objects);
    return length;
  }
  const uint64_t length = kHeader + set->uiDataSize;
  if (length > UINT32_MAX) return 0;  // the blob stores the length in 32 bits
  if (out != nullptr) {
    const uint32_t words[7] = {KV_RLEBIN_RECORD_VERSION, set->uiWidth,        set->uiHeight,
                               set->uiObjectCount,       set->uiDataSize,     set->uiLastObject,
                               set->uiUserBytes};
    for (int i = 0; i < 7; ++i) StoreLE32(out + 4 * i, words[i]);
    if (set->uiDataSize > 0) std::memcpy(out + kHeader, set->pObjects, set->uiDataSize);
  }
  return length;
}

int KV_RleBinDeserialize(SKvRleBin* set, const uint8_t* data, uint64_t size) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  if (data == nullptr || !set->bObjects || size < 4) return KV_ERR_INVALID_DATA;
  const uint32_t version = LoadLE32(data);
  if (!KnownVersion(version) || size < kHeader || size < kHeader + LoadLE32(data + 16))
    return KV_ERR_INVALID_DATA;  // the set is left as it was
  return LoadRecord(set, const_cast<uint8_t*>(data), size, false);
}

int KV_RleBinGetObjectCount(const uint8_t* data, uint64_t size) {
  if (data == nullptr || size < 4) return KV_ERR_INVALID_DATA;
  if (!KnownVersion(LoadLE32(data)) || size < kHeader) return KV_ERR_FAIL;
  const uint32_t count = LoadLE32(data + 12);
  // Every object takes at least its header.
  if (count > (size - kHeader) / kRleObjectHeaderBytes) return KV_ERR_INVALID_DATA;
  return static_cast<int>(count);
}

int KV_RleBinSetRecordFlags(uint8_t* data, uint64_t size, uint32_t mask, uint32_t value,
                            bool* changed) {
  if (changed != nullptr) *changed = false;
  if (data == nullptr || size < 4) return KV_ERR_INVALID_DATA;
  if (!KnownVersion(LoadLE32(data))) return KV_ERR_FAIL;
  if (size < kHeader) return KV_OK;
  const RecordHeader h = ReadHeader(data);
  if (size < kHeader + h.dataSize || h.objectCount == 0) return KV_OK;
  // Every object is found inside the record before any is changed.
  if (!WalkStoredObjects(data, h, [](uint64_t) {})) return KV_ERR_INVALID_DATA;
  bool any = false;
  WalkStoredObjects(data, h, [&](uint64_t offset) {
    const uint32_t flags = LoadLE32(data + offset + 32);
    const uint32_t updated = (flags & ~mask) | (value & mask);
    any = any || updated != flags;
    StoreLE32(data + offset + 32, updated);
  });
  if (changed != nullptr) *changed = any;
  return KV_OK;
}
