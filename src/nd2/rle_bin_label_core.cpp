// Connected-component labelling over runs: provisional labels row by row,
// label pairs resolved once at the end, objects built by appending runs
// sorted by label to one growing block.

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_label.h"

using namespace kv::detail;

namespace {

// The pairs array grows by this many pairs at a time, each pair being two words.
constexpr uint32_t kPairGrowth = 32768;
// This is the step handed to GrowObjectBlock whenever the object block must grow.
constexpr uint64_t kObjectBlockStep = 131072;

// The end is inclusive and computed in 64 bits so that uiX + uiLength cannot wrap; x 5 with length
// 3 ends at 7.
inline int64_t RunEnd(const SKvRleBinRun& run) { return int64_t(run.uiX) + run.uiLength - 1; }

// Root of a label with path halving; roots are the smallest label of their
// tree because unions always hang the larger root under the smaller.
uint32_t FindRoot(uint32_t* parent, uint32_t label) {
  // Path halving points each visited label at its grandparent, which keeps the trees shallow
  // across repeated lookups.
  while (parent[label] != label) {
    parent[label] = parent[parent[label]];
    label = parent[label];
  }
  return label;
}

inline void FreshLabels(SKvRleBinRun* runs, const SKvRleBinRowIndex& row, uint32_t* nextLabel) {
  // A row with no runs directly above gets one new label per run.
  for (uint32_t i = 0; i < row.uiCount; ++i) runs[row.uiFirst + i].uiLabel = (*nextLabel)++;
}

// Moves the caller bytes at the end of the last object up by bytes to make
// room for a row or span before them.
uint8_t* OpenGap(SKvRleBin* set, SKvRleBinObject* obj, uint64_t rowEnd, uint32_t bytes) {
  auto* base = reinterpret_cast<uint8_t*>(obj);
  // Only the last object's caller bytes follow rowEnd. The caller must already have grown the
  // block by bytes, so the move stays inside it.
  std::memmove(base + rowEnd + bytes, base + rowEnd, set->uiUserBytes);
  obj->uiSize += bytes;
  set->uiDataSize += bytes;
  return base + rowEnd;
}

}  // namespace

int KV_RleBinAddEquivalence(SKvRleBinEquivalences* eq, uint32_t a, uint32_t b) {
  if (eq == nullptr) return KV_ERR_ARGUMENT;
  // Equal labels need no pair.
  if (a == b) return KV_OK;
  const uint32_t lo = std::min(a, b), hi = std::max(a, b);
  // Neighbouring runs repeat the pair they have just recorded; other repeats
  // cost nothing but a word pair, as resolution takes them in any order.
  if (eq->uiCount > 0 && eq->pPairs[2 * (eq->uiCount - 1)] == lo &&
      eq->pPairs[2 * (eq->uiCount - 1) + 1] == hi)
    return KV_OK;
  // On a failed growth the old pairs and the count stay as they were.
  if (eq->uiCount == eq->uiCapacity) {
    const uint64_t capacity = uint64_t(eq->uiCapacity) + kPairGrowth;
    if (capacity > UINT32_MAX) return KV_ERR_NO_MEMORY;
    void* pairs = KV_Realloc(eq->pPairs, capacity * 2 * sizeof(uint32_t), 0);
    if (pairs == nullptr) return KV_ERR_NO_MEMORY;
    eq->pPairs = static_cast<uint32_t*>(pairs);
    eq->uiCapacity = static_cast<uint32_t>(capacity);
  }
  eq->pPairs[2 * eq->uiCount] = lo;
  eq->pPairs[2 * eq->uiCount + 1] = hi;
  ++eq->uiCount;
  return KV_OK;
}

void KV_RleBinFreeEquivalences(SKvRleBinEquivalences* eq) {
  if (eq == nullptr) return;
  KV_FreeAndNull(reinterpret_cast<void**>(&eq->pPairs));
  eq->uiCount = eq->uiCapacity = 0;
}

