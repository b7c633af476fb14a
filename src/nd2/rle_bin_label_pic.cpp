// Objects and runs taken from one-component pictures.

#include <algorithm>
#include <new>
#include <vector>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_label.h"

using namespace kv::detail;

namespace {

// Byte capacities of the run store that AddRow grows: the first block, then the amount added to
// the old capacity at each later growth.
constexpr uint64_t kRunStoreStart = 4096;
constexpr uint64_t kRunStoreStep = 262000;

// Collects the runs of the width x height top-left area, row by row, with
// the stretch key; runs of a row keep the key as their label.
template <class T, class Key>
int CollectRuns(const SKvPicBuf& pic, uint32_t width, uint32_t height, Key&& key,
                std::vector<SKvRleBinRun>& runs, std::vector<SKvRleBinRowIndex>& rows) {
  // Only a starting capacity; the vector still grows past 8192 runs when a picture has more.
  runs.reserve(8192);
  // One index entry per row of the area; each one is overwritten in the loop with the row's first
  // run and run count.
  rows.assign(height, SKvRleBinRowIndex{0, 0});
  for (uint32_t y = 0; y < height; ++y) {
    // The row's first run index is taken before scanning, so the row owns runs[uiFirst, size) once
    // ScanRow returns.
    rows[y].uiFirst = static_cast<uint32_t>(runs.size());
    ScanRow(PicRow<T>(pic, y), width, key, [&](uint32_t x, uint32_t length, uint32_t k) {
      // Fields go in the order label, y, x, length; the label is the key ScanRow passes for the
      // stretch.
      runs.push_back({k, y, x, length});
    });
    // Row entries hold 32-bit positions, so a run list past UINT32_MAX cannot be indexed; the size
    // is tested after each row.
    if (runs.size() > UINT32_MAX) return KV_ERR_NO_MEMORY;
    rows[y].uiCount = static_cast<uint32_t>(runs.size() - rows[y].uiFirst);
  }
  return KV_OK;
}

// Connected regions of pixels whose key is non-zero.
template <class T, class Key>
int LabelRegions(SKvRleBin* set, const SKvPicBuf& pic, Key&& key, int32_t connectivity) {
  // A set without a frame takes the picture's.
  const bool framed = set->uiWidth != 0 || set->uiHeight != 0;
  // A framed set labels only the overlap with the picture: a 100 x 50 frame on an 80 x 60 picture
  // labels 80 x 50.
  const uint32_t width = framed ? std::min(set->uiWidth, pic.uiWidth) : pic.uiWidth;
  const uint32_t height = framed ? std::min(set->uiHeight, pic.uiHeight) : pic.uiHeight;
  // The clipped area must pass PicRowsFit at this sample size before any row is read.
  if (!PicRowsFit(pic, width, height, sizeof(T))) return KV_ERR_INVALID_DATA;
  std::vector<SKvRleBinRun> runs;
  std::vector<SKvRleBinRowIndex> rows;
  // Folding the key to 0 or 1 makes every accepted sample look alike to ScanRow, so neighbouring
  // accepted samples of different values form one stretch.
  int rc = CollectRuns<T>(pic, width, height, [&](T v) { return key(v) ? 1u : 0u; }, runs, rows);
  if (rc != KV_OK) return rc;
  // LabelIndexedRuns is given runs whose labels are all 0, as in KV_RleBinLabelRuns; the 1 left
  // from the key is cleared here.
  for (SKvRleBinRun& run : runs) run.uiLabel = 0;
  // Cannot truncate: CollectRuns refused more than UINT32_MAX runs.
  const auto count = static_cast<uint32_t>(runs.size());
  rc = LabelIndexedRuns(runs.data(), count, rows.data(), height, connectivity);
  if (rc != KV_OK) return rc;
  // Sorting groups the runs of each label together for BuildObjectsFromRuns; the local row index
  // is not used after this.
  SortRunsByLabel(runs.data(), count);
  return BuildObjectsFromRuns(set, runs.data(), count, width, height);
}

// Only one-component pictures are accepted; a null set or picture gives the same error.
int CheckPicture(const SKvRleBin* set, const SKvPicBuf* pic) {
  if (set == nullptr || pic == nullptr || pic->uiComp != 1) return KV_ERR_INVALID_DATA;
  return KV_OK;
}

// Runs of one row appended to a run-form set as row y.
template <class T>
int AddRow(SKvRleBin* set, uint32_t y, const T* row) {
  if (set == nullptr || row == nullptr) return KV_ERR_ARGUMENT;
  // AddRow needs a run-form set with a row index, and y inside the set's height.
  if (set->bObjects || set->pRowIndex == nullptr || y >= set->uiHeight) return KV_ERR_INVALID_DATA;
  SKvRleBinRowIndex& entry = set->pRowIndex[y];
  // Runs of this row are appended from here; the difference from the final count gives how many
  // were added.
  const uint32_t first = set->uiRunCount;
  int rc = KV_OK;
  ScanRow(row, set->uiWidth, [](T v) { return v != 0 ? 1u : 0u; },
          [&](uint32_t x, uint32_t length, uint32_t) {
            // After a failed growth the remaining stretches of the row are skipped and rc keeps
            // the error.
            if (rc != KV_OK) return;
            // Capacity is counted in bytes; the sum is formed in 64 bits so count + 1 cannot wrap.
            const uint64_t needed = (uint64_t(set->uiRunCount) + 1) * sizeof(SKvRleBinRun);
            if (needed > set->uiRunCapacity || set->pRuns == nullptr) {
              const uint64_t capacity =
                  set->pRuns == nullptr ? kRunStoreStart : set->uiRunCapacity + kRunStoreStep;
              // uiRunCapacity is 32-bit, so a capacity past UINT32_MAX is reported as out of
              // memory without calling KV_Realloc.
              void* grown = capacity > UINT32_MAX ? nullptr : KV_Realloc(set->pRuns, capacity, 0);
              if (grown == nullptr) {
                rc = KV_ERR_NO_MEMORY;
                return;
              }
              set->pRuns = static_cast<SKvRleBinRun*>(grown);
              set->uiRunCapacity = static_cast<uint32_t>(capacity);
            }
            // Label 0: runs stay unlabelled until KV_RleBinLabelRuns labels them.
            set->pRuns[set->uiRunCount++] = {0, y, x, length};
          });
  const uint32_t added = set->uiRunCount - first;
  // An entry that was empty, or that gains runs, takes this call's first run as its start; the
  // count adds up over calls for the same y.
  if (entry.uiCount == 0 || added > 0) entry.uiFirst = first;
  entry.uiCount += added;
  return rc;
}

template <class T>
int AddPictureRows(SKvRleBin* set, const SKvPicBuf& pic) {
  // The whole picture is checked once, since AddRow reads set->uiWidth samples from each row
  // pointer without checking the row.
  if (!PicRowsFit(pic, pic.uiWidth, pic.uiHeight, sizeof(T))) return KV_ERR_INVALID_DATA;
  for (uint32_t y = 0; y < pic.uiHeight; ++y) {
    // Rows go in picture order, so pRuns stays in row order.
    const int rc = AddRow(set, y, PicRow<T>(pic, y));
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

}  // namespace

int KV_RleBinFromPicBuf(SKvRleBin* set, const SKvPicBuf* pic) {
  if (set == nullptr) return KV_ERR_INVALID_DATA;
  // Object-form sets are labelled with connectivity 8; run-form sets only receive runs.
  return set->bObjects ? KV_RleBinLabelPicBuf(set, pic, 8) : KV_RleBinRunsFromPicBuf(set, pic);
}

int KV_RleBinLabelPicBuf(SKvRleBin* set, const SKvPicBuf* pic, uint32_t connectivity) {
  if (const int rc = CheckPicture(set, pic); rc != KV_OK) return rc;
  try {
    // WithSampleType picks the sample type from uiBpc and calls the lambda with a value of that
    // type.
    return WithSampleType(pic->uiBpc, [&](auto sample) {
      using T = decltype(sample);
      return LabelRegions<T>(set, *pic, [](T v) { return v != 0; },
                             static_cast<int32_t>(connectivity));
    });
  } catch (const std::bad_alloc&) {
    // Vector growth in CollectRuns throws std::bad_alloc; it becomes an error code here.
    return KV_ERR_NO_MEMORY;
  }
}

int KV_RleBinLabelPicBufValue(SKvRleBin* set, const SKvPicBuf* pic, uint32_t value,
                              uint32_t connectivity) {
  if (const int rc = CheckPicture(set, pic); rc != KV_OK) return rc;
  try {
    return WithSampleType(pic->uiBpc, [&](auto sample) {
      using T = decltype(sample);
      // Samples compare at their own width: a byte never equals 300.
      return LabelRegions<T>(set, *pic, [value](T v) { return uint32_t(v) == value; },
                             static_cast<int32_t>(connectivity));
    });
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}

int KV_RleBinFromLabelPicBuf(SKvRleBin* set, const SKvPicBuf* pic) {
  if (const int rc = CheckPicture(set, pic); rc != KV_OK) return rc;
  if (pic->uiBpc != 8 && pic->uiBpc != 16 && pic->uiBpc != 32)
    return BuildObjectsFromRuns(set, nullptr, 0, pic->uiWidth, pic->uiHeight);
  try {
    return WithSampleType(pic->uiBpc, [&](auto sample) {
      using T = decltype(sample);
      if (!PicRowsFit(*pic, pic->uiWidth, pic->uiHeight, sizeof(T))) return int(KV_ERR_INVALID_DATA);
      std::vector<SKvRleBinRun> runs;
      std::vector<SKvRleBinRowIndex> rows;
      const int rc = CollectRuns<T>(*pic, pic->uiWidth, pic->uiHeight,
                                    [](T v) { return uint32_t(v); }, runs, rows);
      if (rc != KV_OK) return rc;
      SortRunsByLabel(runs.data(), runs.size());
      return BuildObjectsFromRuns(set, runs.data(), runs.size(), pic->uiWidth, pic->uiHeight);
    });
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}

int KV_RleBinLabelRuns(SKvRleBin* set) {
  if (set == nullptr || set->bObjects) return KV_ERR_INVALID_DATA;
  // A set with rows must have its row index, which LabelIndexedRuns walks.
  if (set->uiHeight > 0 && set->pRowIndex == nullptr) return KV_ERR_INVALID_DATA;
  // Labels are cleared before LabelIndexedRuns, as in LabelRegions.
  for (uint32_t i = 0; i < set->uiRunCount; ++i) set->pRuns[i].uiLabel = 0;
  int rc = LabelIndexedRuns(set->pRuns, set->uiRunCount, set->pRowIndex, set->uiHeight, 8);
  if (rc != KV_OK) return rc;
  SortRunsByLabel(set->pRuns, set->uiRunCount);
  rc = BuildObjectsFromRuns(set, set->pRuns, set->uiRunCount, set->uiWidth, set->uiHeight);
  if (rc != KV_OK) KV_RleBinFree(set);  // the runs are no longer in row order
  return rc;
}

int KV_RleBinRunsFromPicBuf(SKvRleBin* set, const SKvPicBuf* pic) {
  if (const int rc = CheckPicture(set, pic); rc != KV_OK) return rc;
  const uint32_t bytes = SampleBytes(pic->uiBpc);
  if (!PicRowsFit(*pic, pic->uiWidth, pic->uiHeight, bytes)) return KV_ERR_INVALID_DATA;
  // The set is emptied and reinitialised in run form before its size is set.
  ReleaseAllBuffers(set);
  KV_RleBinInit(set, 0, false);
  KV_RleBinSetSize(set, pic->uiWidth, pic->uiHeight);
  // A failed KV_RleBinSetSize shows as a height that differs from the picture's, taken as out of
  // memory.
  if (set->uiHeight != pic->uiHeight) return KV_ERR_NO_MEMORY;
  const int rc = WithSampleType(pic->uiBpc, [&](auto sample) {
    return AddPictureRows<decltype(sample)>(set, *pic);
  });
  // On failure the set is freed rather than left with some rows filled.
  if (rc != KV_OK) KV_RleBinFree(set);
  return rc;
}

// Each row holds set->uiWidth samples; the caller must supply that many.
int KV_RleBinAddRow8(SKvRleBin* set, uint32_t y, const uint8_t* row) { return AddRow(set, y, row); }

int KV_RleBinAddRow16(SKvRleBin* set, uint32_t y, const uint16_t* row) {
  return AddRow(set, y, row);
}

uint32_t KV_RleBinEqualRunLength(const SKvPicBuf* pic, uint32_t y, uint32_t x) {
  if (pic == nullptr || y >= pic->uiHeight || x >= pic->uiWidth) return 0;
  const int64_t count = WithSampleType(pic->uiBpc, [&](auto sample) -> int64_t {
    using T = decltype(sample);
    // Only rows up to y need to fit for this read.
    if (!PicRowsFit(*pic, pic->uiWidth, y + 1, sizeof(T))) return 0;
    const T* row = PicRow<T>(*pic, y);
    // The count starts at 1 for the sample at x; for a row 5 5 5 7 and x = 0 the loop stops at 3,
    // giving 3.
    uint32_t end = x + 1;
    while (end < pic->uiWidth && row[end] == row[x]) ++end;
    return end - x;
  });
  // A negative result from WithSampleType becomes 0.
  return count < 0 ? 0 : static_cast<uint32_t>(count);
}
