#pragma once

// Painting run-length object sets into one-bit masks and one-component
// pictures, and finding the object under a point.
//
// Painters return -9 for a missing target or block, a picture of more than
// one component, rows that do not fit the block, or a target smaller than
// the set's frame; nothing is painted then. Spans are clipped to the target,
// so a set whose objects stray from its frame never writes outside it.

#include <cstdint>

#include "nd2/rle_bin.h"

struct SKvBinBuf;
struct SKvPicBuf;

// Hit tests (run-form sets hold no objects and find nothing). The point is a
// pixel; outIndex and outObject may be null.
//
// The first priority object (flag 0x1) containing the pixel, else the first
// containing one that is not hidden (flag 0x40).
bool KV_RleBinHitTest(const SKvRleBin* set, int32_t x, int32_t y, uint32_t* outIndex,
                      SKvRleBinObject** outObject);
// The first object containing the pixel, whatever its flags.
bool KV_RleBinHitTestFirst(const SKvRleBin* set, int32_t x, int32_t y, uint32_t* outIndex,
                           SKvRleBinObject** outObject);
bool KV_RleBinObjectHitTest(const SKvRleBinObject* obj, int32_t x, int32_t y);
// The visible object whose outline corner is nearest (Chebyshev distance) to
// (x, y) within 10 screen pixels at zoom screen pixels per image pixel;
// false for a zoom not above 0.00001 or a point that is not finite.
bool KV_RleBinPickNearest(const SKvRleBin* set, uint32_t* outIndex, SKvRleBinObject** outObject,
                          double* outDistance, double x, double y, double zoom);
// The corner grid of an object: (W + 1) x (H + 1) byte cells over its box,
// non-zero where one to three of its pixels touch the corner. The caller
// keeps the buffer (a library block, reused when large enough). A null object
// or an empty box leave it unchanged; a grid past 32-bit sizes or out of
// memory leaves *buffer null and *bufferSize 0.
void KV_RleBinCornerGrid(const SKvRleBinObject* obj, uint8_t** buffer, uint32_t* bufferSize);
// The smallest Chebyshev distance from (x, y) to an outline corner; 1e10 when
// there is none.
double KV_RleBinDistanceToOutline(double x, double y, const SKvRleBinObject* obj, uint8_t** buffer,
                                  uint32_t* bufferSize);

// Clears the mask and sets the bits of every object (object form) or run.
int KV_RleBinPaintBitMask(SKvBinBuf* mask, const SKvRleBin* set);
// The same without hidden objects.
int KV_RleBinPaintBitMaskVisible(SKvBinBuf* mask, const SKvRleBin* set);
// The same for objects whose flags hold every bit of required and none of
// excluded (run form: every run).
int KV_RleBinPaintBitMaskByFlags(SKvBinBuf* mask, const SKvRleBin* set, uint32_t required,
                                 uint32_t excluded);
// Sets the bits of one object's pixels inside the mask, without clearing.
void KV_RleBinPaintObjectBits(SKvBinBuf* mask, const SKvRleBinObject* obj);
// Sets bits x .. x + length - 1 of a mask row (most significant bit first).
void KV_RleBinSetBits(uint8_t* row, int32_t x, int32_t length);

// Clears an 8-, 16- or 32-bit picture and paints every object or run with
// value; value 0 paints object identifiers (identifier 0 and runs as the
// depth's largest value; 0x00FFFFFF for runs in 32-bit samples). Deeper
// pictures are only cleared.
int KV_RleBinPaintPicBuf(SKvPicBuf* dst, const SKvRleBin* set, uint32_t value);
int KV_RleBinPaintPicBufIds(SKvPicBuf* dst, const SKvRleBin* set);
// Paints over a picture without clearing it, leaving hidden objects out;
// bytes for pictures of up to 8 bits, 16-bit words for deeper ones (value 0:
// the identifier's low 8 or 16 bits, all ones when those are 0).
int KV_RleBinPaintPicBuf816(SKvPicBuf* dst, const SKvRleBin* set, uint32_t value);
int KV_RleBinPaintPicBuf816Ids(SKvPicBuf* dst, const SKvRleBin* set);