uint32_t KV_RleBinMergeRows(SKvRleBinEquivalences* eq, uint32_t nextLabel, SKvRleBinRun* runs,
                            const SKvRleBinRowIndex* rows, uint32_t row, uint32_t previousRow,
                            int32_t connectivity) {
  if (eq == nullptr || runs == nullptr || rows == nullptr) return 0;
  // For example, with reach 1 a run above ending at x 4 touches a current run starting at x 5,
  // because 4 + 1 is not below 5. With reach 0 they must share a column.
  const int64_t reach = connectivity == 4 ? 0 : 1;  // diagonal neighbours count with 8
  SKvRleBinRun* above = runs + rows[previousRow].uiFirst;
  const uint32_t aboveCount = rows[previousRow].uiCount;
  SKvRleBinRun* current = runs + rows[row].uiFirst;
  // Both rows run left to right: a run above that ends left of one run ends
  // left of every later one, so each pair of rows is one sweep.
  uint32_t start = 0;
  for (uint32_t i = 0; i < rows[row].uiCount; ++i) {
    SKvRleBinRun& c = current[i];
    const int64_t cEnd = RunEnd(c);
    while (start < aboveCount && RunEnd(above[start]) + reach < int64_t(c.uiX)) ++start;
    bool hit = false;
    // The loop stops at the first run above that starts beyond cEnd plus reach.
    for (uint32_t j = start; j < aboveCount && int64_t(above[j].uiX) - reach <= cEnd; ++j) {
      const uint32_t label = above[j].uiLabel;
      hit = true;
      // A label of 0 marks a run not yet joined, so the runs of the current row must come in
      // labelled 0.
      if (c.uiLabel == 0) {
        c.uiLabel = label;
      } else if (c.uiLabel != label) {
        // Returning 0 signals the failure; real labels start at 1.
        if (KV_RleBinAddEquivalence(eq, c.uiLabel, label) != KV_OK) return 0;
        // The run keeps the smaller label, and the pair records the link for resolution.
        c.uiLabel = std::min(c.uiLabel, label);
      }
    }
    if (!hit) c.uiLabel = nextLabel++;
  }
  return nextLabel;
}

int KV_RleBinResolveLabels(SKvRleBinEquivalences* eq, uint32_t runCount, SKvRleBinRun* runs) {
  if (eq == nullptr || (runs == nullptr && runCount > 0)) return KV_ERR_ARGUMENT;
  uint64_t largest = 0;
  // The parent array must index every label. That means the runs' labels plus each pair's hi,
  // which is never below its lo.
  for (uint32_t i = 0; i < runCount; ++i) largest = std::max<uint64_t>(largest, runs[i].uiLabel);
  for (uint32_t i = 0; i < eq->uiCount; ++i) largest = std::max<uint64_t>(largest, eq->pPairs[2 * i + 1]);
  KvBlockPtr<uint32_t> parent(static_cast<uint32_t*>(KV_Alloc(0, (largest + 1) * sizeof(uint32_t))));
  if (!parent) return KV_ERR_NO_MEMORY;
  uint32_t* p = parent.get();
  for (uint64_t i = 0; i <= largest; ++i) p[i] = static_cast<uint32_t>(i);
  for (uint32_t i = 0; i < eq->uiCount; ++i) {
    const uint32_t a = FindRoot(p, eq->pPairs[2 * i]);
    const uint32_t b = FindRoot(p, eq->pPairs[2 * i + 1]);
    // Hanging the larger root under the smaller keeps each root the smallest label of its tree.
    // For pairs (2, 5) and then (1, 5), p[5] becomes 2 and then p[2] becomes 1, so runs labelled 5
    // end as 1.
    if (a != b) p[std::max(a, b)] = std::min(a, b);
  }
  for (uint32_t i = 0; i < runCount; ++i) runs[i].uiLabel = FindRoot(p, runs[i].uiLabel);
  return KV_OK;
}

