#pragma once

// Helpers shared by the run-length object set operations: bounded walks over
// objects and rows, a builder of single objects, and the appenders that grow
// a set's object block.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/memory.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin.h"

namespace kv::detail {

// Owns a library block.
struct KvFreeDeleter {
  void operator()(void* p) const { KV_Free(p); }
};
template <class T>
using KvBlockPtr = std::unique_ptr<T, KvFreeDeleter>;

constexpr uint32_t kRleObjectHeaderBytes = 36;
constexpr int32_t kRleEmptyBoxLow = INT32_MAX;    // iLeft / iTop of an object without pixels
constexpr int32_t kRleEmptyBoxHigh = INT32_MIN;   // iRight / iBottom

inline const SKvRleBinSpan* RowSpans(const SKvRleBinRow* row) {
  return reinterpret_cast<const SKvRleBinSpan*>(row + 1);
}
inline SKvRleBinSpan* RowSpans(SKvRleBinRow* row) {
  return reinterpret_cast<SKvRleBinSpan*>(row + 1);
}
inline uint64_t RowBytes(uint32_t spanCount) { return 8 + 8 * uint64_t(spanCount); }

inline SKvRleBinObject* ObjectAtOffset(const SKvRleBin& set, uint64_t offset) {
  return reinterpret_cast<SKvRleBinObject*>(set.pObjects + offset);
}

// Visits the objects of an object-form set in order, fn(object, index) ->
// bool (false stops). Stops at uiObjectCount or at the first object that does
// not lie wholly inside uiDataSize.
template <class Fn>
void ForEachObject(const SKvRleBin& set, Fn&& fn) {
  if (!set.bObjects || set.pObjects == nullptr) return;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < set.uiObjectCount; ++i) {
    if (offset + kRleObjectHeaderBytes > set.uiDataSize) return;
    SKvRleBinObject* obj = ObjectAtOffset(set, offset);
    const uint64_t size = obj->uiSize;
    if (size < kRleObjectHeaderBytes || offset + size > set.uiDataSize) return;
    if (!fn(*obj, i)) return;
    offset += size;
  }
}

// Visits the rows of an object in order, fn(row, spans) -> bool (false
// stops). Stops at uiRowCount or at the first row not wholly inside uiSize.
template <class Fn>
void ForEachObjectRow(const SKvRleBinObject& obj, Fn&& fn) {
  const auto* base = reinterpret_cast<const uint8_t*>(&obj);
  uint64_t pos = kRleObjectHeaderBytes;
  for (uint32_t r = 0; r < obj.uiRowCount; ++r) {
    if (pos + 8 > obj.uiSize) return;
    const auto* row = reinterpret_cast<const SKvRleBinRow*>(base + pos);
    const uint64_t bytes = RowBytes(row->uiSpanCount);
    if (pos + bytes > obj.uiSize) return;
    if (!fn(*row, RowSpans(row))) return;
    pos += bytes;
  }
}

// Visits every span of an object: fn(y, x, length).
template <class Fn>
void ForEachObjectSpan(const SKvRleBinObject& obj, Fn&& fn) {
  ForEachObjectRow(obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
    for (uint32_t s = 0; s < row.uiSpanCount; ++s) fn(row.uiY, spans[s].uiX, spans[s].uiLength);
    return true;
  });
}

// Builds one object without caller bytes, row by row; rows left without
// spans are dropped, the box is computed from the spans (signed). Grows a
// std::vector: callers catch std::bad_alloc.
class KvObjectBuilder {
 public:
  KvObjectBuilder();
  void StartRow(uint32_t y);
  // Appends to the row last started (spans in increasing x).
  void AddSpan(uint32_t x, uint32_t length);
  bool HasSpans() const;
  // The finished object inside the builder (valid until the next change),
  // null past 32-bit sizes.
  const SKvRleBinObject* View(uint32_t id, uint32_t flags);
  // The finished object as a library block, with the box of box when given;
  // null when out of memory or past 32-bit sizes.
  SKvRleBinObject* Finish(uint32_t id, uint32_t flags, const SKvRleBinObject* box = nullptr);

 private:
  void CloseRow();

  std::vector<uint32_t> m_words;
  size_t m_row = 0;      // word index of the open row, 0 for none
  size_t m_lastRow = 0;  // word index of the last kept row
  uint32_t m_rows = 0;
  int64_t m_left, m_top, m_right, m_bottom;
};

// Grows the object block to hold at least needed bytes, by at least step
// bytes; -3 past 32 bits or when out of memory.
int GrowObjectBlock(SKvRleBin* set, uint64_t needed, uint64_t step);

