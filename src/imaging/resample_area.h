#pragma once

// The area average's hand-off to the threads that compute its rows: one
// record per band of destination rows, read-only tables shared by all.

#include <cstdint>

// Destination rows uiFirstRow to uiEndRow - 1 of an area average. Pixel
// (i, j) is the mean of the uiSamplesX x uiSamplesY source pixels at the
// sample offsets pColumns[i x uiSamplesX ...] of the source rows at the byte
// offsets pRows[j x uiSamplesY ...] from pSrc; every offset lies within the
// first uiRowSamples samples of a row. pSums holds uiRowSamples sums of this
// band alone.
struct SKvShrinkJob {
  uint8_t uiBits;
  uint32_t uiComps;
  void* pDst;
  uint32_t uiDstRowBytes;
  uint32_t uiDstW;
  uint32_t uiDstH;
  const void* pSrc;
  uint32_t uiSamplesX;
  uint32_t uiSamplesY;
  uint32_t uiRowSamples;
  const int64_t* pColumns;
  const int64_t* pRows;
  uint32_t* pSums;
  uint32_t uiFirstRow;
  uint32_t uiEndRow;
};

// Computes the job's rows: 8-bit samples for bits 8, 16-bit for 9..16,
// nothing for other depths. Returns null (a thread entry's result).
void* KV_ShrinkAreaThread(void* job);
