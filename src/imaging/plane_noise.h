#pragma once

// Noise estimates of integer planes and float arrays: over every interior
// pixel the absolute response of the 3 x 3 mask (1 -2 1 / -2 4 -2 / 1 -2 1),
// summed in double and scaled by sqrt(pi / 2) / (6 (width - 2) (height - 2)).
// 0 for fewer than three rows or columns.

#include <cstdint>

#include "imaging/pic_buf.h"

// Component 0 of an 8-bit (1..8 bits) or 16-bit (9..16 bits) plane, rows
// uiWidthBytes apart; 0 for a null plane, one without data or of the other
// depth class.
double KV_EstimateNoise8(const SKvPicBuf* plane);
double KV_EstimateNoise16(const SKvPicBuf* plane);
// A contiguous width x height array; 0 for a null array.
double KV_EstimateNoiseFloat(const float* array, uint32_t width, uint32_t height);

// The estimate of every component into sigmas (uiComp values). 0; -9 for a
// null argument or a picture without data, of another depth than 1..16 bits
// or whose block does not hold its rows.
int KV_PicBufEstimateNoise(const SKvPicBuf* picture, double* sigmas);