// Appends a copy of an object (size bytes) with the given id; the block grows
// exactly when needed (grow) or must already have the room (-9 otherwise).
int AppendObjectCopy(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t id, bool grow,
                     SKvRleBinObject** out);

// Scans one row of width samples for maximal stretches of one key, key(v) ->
// u32 (0 is background), and calls emit(x, length, key) for every stretch
// with a non-zero key, left to right.
template <class T, class Key, class Emit>
void ScanRow(const T* row, uint32_t width, Key&& key, Emit&& emit) {
  uint32_t x = 0;
  while (x < width) {
    const uint32_t k = key(row[x]);
    uint32_t end = x + 1;
    while (end < width && key(row[end]) == k) ++end;
    if (k != 0) emit(x, end - x, k);
    x = end;
  }
}

// Bytes of one sample of a one-component picture of that depth: 1 up to 8
// bits, 2 up to 16, 4 up to 32; 0 for deeper pictures.
inline uint32_t SampleBytes(uint32_t bpc) { return bpc <= 8 ? 1 : bpc <= 16 ? 2 : bpc <= 32 ? 4 : 0; }

// True when width samples of sampleBytes in each of height rows lie inside
// the picture's block.
inline bool PicRowsFit(const SKvPicBuf& pic, uint32_t width, uint32_t height, uint32_t sampleBytes) {
  if (width == 0 || height == 0) return true;
  const uint64_t row = uint64_t(width) * sampleBytes;
  return pic.pData != nullptr && sampleBytes != 0 && pic.uiWidthBytes >= row &&
         uint64_t(height - 1) * pic.uiWidthBytes + row <= pic.uiSize;
}

// The same for a mask of width x height pixels.
inline bool MaskRowsFit(const SKvBinBuf& mask, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return true;
  const uint64_t row = (uint64_t(width) + 7) / 8;
  return mask.pData != nullptr && mask.uiWidthBytes >= row &&
         uint64_t(height - 1) * mask.uiWidthBytes + row <= mask.uiSize;
}

// Calls fn(T()) with the sample type of a depth (uint8_t, uint16_t or
// uint32_t); -9 for deeper pictures.
template <class Fn>
auto WithSampleType(uint32_t bpc, Fn&& fn) {
  using Result = decltype(fn(uint8_t()));
  switch (SampleBytes(bpc)) {
    case 1: return fn(uint8_t());
    case 2: return fn(uint16_t());
    case 4: return fn(uint32_t());
    default: return Result(-9);
  }
}

template <class T>
inline const T* PicRow(const SKvPicBuf& pic, uint32_t y) {
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic.pData) + uint64_t(y) * pic.uiWidthBytes);
}

// Releases the buffers of both forms (the fields stay).
void ReleaseAllBuffers(SKvRleBin* set);

// Labels the runs of rows 0 .. height - 1 of a row index (runs of a row
// consecutive and in increasing x) and resolves the labels: every run ends
// with the smallest provisional label of its object. 0; -3; -9 for an index
// that points past the runs.
int LabelIndexedRuns(SKvRleBinRun* runs, uint32_t runCount, const SKvRleBinRowIndex* rows,
                     uint32_t height, int32_t connectivity);
// Sorts by label, then y, then x.
void SortRunsByLabel(SKvRleBinRun* runs, size_t count);
// Appends one object per label of sorted runs (KV_RleBinNewObject and
// KV_RleBinAppendRun). 0 or -3.
int AppendRunsAsObjects(SKvRleBin* set, const SKvRleBinRun* runs, size_t count);
// The objects of sorted runs (identifiers 1 .. n) replace everything the set
// holds; it becomes an object-form set of the given frame. Unchanged on
// failure. 0 or -3.
int BuildObjectsFromRuns(SKvRleBin* set, const SKvRleBinRun* runs, size_t count, uint32_t width,
                         uint32_t height);

// Largest uiId of the set's objects (0 for none).
uint32_t LargestId(const SKvRleBin& set);

// The structural checks of a loaded set: objects and rows inside their sizes,
// sizes that add up to the data size, the last object and last row where the
// header says, rows in increasing y, spans separated and in increasing x,
// every span inside the frame and inside its object's box. 0 or -9.
int CheckObjects(const SKvRleBin& set);

// Loads a record (version checked, size at least the header and the data
// it states) into an object-form set, then checks the objects. With adopt a
// version-3 record's block (a library block of at least size bytes) becomes
// the set's object block on success; the caller keeps it on failure. On
// failure the set holds no objects. 0 or -9.
int LoadRecord(SKvRleBin* set, uint8_t* data, uint64_t size, bool adopt);

}  // namespace kv::detail
