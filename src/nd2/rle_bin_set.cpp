// Life cycle, sizing and copying of run-length object sets.

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin.h"

namespace {

// dst gets src's caller bytes, form and frame with nothing in it.
void ResetFormat(SKvRleBin* dst, const SKvRleBin* src) {
  // Free releases buffers according to dst's current form, so it has to run before Init clears the
  // struct and sets the new form; otherwise buffers of the old form would be lost.
  KV_RleBinFree(dst);
  KV_RleBinInit(dst, src->uiUserBytes, src->bObjects);
  // In run form this allocates a zeroed row index of src's height. If that allocation fails, the
  // height stays 0, and CopyRuns detects this by comparing heights.
  KV_RleBinSetSize(dst, src->uiWidth, src->uiHeight);
}

// The whole object block is copied in one piece, so byte offsets such as uiLastObject stay valid
// in the copy. The new block is sized to the data in use, not to src's capacity. An empty source
// leaves dst with no block and no objects.
int CopyObjects(SKvRleBin* dst, const SKvRleBin* src) {
  dst->uiColor = src->uiColor;
  if (src->uiDataSize == 0 || src->pObjects == nullptr) return KV_OK;
  auto* block = static_cast<uint8_t*>(KV_Alloc(0, src->uiDataSize));
  if (block == nullptr) return KV_ERR_INVALID_DATA;
  std::memcpy(block, src->pObjects, src->uiDataSize);
  dst->pObjects = block;
  dst->uiObjectCapacity = src->uiDataSize;
  dst->uiObjectCount = src->uiObjectCount;
  dst->uiDataSize = src->uiDataSize;
  dst->uiLastObject = src->uiLastObject;
  return KV_OK;
}

int CopyRuns(SKvRleBin* dst, const SKvRleBin* src) {
  dst->uiColor = src->uiColor;
  // ResetFormat leaves dst's height at 0 when it could not get a row index, so unequal heights
  // mean dst has no index to fill.
  if (dst->uiHeight != src->uiHeight) return KV_ERR_INVALID_DATA;  // row index not had
  if (src->uiRunCount == 0 || src->pRuns == nullptr) return KV_OK;
  const uint64_t bytes = uint64_t(src->uiRunCount) * sizeof(SKvRleBinRun);
  auto* runs = static_cast<SKvRleBinRun*>(KV_Alloc(0, bytes));
  if (runs == nullptr) return KV_ERR_INVALID_DATA;
  std::memcpy(runs, src->pRuns, bytes);
  // The row index is overwritten with src's first/count pairs, which are positions in the copied
  // runs. When src has no index, dst keeps the zeroed entries from SetSize.
  if (src->pRowIndex != nullptr && dst->pRowIndex != nullptr)
    std::memcpy(dst->pRowIndex, src->pRowIndex, uint64_t(src->uiHeight) * sizeof(SKvRleBinRowIndex));
  dst->pRuns = runs;
  dst->uiRunCount = src->uiRunCount;
  // uiRunCapacity is kept in bytes, not in runs, matching FillRuns.
  dst->uiRunCapacity = static_cast<uint32_t>(bytes);
  return KV_OK;
}

}  // namespace

void KV_RleBinInit(SKvRleBin* set, uint32_t userBytes, bool objectForm) {
  if (set == nullptr) return;
  // Every field is cleared, buffer pointers included, without freeing anything, so a set that
  // holds buffers needs KV_RleBinFree first. Caller bytes round up to a multiple of 4: 5 becomes
  // 8. Values above 0xFFFFFFFC are clamped so that adding 3 cannot wrap.
  std::memset(set, 0, sizeof *set);
  // Objects lie back to back; caller bytes in whole words keep them aligned.
  set->uiUserBytes = userBytes > 0xFFFFFFFCu ? 0xFFFFFFFCu : (userBytes + 3u) & ~3u;
  set->bObjects = objectForm;
  set->uiColor = 0xFF000000u;
}

void KV_RleBinSetSize(SKvRleBin* set, uint32_t width, uint32_t height) {
  if (set == nullptr) return;
  // indexed is the number of rows the current index covers. An object-form set never gets an index
  // here, so only run form reallocates it.
  const uint32_t indexed = set->pRowIndex != nullptr ? set->uiHeight : 0;
  if (!set->bObjects && height != indexed) {
    SKvRleBinRowIndex* index = nullptr;
    if (height > 0) {
      index = static_cast<SKvRleBinRowIndex*>(
          KV_Realloc(set->pRowIndex, uint64_t(height) * sizeof(SKvRleBinRowIndex), 0));
      if (index == nullptr) return;  // the old frame and its index stay consistent
      // Only the newly added rows are zeroed. Rows that already existed keep their entries, and
      // shrinking keeps the entries of the first rows.
      if (height > indexed)
        std::memset(index + indexed, 0, uint64_t(height - indexed) * sizeof(SKvRleBinRowIndex));
    } else {
      // A height of 0 frees the index and stores null in its place.
      KV_Free(set->pRowIndex);
    }
    set->pRowIndex = index;
  }
  // After a failed reallocation the function has already returned, so the old width and height
  // stay together with the old index.
  set->uiWidth = width;
  set->uiHeight = height;
}

