#pragma once

// Editing run-length object sets (adding, copying and deleting objects,
// cropping a set to a rectangle) and shape operations on single objects
// (complement inside the box, hole filling, directional edge counts).
//
// Results: 0; -3 out of memory (the set keeps its objects); -4 null
// argument; -9 a run-form set or an unusable position, table or object.
// Objects returned by the shape operations are library blocks without
// caller bytes that the caller releases with KV_Free.

#include <cstdint>

#include "nd2/rle_bin.h"

// Adding and copying. Copies keep their identifier unless the name says
// NewId (one more than the largest identifier of the set, 1 in an empty
// one). outIndex receives the new object's position, out its address.
int KV_RleBinAddObject(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex);
// Appends into room reserved with KV_RleBinReserve; -9 when it does not fit.
int KV_RleBinAppendObject(SKvRleBin* set, const SKvRleBinObject* obj, SKvRleBinObject** out);
int KV_RleBinAddObjectNewId(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex);
int KV_RleBinAddObjectNewIdPtr(SKvRleBin* set, const SKvRleBinObject* obj, uint32_t* outIndex,
                               SKvRleBinObject** out);
// Adds the part of the object inside the set's frame (nothing, and 0, when
// no pixel is inside); out receives the added object.
int KV_RleBinAddObjectClipped(SKvRleBin* set, const SKvRleBinObject* obj, bool keepId,
                              SKvRleBinObject** out);
// Copies of the objects of src whose identifier is not among ids (all for
// idCount 0). 0 also when a pointer is null, src is empty or dst is in run
// form (nothing copied); -3 when dst cannot grow.
int KV_RleBinCopyObjectsExcept(SKvRleBin* dst, const SKvRleBin* src, const uint32_t* ids,
                               uint32_t idCount);
// Copies with new identifiers of the objects whose (flags & mask) == value.
int KV_RleBinCopyObjectsByFlags(SKvRleBin* dst, const SKvRleBin* src, uint32_t value, uint32_t mask);

// Deleting. offsets: entry i the offset of object i, entry uiObjectCount
// the end marker 0xFFFFFFFF, built before any deletion.
constexpr uint32_t KV_RLEBIN_OFFSETS_END = 0xFFFFFFFFu;
int KV_RleBinDeleteRange(SKvRleBin* set, uint32_t first, uint32_t count, const uint32_t* offsets);
// positions strictly ascending and below the object count (-9 otherwise,
// nothing deleted).
int KV_RleBinDeleteObjects(SKvRleBin* set, const uint32_t* positions, uint32_t n);
int KV_RleBinDeleteAt(SKvRleBin* set, uint32_t position);
// -9 when no object has the identifier.
int KV_RleBinDeleteById(SKvRleBin* set, uint32_t id);
// Removes every object whose flags equal value.
int KV_RleBinDeleteByFlags(SKvRleBin* set, uint32_t value);

// Cuts every object of src to the rectangle; pieces that fall apart
// (8-connectivity) become separate objects: the first keeps the object's
// identifier, the others take new ones counting up from the largest
// identifier of src, unique across the set. dst becomes an object-form set
// of its own frame and caller bytes holding the pieces.
int KV_RleBinCrop(SKvRleBin* dst, const SKvRleBin* src, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height);

// Shape operations (null for a null object or out of memory).
//
// The pixels of the box not in the object; rows without pixels left out.
SKvRleBinObject* KV_RleBinComplement(const SKvRleBinObject* obj);
// The object with every hole (background not 4-connected to the box border)
// filled.
SKvRleBinObject* KV_RleBinFillHoles(const SKvRleBinObject* obj);

// The steps of hole filling. The marking map holds one byte per pixel of the
// object's box, stride bytes per row; the flood stack one entry per span of
// the object.
struct SKvRleBinFloodEntry {
  uint32_t uiY;
  uint32_t uiOne;  // always 1: the entry is shaped like a one-span row
  uint32_t uiX;
  uint32_t uiLength;
};
// The spans all of whose map cells are marked (box and identifier kept).
SKvRleBinObject* KV_RleBinKeepMarkedRuns(const SKvRleBinObject* obj, const uint8_t* map,
                                         uint32_t stride);
// Marks and pushes the spans touching the box border; returns how many.
uint32_t KV_RleBinSeedBorder(const SKvRleBinObject* obj, SKvRleBinFloodEntry* stack,
                             uint32_t* count, uint8_t* map, uint32_t stride);
// Marks and pushes the unmarked spans of rows y - 1 .. y + 1 sharing a column
// with the span.
void KV_RleBinFloodStep(uint32_t y, SKvRleBinSpan span, SKvRleBinFloodEntry* stack, uint32_t* count,
                        const SKvRleBinObject* obj, uint8_t* map, uint32_t stride);
// When span and candidate share a column and the candidate has an unmarked
// cell: marks it whole and returns true. left is the box's iLeft.
bool KV_RleBinFloodMark(SKvRleBinSpan span, const SKvRleBinSpan* candidate, uint32_t rowInBox,
                        uint32_t left, uint8_t* map, uint32_t stride);
// True when the span has an unmarked cell; with mark, its cells are then
// all marked.
bool KV_RleBinMarkRun(const SKvRleBinSpan* span, uint32_t rowInBox, uint32_t left, uint8_t* map,
                      uint32_t stride, bool mark);

// out[0] spans; out[1], out[2], out[3] the pixels without an object pixel
// above-right, above and above-left (rows taken as consecutive), over a
// frame frameWidth pixels wide (pixels beyond it are not counted).
void KV_RleBinDirectionalCounts(const SKvRleBinObject* obj, uint32_t out[4], uint32_t frameWidth);
// The counts of the object with its holes filled; zeros when that fails.
void KV_RleBinFilledCounts(const SKvRleBinObject* obj, uint32_t out[4], uint32_t frameWidth);