int KV_RleBinNewObject(SKvRleBin* set, const SKvRleBinRun* run, uint32_t* capacity) {
  if (set == nullptr || run == nullptr) return KV_ERR_ARGUMENT;
  // The 16 bytes hold one row entry (y and a span count of 1) and one span (x and length). The
  // caller bytes follow them.
  const uint64_t size = uint64_t(set->uiUserBytes) + kRleObjectHeaderBytes + 16;
  const uint64_t offset = set->uiDataSize;
  int rc = size > UINT32_MAX ? KV_ERR_NO_MEMORY
                             : GrowObjectBlock(set, offset + size, set->uiUserBytes + kObjectBlockStep + 52);
  if (rc != KV_OK) return rc;
  auto* obj = ObjectAtOffset(*set, offset);
  // Identifiers follow creation order: 1, 2, 3 and so on.
  obj->uiId = set->uiObjectCount + 1;
  obj->iLeft = static_cast<int32_t>(run->uiX);
  obj->iTop = static_cast<int32_t>(run->uiY);
  obj->iRight = static_cast<int32_t>(RunEnd(*run));
  obj->iBottom = static_cast<int32_t>(run->uiY);
  obj->uiSize = static_cast<uint32_t>(size);
  obj->uiRowCount = 1;
  obj->uiLastRow = kRleObjectHeaderBytes;
  obj->uiFlags = 0;
  auto* row = reinterpret_cast<SKvRleBinRow*>(obj + 1);
  *row = {run->uiY, 1};
  RowSpans(row)[0] = {run->uiX, run->uiLength};
  std::memset(reinterpret_cast<uint8_t*>(row) + 16, 0, set->uiUserBytes);
  ++set->uiObjectCount;
  // The new object sits at the old data end and becomes the last one.
  set->uiLastObject = static_cast<uint32_t>(offset);
  set->uiDataSize = static_cast<uint32_t>(offset + size);
  if (capacity != nullptr) *capacity = set->uiObjectCapacity;
  return KV_OK;
}

int KV_RleBinAppendRun(SKvRleBin* set, const SKvRleBinRun* run, uint32_t* capacity) {
  if (set == nullptr || run == nullptr) return KV_ERR_ARGUMENT;
  if (set->uiObjectCount == 0 || set->pObjects == nullptr) return KV_ERR_INVALID_DATA;
  auto* last = ObjectAtOffset(*set, set->uiLastObject);
  // A run can be appended only when the last object ends the data, because OpenGap shifts nothing
  // beyond that object.
  if (uint64_t(set->uiLastObject) + last->uiSize != set->uiDataSize) return KV_ERR_INVALID_DATA;
  const auto* lastRow =
      reinterpret_cast<const SKvRleBinRow*>(reinterpret_cast<uint8_t*>(last) + last->uiLastRow);
  // Only the last row is compared, so runs of one y must arrive together. A y seen earlier would
  // open a second row.
  const bool newRow = last->uiRowCount == 0 || lastRow->uiY != run->uiY;
  const uint32_t bytes = newRow ? 16 : 8;
  // rowEnd is the offset inside the object just past the last row's spans, where the caller bytes
  // begin.
  const uint64_t rowEnd =
      last->uiRowCount == 0 ? kRleObjectHeaderBytes : last->uiLastRow + RowBytes(lastRow->uiSpanCount);
  const uint64_t offset = set->uiLastObject;
  // The object's size must still fit 32 bits after the growth.
  int rc = uint64_t(last->uiSize) + bytes > UINT32_MAX
               ? KV_ERR_NO_MEMORY
               : GrowObjectBlock(set, uint64_t(set->uiDataSize) + bytes, kObjectBlockStep + 16);
  if (rc != KV_OK) return rc;
  last = ObjectAtOffset(*set, offset);  // the block may have moved
  uint8_t* at = OpenGap(set, last, rowEnd, bytes);
  auto* words = reinterpret_cast<uint32_t*>(at);
  // A new row is written in the gap as y and a span count of 1, the span follows it, and the box
  // widens vertically.
  if (newRow) {
    words[0] = run->uiY;
    words[1] = 1;
    words += 2;
    last->uiLastRow = static_cast<uint32_t>(rowEnd);
    ++last->uiRowCount;
    last->iTop = std::min(last->iTop, static_cast<int32_t>(run->uiY));
    last->iBottom = std::max(last->iBottom, static_cast<int32_t>(run->uiY));
  } else {
    // Otherwise the gap lies right after the last row's spans, so that row gains one span.
    ++reinterpret_cast<SKvRleBinRow*>(reinterpret_cast<uint8_t*>(last) + last->uiLastRow)->uiSpanCount;
  }
  words[0] = run->uiX;
  words[1] = run->uiLength;
  // The box widens to take in the run, from uiX to its inclusive end.
  last->iLeft = std::min(last->iLeft, static_cast<int32_t>(run->uiX));
  last->iRight = std::max(last->iRight, static_cast<int32_t>(RunEnd(*run)));
  if (capacity != nullptr) *capacity = set->uiObjectCapacity;
  return KV_OK;
}

