/*
 * Converts whole 3-component pictures between RGB and either HSI or YCbCr. Convert checks both
 * pictures and cuts them into bands of rows whose pixel count fits 32 bits. For each band,
 * ConvertBand writes src into dst at a working depth of 8 or 16 bits. It then runs the per-pixel
 * function in place over dst, and narrows dst to its own depth when that depth is 9 to 15 bits;
 * src is only read.
 */
#include "imaging/colour_space.h"

#include <cmath>

#include "base/result_codes.h"
#include "imaging/hsi.h"
#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

bool Served(uint32_t bits) {
  return bits >= 8 && bits <= 16;
}

// Row bytes must hold width x 3 samples, and the buffer must hold height x row bytes. Both
// products are taken in 64 bits, so they cannot wrap.
bool Usable(const SKvPicBuf* b) {
  return b && b->pData && b->uiComp == 3 && Served(b->uiBpc) &&
         uint64_t{b->uiWidth} * 3 * BytesPerComponent(b->uiBpc) <= b->uiWidthBytes &&
         uint64_t{b->uiHeight} * b->uiWidthBytes <= b->uiSize;
}

template <class T>
T* Samples(const SKvPicBuf* b) {
  return static_cast<T*>(b->pData);
}

// src into dst at the working depth, by shifting.
int ToWorkingDepth(SKvPicBuf* dst, uint32_t work, const SKvPicBuf* src) {
  // 8 from 8 is a plain row copy, 8 from 9..16 shifts down, and 16 from 8 shifts up. Otherwise the
  // source shifts to 16, so a 10-bit source for a 12-bit destination goes from 10 to 16. n fits 32
  // bits because Convert bands the rows.
  const uint32_t w = src->uiWidth, n = w * src->uiHeight, s = src->uiBpc;
  if (work == 8 && s == 8)
    return KV_CopyRows(Samples<uint8_t>(dst), dst->uiWidthBytes, Samples<const uint8_t>(src),
                       src->uiWidthBytes, 3, 8, w, n);
  if (work == 8)
    return KV_ConvertBits16To8(Samples<uint8_t>(dst), dst->uiWidthBytes,
                               Samples<const uint16_t>(src), s, src->uiWidthBytes, 3, w, n);
  if (s == 8)
    return KV_ConvertBits8To16(Samples<uint16_t>(dst), 16, dst->uiWidthBytes,
                               Samples<const uint8_t>(src), src->uiWidthBytes, 3, w, n);
  return KV_ConvertBits16To16(Samples<uint16_t>(dst), 16, dst->uiWidthBytes,
                              Samples<const uint16_t>(src), s, src->uiWidthBytes, 3, w, n);
}

// Rows first .. first + rows - 1 of a buffer, as a buffer of their own.
SKvPicBuf Band(const SKvPicBuf* b, uint32_t first, uint32_t rows) {
  // The band shares the buffer's memory. Only its start, height and size change; width and row
  // bytes stay those of the whole picture.
  SKvPicBuf band = *b;
  band.pData = static_cast<uint8_t*>(b->pData) + size_t{first} * b->uiWidthBytes;
  band.uiHeight = rows;
  band.uiSize = uint64_t{rows} * b->uiWidthBytes;
  return band;
}

// The steps every conversion shares on one band of rows whose pixel count
// fits 32 bits: depth copy, the pixel conversion in place at 8 or 16 bits,
// narrowing back to 9..15 bits.
template <class Pixel8, class Pixel16>
int ConvertBand(SKvPicBuf* dst, const SKvPicBuf* src, Pixel8 pixel8, Pixel16 pixel16) {
  const uint32_t work = dst->uiBpc == 8 ? 8 : 16;
  int rc = ToWorkingDepth(dst, work, src);
  if (rc != KV_OK) return rc;
  const uint32_t w = dst->uiWidth, n = w * dst->uiHeight;
  if (work == 8) {
    rc = ForEachPixelInPlace(Samples<uint8_t>(dst), Comps<3>{}, dst->uiWidthBytes, w, n, pixel8);
  } else {
    rc = ForEachPixelInPlace(Samples<uint16_t>(dst), Comps<3>{}, dst->uiWidthBytes, w, n, pixel16);
  }
  if (rc != KV_OK || dst->uiBpc == work) return rc;
  return KV_ConvertBits16To16(Samples<uint16_t>(dst), dst->uiBpc, dst->uiWidthBytes,
                              Samples<const uint16_t>(dst), 16, dst->uiWidthBytes, 3, w, n);
}

