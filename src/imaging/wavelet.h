#pragma once

// Discrete wavelet transforms with periodic borders: the Daubechies and
// Coiflet coefficient tables, the low- and high-pass filters built from
// them, and one level of decomposition and reconstruction of images
// (doubles, element (x, y) at y x width + x) and of volumes (floats,
// element (x, y, z) at (z x height + y) x width + x). Deeper decompositions
// transform output 0 again.
//
// Sub-bands: with filters A and B, output n was filtered along axis k with B
// when the bit of axis k in n is 0 and with A when it is 1, the x axis the
// most significant bit, then y, then z (2-D: BB, BA, AB, AA; 3-D: BBB, BBA,
// ..., AAA). With A the high-pass and B the low-pass filter, output 0 is the
// approximation. Reconstruction takes its inputs in the same numbering; with
// a pair of one table it returns the input (the Coiflet filters, scaled by
// 0.7071 rather than 1 / sqrt 2, return it times 0.99998082).
//
// Results: 0; -2 for an odd size in a decomposition; -4 for a null pointer;
// -9 for an order outside its family, a filter shorter than 2 taps or longer
// than an axis, a size past 32 bits, or memory that cannot be had.

#include <cstdint>

// The coefficients of an order: Coiflet 1..5 (6 x order values, sum 2),
// Daubechies 1..38 (2 x order values, sum sqrt 2) in double and in single
// precision. Null outside the family's orders.
const double* KV_CoifletTable(int32_t order);
const double* KV_DaubechiesTable(int32_t order);
const float* KV_DaubechiesTableF(int32_t order);

// Filter builders. *length := L (6 x order or 2 x order) is written first;
// a null *filter receives a new array of L coefficients (malloc, released
// with KV_WaveletFilterFree), a non-null one must hold L. Low pass: the
// table (times 0.7071 for Coiflet); high pass: filter(i) = (-1)^i x
// table(L - 1 - i) (times 0.7071 for Coiflet).
int KV_CoifletLowPass(double** filter, uint32_t* length, int32_t order);
int KV_CoifletHighPass(double** filter, uint32_t* length, int32_t order);
int KV_DaubechiesLowPass(double** filter, uint32_t* length, int32_t order);
int KV_DaubechiesHighPass(double** filter, uint32_t* length, int32_t order);
int KV_DaubechiesLowPassF(float** filter, uint32_t* length, int32_t order);
int KV_DaubechiesHighPassF(float** filter, uint32_t* length, int32_t order);

// Releases a built filter and nulls the pointer: 0, -9 when it is already
// null, -4 for a null argument.
int KV_WaveletFilterFree(double** filter);
int KV_WaveletFilterFree(float** filter);

// dst(i) = src(length - 1 - i); dst may be src. 0, or -4 for a null pointer.
int KV_ReverseFilter(double* dst, const double* src, uint32_t length);
int KV_ReverseFilterF(float* dst, const float* src, uint32_t length);

// One level of the 2-D decomposition: rows, then columns. *halfWidth and
// *halfHeight receive width / 2 and height / 2; a null output receives a new
// array of halfWidth x halfHeight values (malloc, released with
// KV_WaveletFree), a non-null one must hold that many. On failure the arrays
// this call allocated are released and their pointers nulled.
int KV_Wavelet2DForward(double** out0, double** out1, double** out2, double** out3,
                        uint32_t* halfWidth, uint32_t* halfHeight, const double* image,
                        uint32_t width, uint32_t height, const double* filterA,
                        const double* filterB, uint32_t length);
// The reconstruction: columns, then rows, into a 2 halfWidth x 2 halfHeight
// image (allocated likewise when *image is null).
int KV_Wavelet2DInverse(double** image, uint32_t* width, uint32_t* height, const double* in0,
                        const double* in1, const double* in2, const double* in3, uint32_t halfWidth,
                        uint32_t halfHeight, const double* filterA, const double* filterB,
                        uint32_t length);

// One level of the 3-D decomposition: x, y, then z lines. Null outputs
// receive new arrays (KV_Alloc, released with KV_WaveletFreeF); on failure
// only the arrays this call allocated are released and nulled. The members
// differ in their arithmetic: single precision; double-precision filters
// and sums rounded to single; single precision over exactly 8 taps (the
// length must be 8).
int KV_Wavelet3DForward(float** out0, float** out1, float** out2, float** out3, float** out4,
                        float** out5, float** out6, float** out7, uint32_t* halfWidth,
                        uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                        uint32_t width, uint32_t height, uint32_t depth, const float* filterA,
                        const float* filterB, uint32_t length);
int KV_Wavelet3DForwardD(float** out0, float** out1, float** out2, float** out3, float** out4,
                         float** out5, float** out6, float** out7, uint32_t* halfWidth,
                         uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                         uint32_t width, uint32_t height, uint32_t depth, const double* filterA,
                         const double* filterB, uint32_t length);
int KV_Wavelet3DForward8(float** out0, float** out1, float** out2, float** out3, float** out4,
                         float** out5, float** out6, float** out7, uint32_t* halfWidth,
                         uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                         uint32_t width, uint32_t height, uint32_t depth, const float* filterA,
                         const float* filterB, uint32_t length);
// The reconstructions: z, y, then x lines into a volume of twice each half
// size (allocated with KV_Alloc when *volume is null). The D member sums the
// two filters' terms apart in double, rounds each to single and adds them.
int KV_Wavelet3DInverse(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                        const float* in0, const float* in1, const float* in2, const float* in3,
                        const float* in4, const float* in5, const float* in6, const float* in7,
                        uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                        const float* filterA, const float* filterB, uint32_t length);
int KV_Wavelet3DInverseD(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                         const float* in0, const float* in1, const float* in2, const float* in3,
                         const float* in4, const float* in5, const float* in6, const float* in7,
                         uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                         const double* filterA, const double* filterB, uint32_t length);
int KV_Wavelet3DInverse8(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                         const float* in0, const float* in1, const float* in2, const float* in3,
                         const float* in4, const float* in5, const float* in6, const float* in7,
                         uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                         const float* filterA, const float* filterB, uint32_t length);

// Release an array made by the 2-D transforms (free) or the 3-D transforms
// (KV_Free). 0, or -9 for a null pointer.
int KV_WaveletFree(double* data);
int KV_WaveletFreeF(float* data);