namespace kv::detail {

int LabelIndexedRuns(SKvRleBinRun* runs, uint32_t runCount, const SKvRleBinRowIndex* rows,
                     uint32_t height, int32_t connectivity) {
  // Every row's range is checked before any label is written.
  for (uint32_t y = 0; y < height; ++y)
    if (uint64_t(rows[y].uiFirst) + rows[y].uiCount > runCount) return KV_ERR_INVALID_DATA;
  SKvRleBinEquivalences eq{};
  uint32_t nextLabel = 1;
  int rc = KV_OK;
  for (uint32_t y = 0; y < height && rc == KV_OK; ++y) {
    if (rows[y].uiCount == 0) continue;
    // A row with nothing directly above cannot join anything, so no merge is needed.
    if (y == 0 || rows[y - 1].uiCount == 0) {
      FreshLabels(runs, rows[y], &nextLabel);
    } else {
      nextLabel = KV_RleBinMergeRows(&eq, nextLabel, runs, rows, y, y - 1, connectivity);
      // A 0 from the merge means the pairs could not grow; the loop then ends.
      if (nextLabel == 0) rc = KV_ERR_NO_MEMORY;
    }
  }
  // Labels are resolved only after a clean pass, but the pairs are released either way.
  if (rc == KV_OK) rc = KV_RleBinResolveLabels(&eq, runCount, runs);
  KV_RleBinFreeEquivalences(&eq);
  return rc;
}

void SortRunsByLabel(SKvRleBinRun* runs, size_t count) {
  // Sorting by label, then y, then x puts each object's runs together, with rows top to bottom and
  // spans left to right. That is the order KV_RleBinAppendRun needs in order to put runs of one y
  // into one row.
  std::sort(runs, runs + count, [](const SKvRleBinRun& a, const SKvRleBinRun& b) {
    if (a.uiLabel != b.uiLabel) return a.uiLabel < b.uiLabel;
    if (a.uiY != b.uiY) return a.uiY < b.uiY;
    return a.uiX < b.uiX;
  });
}

int AppendRunsAsObjects(SKvRleBin* set, const SKvRleBinRun* runs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // A change of label starts a new object, so each distinct resolved label becomes one object.
    const bool sameObject = i > 0 && runs[i].uiLabel == runs[i - 1].uiLabel;
    const int rc = sameObject ? KV_RleBinAppendRun(set, &runs[i], nullptr)
                              : KV_RleBinNewObject(set, &runs[i], nullptr);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

int BuildObjectsFromRuns(SKvRleBin* set, const SKvRleBinRun* runs, size_t count, uint32_t width,
                         uint32_t height) {
  // The objects are built in a separate set, so a failure leaves the caller's set untouched. A
  // first block is taken only when there are runs.
  SKvRleBin built;
  KV_RleBinInit(&built, set->uiUserBytes, true);
  int rc = count == 0 ? KV_OK : GrowObjectBlock(&built, kObjectBlockStep, 0);
  if (rc == KV_OK) rc = AppendRunsAsObjects(&built, runs, count);
  if (rc != KV_OK) {
    KV_RleBinFree(&built);
    return rc;
  }
  // The runs may be the set's own: release them only now.
  built.uiColor = set->uiColor;
  built.uiWidth = width;
  built.uiHeight = height;
  ReleaseAllBuffers(set);
  *set = built;
  return KV_OK;
}

}  // namespace kv::detail
