// Deleting objects: groups of consecutive objects are cut out of the block
// with one move each, working from the end so that the offsets of the
// groups still to come stay valid.

#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_edit.h"

using namespace kv::detail;

namespace {

// The offsets table of the set: one entry per object and the end marker.
std::vector<uint32_t> OffsetsTable(const SKvRleBin& set) {
  std::vector<uint32_t> offsets;
  offsets.reserve(uint64_t(set.uiObjectCount) + 1);
  ForEachObject(set, [&](const SKvRleBinObject& obj, uint32_t) {
    offsets.push_back(static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(&obj) - set.pObjects));
    return true;
  });
  offsets.push_back(KV_RLEBIN_OFFSETS_END);
  return offsets;
}

// Positions strictly ascending and inside the set.
bool PositionsUsable(const uint32_t* positions, uint32_t n, uint32_t count) {
  for (uint32_t i = 0; i < n; ++i)
    if (positions[i] >= count || (i > 0 && positions[i] <= positions[i - 1])) return false;
  return true;
}

// Every check runs before the n == 0 shortcut, so an empty request on a set without objects, or
// one with bad positions, still fails.
int DeletePositions(SKvRleBin* set, const uint32_t* positions, uint32_t n) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  if (!set->bObjects) return KV_ERR_INVALID_DATA;
  if (n > 0 && positions == nullptr) return KV_ERR_ARGUMENT;
  if (!PositionsUsable(positions, n, set->uiObjectCount)) return KV_ERR_INVALID_DATA;
  if (n == 0) return KV_OK;
  try {
    // The table is taken once from the uncut set. Groups are cut from the last one backwards, so
    // each cut removes only bytes behind the groups still to come, and their offsets in this table
    // stay right.
    const std::vector<uint32_t> offsets = OffsetsTable(*set);
    // A set whose objects do not fill the count cannot be cut safely.
    if (offsets.size() != uint64_t(set->uiObjectCount) + 1) return KV_ERR_INVALID_DATA;
    // Each pass takes the maximal run of consecutive positions ending at end - 1 and cuts it with
    // one move. For {1, 2, 5, 7, 8} the passes cut 7 and 8, then 5, then 1 and 2.
    uint32_t end = n;
    while (end > 0) {
      uint32_t start = end - 1;
      while (start > 0 && positions[start - 1] + 1 == positions[start]) --start;
      const int rc = KV_RleBinDeleteRange(set, positions[start], end - start, offsets.data());
      // A failing group stops the loop, and the groups already cut stay cut.
      if (rc != KV_OK) return rc;
      end = start;
    }
    return KV_OK;
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}

}  // namespace

int KV_RleBinDeleteRange(SKvRleBin* set, uint32_t first, uint32_t count, const uint32_t* offsets) {
  if (set == nullptr || offsets == nullptr) return KV_ERR_ARGUMENT;
  // The sum is taken in 64 bits so that first + count cannot wrap past the object count.
  if (!set->bObjects || uint64_t(first) + count > set->uiObjectCount) return KV_ERR_INVALID_DATA;
  if (count == 0) return KV_OK;
  // offsets must be the table of the set before this cut. Entry first + count is the first object
  // kept after the range, or the end marker when the range reaches the last object.
  const uint32_t next = offsets[first + count];
  const bool toEnd = next == KV_RLEBIN_OFFSETS_END;
  const uint64_t from = offsets[first];
  // A cut that reaches the end removes everything up to uiDataSize, so bytes after the last object
  // go too.
  const uint64_t to = toEnd ? set->uiDataSize : next;
  if (from > to || to > set->uiDataSize) return KV_ERR_INVALID_DATA;
  // The regions overlap, so memmove is used to slide the tail down.
  std::memmove(set->pObjects + from, set->pObjects + to, set->uiDataSize - to);
  const uint64_t removed = to - from;
  set->uiDataSize -= static_cast<uint32_t>(removed);
  set->uiObjectCount -= count;
  // For offsets {0, 40, 100, END} and a size of 160, deleting object 1 moves 60 bytes and leaves
  // uiLastObject at 100 - 60 = 40. Deleting objects 1 and 2 instead makes object 0, at offsets[0],
  // the last one. Emptying the set sets it to 0.
  if (toEnd)
    set->uiLastObject = first == 0 ? 0 : offsets[first - 1];
  else
    set->uiLastObject -= static_cast<uint32_t>(removed);
  return KV_OK;
}

int KV_RleBinDeleteObjects(SKvRleBin* set, const uint32_t* positions, uint32_t n) {
  return DeletePositions(set, positions, n);
}

int KV_RleBinDeleteAt(SKvRleBin* set, uint32_t position) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  if (position >= set->uiObjectCount) return KV_ERR_INVALID_DATA;
  return DeletePositions(set, &position, 1);
}

int KV_RleBinDeleteById(SKvRleBin* set, uint32_t id) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  uint32_t position = 0;
  bool found = false;
  // Returning false stops the walk at the first match, so with duplicate identifiers only the
  // first object is deleted.
  ForEachObject(*set, [&](const SKvRleBinObject& obj, uint32_t i) {
    found = obj.uiId == id;
    position = i;
    return !found;
  });
  // An identifier that no object has is reported as invalid data.
  return found ? DeletePositions(set, &position, 1) : KV_ERR_INVALID_DATA;
}

int KV_RleBinDeleteByFlags(SKvRleBin* set, uint32_t value) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  if (!set->bObjects) return KV_ERR_INVALID_DATA;
  try {
    std::vector<uint32_t> positions;
    ForEachObject(*set, [&](const SKvRleBinObject& obj, uint32_t i) {
      // Indices are gathered in walk order, and DeletePositions accepts them only when they are
      // strictly ascending. When nothing matches, n is 0 and the call returns OK.
      if (obj.uiFlags == value) positions.push_back(i);
      return true;
    });
    return DeletePositions(set, positions.data(), static_cast<uint32_t>(positions.size()));
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}
