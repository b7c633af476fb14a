// Window shifting, range extremes and the sample comparison of the
// square-window filters.

#include <algorithm>
#include <limits>

#include "base/result_codes.h"
#include "imaging/box_filter.h"
#include "imaging/plane_view.h"

using namespace kv::detail;

namespace {

// ShiftInside works in 64 bits. Results outside the int32 range are clamped to its ends rather
// than wrapped.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Scans data[max(from, 0)] up to data[to - 1]. An empty range or null data leaves the starting
// values, so out receives the type's maximum as the minimum and 0 as the maximum, for example
// {255, 0} for uint8_t. write picks which slots of out change.
template <class T, class Write>
void RangeExtremes(int32_t from, int32_t to, const T* data, T out[2], Write write) {
  if (!out) return;
  T lo = std::numeric_limits<T>::max(), hi = 0;
  if (data)
    for (int32_t i = std::max(from, 0); i < to; ++i) {
      lo = std::min(lo, data[i]);
      hi = std::max(hi, data[i]);
    }
  write(out, lo, hi);
}

template <class T>
void Both(T* out, T lo, T hi) {
  out[0] = lo;
  out[1] = hi;
}
template <class T>
void MinOnly(T* out, T lo, T) {
  out[0] = lo;
}
template <class T>
void MaxOnly(T* out, T, T hi) {
  out[1] = hi;
}

}  // namespace

int KV_ShiftWindowInside(int32_t* start, int32_t* end, const uint32_t* size) {
  if (!start || !end || !size) return KV_ERR_ARGUMENT;
  int64_t lo = *start, hi = *end;
  ShiftInside(lo, hi, *size);
  *start = ToInt32(lo);
  *end = ToInt32(hi);
  return KV_OK;
}

int KV_ShiftRowsInside(int32_t* start, int32_t* end, const SKvPicBuf* pic) {
  if (!pic) return KV_ERR_ARGUMENT;
  return KV_ShiftWindowInside(start, end, &pic->uiHeight);
}

// rect holds x0, y0, x1, y1. Rows are shifted against the height first, then columns against the
// width. Both calls get non-null pointers, so the returned code is the width call's.
int KV_ShiftRectInside(int32_t rect[4], const SKvPicBuf* pic) {
  if (!rect || !pic) return KV_ERR_ARGUMENT;
  KV_ShiftWindowInside(&rect[1], &rect[3], &pic->uiHeight);
  return KV_ShiftWindowInside(&rect[0], &rect[2], &pic->uiWidth);
}

void KV_GetMinMaxU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]) {
  RangeExtremes(from, to, data, out, Both<uint8_t>);
}
void KV_GetMinU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]) {
  RangeExtremes(from, to, data, out, MinOnly<uint8_t>);
}
void KV_GetMaxU8Range(int32_t from, int32_t to, const uint8_t* data, uint8_t out[2]) {
  RangeExtremes(from, to, data, out, MaxOnly<uint8_t>);
}
void KV_GetMinMaxU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]) {
  RangeExtremes(from, to, data, out, Both<uint16_t>);
}
void KV_GetMinU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]) {
  RangeExtremes(from, to, data, out, MinOnly<uint16_t>);
}
void KV_GetMaxU16Range(int32_t from, int32_t to, const uint16_t* data, uint16_t out[2]) {
  RangeExtremes(from, to, data, out, MaxOnly<uint16_t>);
}

// Gives a three-way result of -1, 0 or 1 by comparing the values rather than subtracting them.
// Both pointers must be non-null.
int KV_CompareU16(const uint16_t* a, const uint16_t* b) {
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}
