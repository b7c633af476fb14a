#pragma once

// Square-window filters on one-component integer pictures (8-bit samples or
// 16-bit samples of 9..16 bits), and the small window helpers beside them.
//
// Window of size s: half = ceil(s / 2); around column x it covers
// x - (s - half) .. x + half - 1, likewise for rows (centred for odd s, one
// further left than right for even s). Each filter returns -9 for null
// pictures, pictures without data, pictures of another width or height than
// each other, more than one component, a depth outside the filter's class
// or rows too short for their samples. dst may be src.

#include <cstdint>

#include "imaging/pic_buf.h"

// Box mean: dst = floor(sum of src over the window clipped to the picture /
// number of those pixels). -2 for a size below 2, -3 without work memory.
int KV_MeanFilter8(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size);
int KV_MeanFilter16(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size);

// Local contrast: with the local minimum and maximum of src (of its box mean
// with smooth) over the window, mid = floor((min + max) / 2) and
// K = trunc(gain x 1024), dst = ((src - mid) x K >> 10) + mid limited to
// 0..2^(dst bits) - 1. The extremes are computed on every fourth column and
// row and interpolated between. -2 for a size below 2, -3 without work
// memory, -4 for a NaN gain (gains beyond +-2^30 are limited to it).
int KV_LocalContrast8(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                      double gain);
int KV_LocalContrast16(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                       double gain);

// Moves start..end inside 0..size - 1 keeping its length; a range longer
// than the size is clipped to it (start 0). 0, or -4 for a null pointer.
int KV_ShiftWindowInside(int32_t* start, int32_t* end, const uint32_t* size);
// The same against the picture's height.
int KV_ShiftRowsInside(int32_t* start, int32_t* end, const SKvPicBuf* pic);
// rect = {x0, y0, x1, y1}: rows y0..y1 against the height, columns x0..x1
// against the width.
int KV_ShiftRectInside(int32_t rect[4], const SKvPicBuf* pic);

// Minimum (out[0]) and maximum (out[1]) of data[from] .. data[to - 1], from
// below 0 taken as 0; an empty range gives the largest sample value and 0.
// The Min and Max forms write only their entry.
void KV_GetMinMaxU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]);
void KV_GetMinU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]);
void KV_GetMaxU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]);
void KV_GetMinMaxU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]);
void KV_GetMinU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]);
void KV_GetMaxU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]);

// -1, 0 or 1 as *a is below, equal to or above *b: a sorting comparison.
int KV_CompareU16(const uint16_t* a, const uint16_t* b);