// Only the buffers of the current form are freed. Caller bytes, form, frame and color remain, so
// the set can be refilled in the same form.
void KV_RleBinFree(SKvRleBin* set) {
  if (set == nullptr) return;
  if (set->bObjects) {
    KV_FreeAndNull(reinterpret_cast<void**>(&set->pObjects));
    set->uiObjectCount = set->uiDataSize = set->uiLastObject = set->uiObjectCapacity = 0;
  } else {
    KV_FreeAndNull(reinterpret_cast<void**>(&set->pRuns));
    KV_FreeAndNull(reinterpret_cast<void**>(&set->pRowIndex));
    set->uiRunCount = set->uiRunCapacity = 0;
  }
}

// Resizes the object block to exactly the given number of bytes, which may shrink it. The size may
// not go below uiDataSize. Zero is a no-op.
int KV_RleBinReserve(SKvRleBin* set, uint32_t bytes) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  if (bytes == 0) return KV_OK;
  if (bytes < set->uiDataSize) return KV_ERR_INVALID_DATA;
  void* block = KV_Realloc(set->pObjects, bytes, 0);
  if (block == nullptr) return KV_ERR_INVALID_DATA;
  set->pObjects = static_cast<uint8_t*>(block);
  set->uiObjectCapacity = bytes;
  return KV_OK;
}

// Resetting a set onto itself is skipped, so a set is never freed as its own model.
void KV_RleBinResetLike(SKvRleBin* set, const SKvRleBin* model) {
  if (set == nullptr || model == nullptr || set == model) return;
  ResetFormat(set, model);
}

// Only a set without a frame (zero width or zero height) takes the model's format. A sized set is
// left untouched, contents included.
void KV_RleBinAdoptFormat(SKvRleBin* set, const SKvRleBin* model) {
  if (set == nullptr || model == nullptr) return;
  if (set->uiWidth == 0 || set->uiHeight == 0) KV_RleBinResetLike(set, model);
}

int KV_RleBinCopy(SKvRleBin* dst, const SKvRleBin* src) {
  if (dst == nullptr || src == nullptr) return KV_ERR_INVALID_DATA;
  if (dst == src) return KV_OK;
  ResetFormat(dst, src);
  const int rc = src->bObjects ? CopyObjects(dst, src) : CopyRuns(dst, src);
  // Any failure frees dst's buffers, leaving it empty in src's form and frame.
  if (rc != KV_OK) KV_RleBinFree(dst);
  return rc;
}

bool KV_RleBinSameSize(const SKvRleBin* a, const SKvRleBin* b) {
  return a != nullptr && b != nullptr && a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight;
}

bool KV_RleBinSameForm(const SKvRleBin* a, const SKvRleBin* b) {
  return a != nullptr && b != nullptr && a->bObjects == b->bObjects;
}

// In object form the block bytes are compared directly, so equal sets need the same layout, object
// order and caller bytes. Run form compares the runs, then the row index.
bool KV_RleBinEqual(const SKvRleBin* a, const SKvRleBin* b) {
  if (!KV_RleBinSameSize(a, b) || !KV_RleBinSameForm(a, b)) return false;
  if (a->bObjects) {
    return a->uiObjectCount == b->uiObjectCount && a->uiDataSize == b->uiDataSize &&
           a->uiLastObject == b->uiLastObject && a->uiUserBytes == b->uiUserBytes &&
           (a->uiDataSize == 0 || std::memcmp(a->pObjects, b->pObjects, a->uiDataSize) == 0);
  }
  if (a->uiRunCount != b->uiRunCount) return false;
  if (a->uiRunCount > 0 &&
      std::memcmp(a->pRuns, b->pRuns, uint64_t(a->uiRunCount) * sizeof(SKvRleBinRun)) != 0)
    return false;
  // With no rows there is no index to compare.
  if (a->uiHeight == 0) return true;
  // When either index is missing, the sets are equal only if both are missing.
  if (a->pRowIndex == nullptr || b->pRowIndex == nullptr) return a->pRowIndex == b->pRowIndex;
  return std::memcmp(a->pRowIndex, b->pRowIndex, uint64_t(a->uiHeight) * sizeof(SKvRleBinRowIndex)) ==
         0;
}
