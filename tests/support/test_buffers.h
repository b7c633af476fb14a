#pragma once

// Picture and mask buffers that release their blocks at the end of a test.

#include <cstdint>

#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"

namespace kvtest {

struct PicBuf : SKvPicBuf {
  PicBuf() { KV_PicBufInit(this); }
  ~PicBuf() { KV_PicBufFree(this); }
  PicBuf(const PicBuf&) = delete;
  PicBuf& operator=(const PicBuf&) = delete;
  uint8_t* bytes() { return static_cast<uint8_t*>(pData); }
};

struct BinBuf : SKvBinBuf {
  BinBuf() { KV_BinBufInit(this); }
  ~BinBuf() { KV_BinBufFree(this); }
  BinBuf(const BinBuf&) = delete;
  BinBuf& operator=(const BinBuf&) = delete;
};

}  // namespace kvtest
