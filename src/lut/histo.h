#pragma once

// The histogram of a picture: one block of bins per component plus a
// combined block, over the whole picture or a rectangle of it, sampled every
// uiEveryX-th pixel of every uiEveryY-th row.
//
// Bin layout: uiComp + 1 blocks when uiComp > 1 (block 0 the combined one,
// the mean of each pixel's components; block c + 1 component c), else one
// block. A block holds 2^uiBpc bins of uiElemSize bytes (4: u32 counts,
// 8: u64 counts). ppHistoComps[c] points at component c's block, which for a
// one-component histogram is block 0 itself. Samples are masked to uiBpc
// significant bits before they are counted, so file data with higher bits
// set never reaches past a block.
//
// Bin blocks are shaped for 1..16 bits per component. The record owns
// pHisto and ppHistoComps and nothing else.

#include <cstdint>

struct SKvPicBuf;

struct SKvHisto {
  void* pHisto;         // all blocks, one after the other
  void** ppHistoComps;  // uiComp block starts inside pHisto
  uint32_t uiElemSize;  // 4 or 8; 0 after KV_HistoInit
  uint32_t uiComp;
  uint32_t uiBpc;   // a block has 2^uiBpc bins
  uint32_t uiMode;  // 0 whole picture, 1 the rectangle below, else nothing
  uint32_t uiX;
  uint32_t uiY;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiEveryX;      // column step (1 = every pixel)
  uint32_t uiEveryY;      // row step (1 = every row)
  uint32_t uiTotalWidth;  // the picture the bins were shaped for
  uint32_t uiTotalHeight;
  SKvPicBuf* pUnpackedBinary;  // the caller's; not read by the library
  void* pUserParam;            // the caller's; not read by the library
  // Bytes of pHisto as the library shaped it; the bins are used only while
  // the shape fields still describe exactly this many bytes.
  uint64_t m_uiBinBytes;
};

// Zeroes every field, then both steps become 1; allocates nothing.
void KV_HistoInit(SKvHisto* histo);

// Shapes the bins for a picture's depth and component count, with 32-bit or
// 64-bit counts. A record already of that shape and element size is left as
// it is; otherwise uiElemSize, uiComp, uiBpc, uiWidth = uiTotalWidth and
// uiHeight = uiTotalHeight are taken from the picture and the blocks resized
// (old counts kept, new bins undefined until cleared). 0; -4 for null
// arguments; -2 for a depth outside 1..16 bits or no components and -3 when
// the blocks cannot be had, both leaving the record without bins.
int KV_HistoAlloc32(SKvHisto* histo, const SKvPicBuf* pic);
int KV_HistoAlloc64(SKvHisto* histo, const SKvPicBuf* pic);

// Releases both blocks and nulls their pointers; the other fields stay.
void KV_HistoFree(SKvHisto* histo);

// Every bin of every block becomes 0.
void KV_HistoClear(SKvHisto* histo);

// Reshapes the bins for the picture (by the current element size; a record
// with another element size is not reshaped), clears them when asked and
// counts the picture (uiMode 0) or the rectangle uiX, uiY, uiWidth, uiHeight
// clipped to the picture (uiMode 1); other modes count nothing. Returns 0 or
// the fill's code; -9 for null arguments, a picture without data or whose
// block is shorter than its rows, or a record without bins of the picture's
// shape; -2 for an element size other than 4 and 8 or an unsupported depth;
// -4 for a step of 0.
int KV_HistoCompute(SKvHisto* histo, const SKvPicBuf* pic, bool clear);
// KV_HistoCompute, answering 0 whatever happened.
int KV_HistoComputeNoResult(SKvHisto* histo, const SKvPicBuf* pic, bool clear);

// The count of one bin of one component; -4 for a null record, comp >= uiComp
// or bin >= 2^uiBpc; -9 for a record without bins or an element size other
// than 4 and 8.
int64_t KV_HistoGetBin(const SKvHisto* histo, uint32_t comp, uint32_t bin);

// Fill operations over raw rows: rows = pixelCount / width, row r at
// data + r x rowBytes, pixel x of a row at x x comps samples (u8 for 8 bits,
// u16 for 9..16, u32 for 17..32). Blocks hold 2^bits bins of elemSize bytes
// (2^histoBits for the shifting form); compBins holds comps block pointers.
// Results: 0 (also for width or pixel count 0); -9 for null data or blocks;
// -2 for unsupported bits, no components or an element size other than 4 and
// 8; -4 for a step of 0 or rows that overlap (nothing counted).

// Counts every everyX-th pixel of every everyY-th row into the component
// blocks and the mean of its components into the combined block (the one
// block of a one-component picture). Bits 8 and 9..16.
int KV_HistoFill(void* const* compBins, void* combinedBins, uint32_t elemSize, const void* data,
                 uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t everyX, uint32_t everyY,
                 uint32_t width, uint64_t pixelCount);

// Counts every pixel into the component blocks only. Bits 8 and 9..16.
int KV_HistoFillComps(void* const* compBins, uint32_t elemSize, const void* data, uint32_t rowBytes,
                      uint32_t comps, uint32_t bits, uint32_t width, uint64_t pixelCount);

// Counts every pixel of 9..32-bit data into blocks of histoBits bits: each
// sample, masked to its bits, shifted right by bits - histoBits. -4 when
// histoBits exceeds bits.
int KV_HistoFillShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                      const void* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                      uint32_t width, uint64_t pixelCount);
