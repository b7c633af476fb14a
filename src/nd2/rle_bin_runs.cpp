// Conversions between the object form and the run form of a set.

#include <algorithm>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_label.h"

using namespace kv::detail;

namespace {

// Fills an empty run-form set with runs (label 0) sorted by y, then x, and
// builds its row index. Runs outside the rows of the frame are dropped.
template <class EachSpan>
int FillRuns(SKvRleBin* out, uint64_t spanCount, EachSpan&& eachSpan) {
  if (spanCount > UINT32_MAX / sizeof(SKvRleBinRun)) return KV_ERR_INVALID_DATA;
  if (out->uiHeight > 0 && out->pRowIndex == nullptr) return KV_ERR_INVALID_DATA;
  if (spanCount == 0) return KV_OK;
  auto* runs = static_cast<SKvRleBinRun*>(KV_Alloc(KV_ALLOC_ZERO, spanCount * sizeof(SKvRleBinRun)));
  if (runs == nullptr) return KV_ERR_INVALID_DATA;
  uint32_t count = 0;
  eachSpan([&](uint32_t y, uint32_t x, uint32_t length) {
    if (y < out->uiHeight && count < spanCount) runs[count++] = {0, y, x, length};
  });
  std::sort(runs, runs + count, [](const SKvRleBinRun& a, const SKvRleBinRun& b) {
    return a.uiY != b.uiY ? a.uiY < b.uiY : a.uiX < b.uiX;
  });
  for (uint32_t i = 0; i < count; ++i) ++out->pRowIndex[runs[i].uiY].uiCount;
  uint32_t first = 0;
  for (uint32_t y = 0; y < out->uiHeight; ++y) {
    out->pRowIndex[y].uiFirst = first;
    first += out->pRowIndex[y].uiCount;
  }
  out->pRuns = runs;
  out->uiRunCount = count;
  out->uiRunCapacity = static_cast<uint32_t>(spanCount * sizeof(SKvRleBinRun));
  return KV_OK;
}

// out (released) becomes a run-form set of the frame holding the runs.
template <class EachSpan>
int MakeRunSet(SKvRleBin* out, uint32_t width, uint32_t height, uint64_t spanCount,
               EachSpan&& eachSpan) {
  ReleaseAllBuffers(out);
  KV_RleBinInit(out, 0, false);
  KV_RleBinSetSize(out, width, height);
  if (out->uiHeight != height) return KV_ERR_INVALID_DATA;
  const int rc = FillRuns(out, spanCount, eachSpan);
  if (rc != KV_OK) KV_RleBinFree(out);
  return rc;
}

int RunsOfObjects(SKvRleBin* out, const SKvRleBin& src) {
  uint64_t spans = 0;
  ForEachObject(src, [&](const SKvRleBinObject& obj, uint32_t) {
    spans += KV_RleBinObjectRunCount(&obj);
    return true;
  });
  return MakeRunSet(out, src.uiWidth, src.uiHeight, spans, [&](auto&& add) {
    ForEachObject(src, [&](const SKvRleBinObject& obj, uint32_t) {
      ForEachObjectSpan(obj, add);
      return true;
    });
  });
}

}  // namespace

int KV_RleBinCopyToRuns(SKvRleBin* dst, const SKvRleBin* src) {
  if (dst == nullptr || src == nullptr) return KV_ERR_INVALID_DATA;
  if (!src->bObjects) return KV_RleBinCopy(dst, src);
  if (dst != src) return RunsOfObjects(dst, *src);
  return KV_RleBinToRuns(dst);
}

int KV_RleBinToRuns(SKvRleBin* set) {
  if (set == nullptr) return KV_ERR_INVALID_DATA;
  if (!set->bObjects) return KV_OK;
  SKvRleBin runs;
  KV_RleBinInit(&runs, 0, false);
  const int rc = RunsOfObjects(&runs, *set);
  if (rc != KV_OK) return rc;
  runs.uiColor = set->uiColor;
  ReleaseAllBuffers(set);
  *set = runs;
  return KV_OK;
}

int KV_RleBinToObjects(SKvRleBin* set) {
  if (set == nullptr) return KV_ERR_INVALID_DATA;
  return set->bObjects ? KV_OK : KV_RleBinLabelRuns(set);
}

int KV_RleBinCopyToObjects(SKvRleBin* dst, const SKvRleBin* src) {
  const int rc = KV_RleBinCopy(dst, src);
  if (rc != KV_OK || dst->bObjects) return rc;
  return KV_RleBinLabelRuns(dst);
}

int KV_RleBinRunsFromObject(SKvRleBin* set, const SKvRleBinObject* obj) {
  if (set == nullptr || obj == nullptr) return KV_ERR_ARGUMENT;
  // The frame reaches the object's right and bottom edges; an object without
  // pixels (its box inverted) gives an empty frame.
  const int64_t width = std::clamp<int64_t>(int64_t(obj->iRight) + 1, 0, UINT32_MAX);
  const int64_t height = std::clamp<int64_t>(int64_t(obj->iBottom) + 1, 0, UINT32_MAX);
  return MakeRunSet(set, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    KV_RleBinObjectRunCount(obj), [&](auto&& add) { ForEachObjectSpan(*obj, add); });
}
