/*
 * Wraps the library's picture, float picture and mask records so that a test's stack object
 * initialises its record when built and frees its block when it goes. Copying is deleted, so no
 * two wrappers ever free the same block.
 */
#pragma once

// Picture and mask buffers that release their blocks at the end of a test.

#include <cstddef>
#include <cstdint>

#include "imaging/bin_buf.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"

namespace kvtest {

struct PicBuf : SKvPicBuf {
  PicBuf() { KV_PicBufInit(this); }
  ~PicBuf() { KV_PicBufFree(this); }
  PicBuf(const PicBuf&) = delete;
  PicBuf& operator=(const PicBuf&) = delete;
  uint8_t* bytes() { return static_cast<uint8_t*>(pData); }
};

struct FloatPicBuf : SKvFloatPicBuf {
  FloatPicBuf() { KV_FloatPicBufInit(this); }
  ~FloatPicBuf() { KV_FloatPicBufFree(this); }
  FloatPicBuf(const FloatPicBuf&) = delete;
  FloatPicBuf& operator=(const FloatPicBuf&) = delete;
  float& at(uint32_t x, uint32_t y, uint32_t c = 0) {
    // uiWidthBytes is divided by 4, the size of a float, to count floats per row, so padded rows
    // are stepped correctly; each pixel holds uiComp interleaved samples.
    return pData[size_t{y} * (uiWidthBytes / 4) + size_t{x} * uiComp + c];
  }
};

struct BinBuf : SKvBinBuf {
  BinBuf() { KV_BinBufInit(this); }
  ~BinBuf() { KV_BinBufFree(this); }
  BinBuf(const BinBuf&) = delete;
  BinBuf& operator=(const BinBuf&) = delete;
};

}  // namespace kvtest
