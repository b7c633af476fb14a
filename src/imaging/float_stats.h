#pragma once

// Statistics of float data: per-component minimum, maximum, mean, standard
// deviation and median of packed runs and of picture rectangles, sums, the
// sorting comparison and the noise estimates.

#include <cstdint>

#include "imaging/float_pic_buf.h"

// Request and result of KV_FloatPicBufRegionStats. The rectangle is
// iX0..iX1-1 by iY0..iY1-1; each array receives uiComp values (a null
// array is skipped).
struct SKvFloatRegionStats {
  uint32_t uiReserved;  // not used by the statistics
  int32_t iX0;
  int32_t iY0;
  int32_t iX1;
  int32_t iY1;
  float* pMin;
  float* pMax;
  float* pMean;
  float* pStdDev;
  float* pMedian;
};

// -1, 0 or 1 as *a sorts before, with or after *b; NaN sorts after every
// number.
int KV_CompareFloat(const float* a, const float* b);

// sums[i] += value i of a one-component picture (width x height values, row
// by row). -9 for a null sums, a picture without data or with more than one
// component.
int KV_AccumulateFloat(float* sums, const SKvFloatPicBuf* src);

// Over width x height pixels of `components` contiguous values, one result a
// component. Minimum and maximum skip NaN (FLT_MAX and -FLT_MAX when nothing
// counts); means and deviations are summed in double; the deviation divides
// by count - 1 (0 below two values); the median is element count / 2 of the
// sorted values (KV_CompareFloat), 0 without values, and -3 when its sort
// buffer cannot be had.
int KV_CompMinFloat(float* mins, const float* data, uint32_t width, uint32_t height,
                    uint32_t components);
int KV_CompMaxFloat(float* maxs, const float* data, uint32_t width, uint32_t height,
                    uint32_t components);
int KV_CompMeanFloat(float* means, const float* data, uint32_t width, uint32_t height,
                     uint32_t components);
int KV_CompStdDevFloat(float* stddevs, const float* means, const float* data, uint32_t width,
                       uint32_t height, uint32_t components);
int KV_CompMedianFloat(float* medians, const float* data, uint32_t width, uint32_t height,
                       uint32_t components);

// All five statistics of the rectangle. -9 for a null record or picture, a
// picture that is not 32-bit, a rectangle that is empty or leaves the
// picture, or no memory for the work picture.
int KV_FloatPicBufRegionStats(SKvFloatRegionStats* stats, const SKvFloatPicBuf* src);

// The noise estimate of component 0 of a picture (0 without interior
// pixels or data), and of every component into sigmas (uiComp values; -9
// for a null argument or a picture without data).
double KV_FloatPlaneEstimateNoise(const SKvFloatPicBuf* pic);
int KV_FloatPicBufEstimateNoise(const SKvFloatPicBuf* pic, double* sigmas);