template <class Pixel8, class Pixel16>
int Convert(SKvPicBuf* dst, const SKvPicBuf* src, Pixel8 pixel8, Pixel16 pixel16) {
  if (!Usable(dst) || !Usable(src) || dst->uiWidth != src->uiWidth ||
      dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  if (dst->uiWidth == 0) return KV_OK;
  // Width times band rows stays within UINT32_MAX, so width 100000 gives bands of 42949 rows.
  // Width 0 has already returned, so the division is defined. A failing band returns its code with
  // the earlier bands already converted.
  const uint32_t bandRows = UINT32_MAX / dst->uiWidth;
  for (uint32_t y = 0; y < dst->uiHeight; y += bandRows) {
    const uint32_t rows = dst->uiHeight - y < bandRows ? dst->uiHeight - y : bandRows;
    SKvPicBuf d = Band(dst, y, rows);
    const SKvPicBuf s = Band(src, y, rows);
    const int rc = ConvertBand(&d, &s, pixel8, pixel16);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

// v limited to 0..limit, truncated.
template <class T>
T Limit(double v, double limit) {
  // The negated test sends NaN, as well as negatives, to 0. Values at or above limit give limit;
  // others truncate, so 254.7 gives 254.
  if (!(v > 0)) return 0;
  return v >= limit ? static_cast<T>(limit) : static_cast<T>(v);
}

// Scale S, offset O and limit L of a sample type.
template <class T>
struct YccScale {
  static constexpr double S = sizeof(T) == 1 ? 256.0 : 65536.0;
  static constexpr double O = S / 2;
  static constexpr double L = S - 1;
};

template <class T>
void RgbToYcc(T* p) {
  using K = YccScale<T>;
  // All three samples are read before any is written, so the conversion can run in place. Pure
  // 8-bit red, stored (0, 0, 255), gives Y 76, Cr 255 (limited from 255.45) and Cb 84.
  const double r = p[2] / K::S, g = p[1] / K::S, b = p[0] / K::S;
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  const double cb = (b - y) * 0.564 * K::S + K::O;
  const double cr = (r - y) * 0.713 * K::S + K::O;
  p[0] = Limit<T>(y * K::S, K::L);
  p[1] = Limit<T>(cr, K::L);
  p[2] = Limit<T>(cb, K::L);
}

template <class T>
void YccToRgb(T* p) {
  using K = YccScale<T>;
  // Cr and Cb at the offset give R = B = Y. G comes from solving the luma equation with the new R
  // and B.
  const double y = p[0] / K::S, cr = (p[1] - K::O) / K::S, cb = (p[2] - K::O) / K::S;
  const double r = cr / 0.713 + y;
  const double b = cb / 0.564 + y;
  const double g = (y - 0.299 * r - 0.114 * b) / 0.587;
  p[0] = Limit<T>(b * K::S, K::L);
  p[1] = Limit<T>(g * K::S, K::L);
  p[2] = Limit<T>(r * K::S, K::L);
}

}  // namespace

int KV_PicBufHSIToRGB(SKvPicBuf* dst, const SKvPicBuf* src) {
  return Convert(dst, src, KV_HSIToRGBPixel8, KV_HSIToRGBPixel16);
}

int KV_PicBufRGBToHSI(SKvPicBuf* dst, const SKvPicBuf* src) {
  return Convert(dst, src, RGBToHSIPixel8, RGBToHSIPixel16);
}

int KV_PicBufRGBToYCbCr(SKvPicBuf* dst, const SKvPicBuf* src) {
  return Convert(dst, src, RgbToYcc<uint8_t>, RgbToYcc<uint16_t>);
}

int KV_PicBufYCbCrToRGB(SKvPicBuf* dst, const SKvPicBuf* src) {
  return Convert(dst, src, YccToRgb<uint8_t>, YccToRgb<uint16_t>);
}
