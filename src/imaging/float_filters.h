#pragma once

// Neighbourhood filters on float pictures: mean filters (one skipping
// missing samples), convolution, median, a local-variance boost, the float
// local contrast and its tiled form, padded arrays and border tapering, and
// the tiled padded filter with its noise-driven denoise.
//
// Pictures are refused with -9 when null, without data, with rows too short
// for their pixels, or not of one format as each operation says. Filters
// write dst from the values src had before the call, also when the two share
// memory. Windows of size s are those of box_filter.h: around column x,
// x - (s - ceil(s / 2)) .. x + ceil(s / 2) - 1, clipped to the picture.

#include <cstdint>

#include "imaging/float_pic_buf.h"

// The value that marks a pixel without data: -FLT_MAX.
constexpr float KV_FLOAT_MISSING = -3.4028235e38f;

// Box mean over the window of size (size + 1 when size is even) of the
// values greater than KV_FLOAT_MISSING (neither missing nor NaN); a missing
// pixel stays missing, a pixel whose window holds no value becomes missing.
// One-component pictures of one width, height, depth and component count.
int KV_FloatPicBufMeanFilterMasked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t size);

// Box mean of one-component pictures of one width and height (sums in
// double; a window holding NaN, or both infinities, gives NaN, one holding an
// infinity that infinity). -2 for a size below 2, -3 without work memory.
int KV_MeanFilterFloat(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size);
// The same for every component of pictures of one width, height and
// component count; -9 for a size below 2.
int KV_FloatPicBufMeanFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size);

// Mode 0: the box mean (-2 for a size below 2; a multi-component picture
// with size 1 is copied). Mode 1: the Gaussian of KV_GaussianKernel with
// sigma = size / 3, weighted over the window positions inside the picture
// and divided by the sum of their weights (-2 for a size below 1). Other
// modes -2; -3 without work memory.
int KV_FloatPicBufConvolve(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                           int32_t size);

// size x size values exp(-r^2) / (sigma x 2.506628) with
// r = sqrt((i - c)^2 + (j - c)^2) / sigma and c = (size - 1) / 2 (integer
// halves), divided by the largest, so the peak is 1. A sigma that is not
// above 0 gives 1 at (c, c) and 0 elsewhere.
void KV_GaussianKernel(float* kernel, int32_t size, float sigma);

// Each output is element count / 2 of the values of the clipped window sorted
// ascending (KV_CompareFloat: NaN last). -2 for a size below 1, -3 without
// work memory.
int KV_FloatPicBufMedianFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size);

// dst = v x (sigma / 5 + 1), sigma the sample standard deviation of each
// value v of src and its neighbours left, right, above and below inside the
// picture (0 for a lone pixel); per component.
int KV_FloatPicBufVarianceBoost(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);

// Local contrast: with the local minimum and maximum of src (of its box mean
// with smooth), mid = (min + max) x 0.5 and dst = mid + (src - mid) x gain,
// the product in double, without limits; per component of pictures of one
// width, height and component count. -2 for a size below 2, -3 without work
// memory.
int KV_FloatPicBufLocalContrast(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size,
                                bool smooth, double gain);
// The same after making the size at least 2, rounding it down to an even
// number and limiting it to the smaller of width - 1 and height - 1 (never
// below 2); the size used is written back.
int KV_FloatPicBufLocalContrastChecked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src,
                                       int32_t* size, bool smooth, double gain);
// The checked filter in tiles of about 1000 x 1000 pixels, each filtered with
// a margin of the window size around it.
int KV_FloatPicBufLocalContrastTiled(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t* size,
                                     bool smooth, double gain);

// Padded arrays of one-component data: rows paddedWidth floats long, the
// picture at column mx, row my, zeros around it. -9 unless the padded array
// holds the picture with its margins (paddedWidth >= width + 2 mx, and for
// KV_FloatPadArray paddedHeight >= height + 2 my).
int KV_FloatPadArray(float* padded, uint32_t paddedWidth, int32_t paddedHeight, uint32_t mx,
                     uint32_t my, const SKvFloatPicBuf* src);
int KV_FloatUnpadArray(SKvFloatPicBuf* dst, const float* padded, uint32_t paddedWidth, uint32_t mx,
                       uint32_t my);

// Replaces the strips along the four borders with linear ramps, in place: a
// pixel at distance d (0..t) from a border gets S / t x d (in double), S the
// pixel at distance t in its row (left, right) or column (top, bottom). Left
// and right run first, on rows t .. height - t - 1; then top and bottom on
// every column. Nothing happens for t below 1 or a border whose source pixel
// lies outside the picture.
void KV_FloatPicBufTaperEdges(SKvFloatPicBuf* pic, int32_t t);

// One-component pictures of one size: src is padded with margins of 30, the
// padded-array filter runs and the centre is copied into dst. No filter has
// been chosen for the padded arrays: after the checks (-9 for pictures that
// do not fit, or without work memory) these three answer -2 and leave dst
// as it was.
int KV_FloatPicBufPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                               double strength);
// The padded filter in tiles of at most about 2050 columns and rows, each
// filtered with a margin of 50 pixels and its own part copied into dst.
int KV_FloatPicBufTiledPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                                    double strength);
// Every component: its noise estimate as the strength of the tiled padded
// filter. Pictures of one width, height and component count; -2 (dst
// unchanged) as the padded filter.
int KV_FloatPicBufDenoise(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode);
