#pragma once

// Run-length object sets: one binary layer of one plane in memory. A set is
// either a list of objects (object form: what files store, what painters and
// hit tests read) or a flat list of runs with a row index (run form: runs
// taken straight from a picture, which labelling turns into objects).
//
// The labelling, painting, record and editing operations on these sets are
// declared in rle_bin_label.h, rle_bin_paint.h, rle_bin_record.h,
// rle_bin_edit.h and rle_label_image.h.

#include <cstdint>

// One span of a row: pixels uiX .. uiX + uiLength - 1 (uiLength at least 1).
struct SKvRleBinSpan {
  uint32_t uiX;
  uint32_t uiLength;
};

// A row record: its y and span count, the spans directly after it. A row
// takes 8 + 8 x uiSpanCount bytes; the next row follows its last span.
struct SKvRleBinRow {
  uint32_t uiY;
  uint32_t uiSpanCount;
};

// Object flags.
constexpr uint32_t KV_RLEBIN_PRIORITY = 0x1;  // hit test returns it at once
constexpr uint32_t KV_RLEBIN_HIDDEN = 0x40;   // skipped by hit tests and some painters
constexpr uint32_t KV_RLEBIN_NOT_RECT = 0x800;

// The header of an object record (36 bytes, 32-bit little-endian words in
// memory and in stored records). uiRowCount row records follow at offset 36
// in increasing y, each with its spans in increasing x, separated by at least
// one pixel; the last uiUserBytes (of the set) bytes of the uiSize bytes are
// caller data. Objects lie one after another in the set's block; every
// object size is a multiple of 4, so every header is 4-byte aligned.
struct SKvRleBinObject {
  uint32_t uiId;
  int32_t iLeft;    // bounding box, inclusive
  int32_t iTop;
  int32_t iRight;
  int32_t iBottom;
  uint32_t uiSize;      // bytes of the whole record; the next object starts here
  uint32_t uiRowCount;
  uint32_t uiLastRow;   // offset of the last row from the object start (36 for 0 or 1 rows)
  uint32_t uiFlags;
};
static_assert(sizeof(SKvRleBinObject) == 36);

// A run of the run form and of labelling: provisional or final label (0 not
// labelled), row, first pixel, length.
struct SKvRleBinRun {
  uint32_t uiLabel;
  uint32_t uiY;
  uint32_t uiX;
  uint32_t uiLength;
};

// Runs of one row in the run form: count and index of the first in pRuns.
struct SKvRleBinRowIndex {
  uint32_t uiCount;
  uint32_t uiFirst;
};

// The set. A plain record: KV_RleBinInit before any other use. It owns
// pObjects, pRuns and pRowIndex (library blocks); a set of one form leaves
// the other form's fields zero.
struct SKvRleBin {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiObjectCount;
  uint32_t uiDataSize;    // bytes of pObjects in use
  uint32_t uiLastObject;  // offset of the last object (0 for at most one)
  uint32_t uiUserBytes;   // caller bytes at the end of every object (a multiple of 4)
  uint8_t* pObjects;
  bool bObjects;          // true: object form
  uint32_t uiRunCount;
  uint32_t uiRunCapacity;  // bytes reserved for pRuns
  SKvRleBinRun* pRuns;
  SKvRleBinRowIndex* pRowIndex;  // uiHeight entries in run form
  uint32_t uiColor;
  uint32_t uiObjectCapacity;  // bytes allocated for pObjects (at least uiDataSize)
};

// Life cycle and form. userBytes is rounded up to a multiple of 4 so that
// objects stay aligned.
void KV_RleBinInit(SKvRleBin* set, uint32_t userBytes, bool objectForm);
// The frame; in run form the row index is resized to height entries, new
// entries zero (when that fails the set keeps its old frame).
void KV_RleBinSetSize(SKvRleBin* set, uint32_t width, uint32_t height);
void KV_RleBinFree(SKvRleBin* set);
// Makes the object block bytes long (0 does nothing). -9 when the resize
// fails or would cut objects in use (the set is unchanged).
int KV_RleBinReserve(SKvRleBin* set, uint32_t bytes);
void KV_RleBinResetLike(SKvRleBin* set, const SKvRleBin* model);
void KV_RleBinAdoptFormat(SKvRleBin* set, const SKvRleBin* model);

// Copying and conversion (0; -9 for a null set or a failed allocation, dst
// then left empty with src's format; -4 for a null object).
int KV_RleBinCopy(SKvRleBin* dst, const SKvRleBin* src);
int KV_RleBinCopyToRuns(SKvRleBin* dst, const SKvRleBin* src);
int KV_RleBinToRuns(SKvRleBin* set);
int KV_RleBinToObjects(SKvRleBin* set);
int KV_RleBinCopyToObjects(SKvRleBin* dst, const SKvRleBin* src);
int KV_RleBinRunsFromObject(SKvRleBin* set, const SKvRleBinObject* obj);

// Walking objects and rows. Every walk stays inside the set's data and the
// object's size.
SKvRleBinObject* KV_RleBinNextObject(const SKvRleBin* set, const SKvRleBinObject* obj);
SKvRleBinObject* KV_RleBinObjectAt(const SKvRleBin* set, uint32_t index);
SKvRleBinObject* KV_RleBinFindObject(const SKvRleBin* set, uint32_t id);
SKvRleBinObject* KV_RleBinFindNextObject(const SKvRleBin* set, const SKvRleBinObject* after,
                                         uint32_t id);
void* KV_RleBinObjectUserData(const SKvRleBin* set, uint32_t id);
// The first row for null (null for an object without rows), else the next
// one, null after the last.
SKvRleBinRow* KV_RleBinNextRow(const SKvRleBinObject* obj, const SKvRleBinRow* row);
uint8_t* KV_RleBinObjectEnd(const SKvRleBinObject* obj);
uint32_t KV_RleBinObjectRunCount(const SKvRleBinObject* obj);
bool KV_RleBinObjectIsRect(const SKvRleBinObject* obj);
int KV_RleBinCopyFlags(SKvRleBinObject* dst, const SKvRleBinObject* src);
bool KV_RleBinSameSize(const SKvRleBin* a, const SKvRleBin* b);
bool KV_RleBinSameForm(const SKvRleBin* a, const SKvRleBin* b);
// Same form: frame, counters and object bytes (object form) or runs and row
// index (run form). Different forms are never equal.
bool KV_RleBinEqual(const SKvRleBin* a, const SKvRleBin* b);

// Spans: equal fields; ordered by uiX, then uiLength; overlapping when they
// share a column.
bool operator==(const SKvRleBinSpan& a, const SKvRleBinSpan& b);
bool operator!=(const SKvRleBinSpan& a, const SKvRleBinSpan& b);
bool operator<(const SKvRleBinSpan& a, const SKvRleBinSpan& b);
bool KV_RleBinSpansOverlap(const SKvRleBinSpan& a, const SKvRleBinSpan& b);
